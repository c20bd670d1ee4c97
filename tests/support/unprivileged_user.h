#pragma once
// Work that needs file permissions to bind: the superuser passes every
// permission check, so a test run as root (as CI runs) does that work as
// the user nobody, in a child process of its own; any other user does it
// in the test's own process. The work reports through the text it returns,
// since the child's assertions would reach no test.
//
// What the work touches must be reachable by nobody: a directory it looks
// names up in needs search permission for others, one it creates files in
// write permission too.

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace map2dmf {

// Drops the superuser's every identity for nobody's, supplementary groups
// included; false when the system does not allow it.
inline bool BecomeNobody() {
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t user = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t group = nobody != nullptr ? nobody->pw_gid : 65534;
  return ::setgroups(0, nullptr) == 0 && ::setresgid(group, group, group) == 0 && ::setresuid(user, user, user) == 0 &&
         ::geteuid() == user;
}

// What the work returned, run as a user whom permissions bind; nullopt
// when the superuser could not become nobody or the child did not finish.
inline std::optional<std::string> RunAsUnprivilegedUser(const std::function<std::string()>& work) {
  if (::geteuid() != 0) return work();
  int ends[2];
  if (::pipe(ends) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(ends[0]);
    if (!BecomeNobody()) ::_exit(1);
    std::string said;
    try {
      said = work();
    } catch (const std::exception& error) {
      said = std::string("exception: ") + error.what();
    } catch (...) {
      said = "exception";
    }
    for (std::size_t done = 0; done < said.size();) {
      const ssize_t n = ::write(ends[1], said.data() + done, said.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ::_exit(1);
      done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    said.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return said;
}

}  // namespace map2dmf
