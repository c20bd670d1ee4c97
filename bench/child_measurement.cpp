/*
 * Carries a function's result or failure text out of a forked child as one fixed-size message. The
 * child fills the message and exits; the parent reads until the message is complete or the pipe
 * ends, and only then reaps the child for its status and resource usage. A full message decides
 * the outcome, and the exit status matters only when it falls short.
 */
#include "bench/child_measurement.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

#include "common/failure.h"

namespace map2dmf {
namespace {

// What crosses the pipe: plain bytes, the same program on both ends.
struct Message {
  // Stays 0 until the work has returned, so a caught exception reads as failure.
  std::int32_t succeeded = 0;
  WorkReport report;
  char failure[512] = {};
};

void WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the parent learns of it from the short message
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::size_t ReadAll(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, bytes + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    // Zero means end of file: every write end is closed, so a short count tells the caller that
    // the child stopped early.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void SetFailure(Message& message, const std::string& text) {
  // Leaves the last zero byte of the array in place as terminator: a text of 600 bytes is cut to
  // 511.
  const std::size_t length = std::min(text.size(), sizeof message.failure - 1);
  std::memcpy(message.failure, text.data(), length);
}

[[noreturn]] void RunChild(int fd, const std::function<WorkReport()>& work) {
  Message message;
  try {
    message.report = work();
    message.succeeded = 1;
  } catch (const Failure& failure) {
    SetFailure(message, failure.message() + " at " + failure.placeText());
  } catch (const std::exception& error) {
    SetFailure(message, error.what());
  }
  WriteAll(fd, &message, sizeof message);
  ::close(fd);
  // No destructors or exit handlers of the parent's state run twice.
  ::_exit(0);
}

std::string HowChildEnded(int status) {
  if (WIFSIGNALED(status)) return "child ended by signal " + std::to_string(WTERMSIG(status));
  return "child ended without a report, status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

ChildMeasurement MeasureInChild(const std::function<WorkReport()>& work) {
  int fds[2];
  if (::pipe(fds) != 0) throw Failure(std::string("pipe: ") + std::strerror(errno));
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t pid = ::fork();
  if (pid < 0) throw Failure(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    ::close(fds[0]);
    RunChild(fds[1], work);
  }
  ::close(fds[1]);
  Message message;
  // The parent's write end must be closed by now, or a child that dies silently would leave this
  // read waiting forever.
  const std::size_t got = ReadAll(fds[0], &message, sizeof message);
  ::close(fds[0]);

  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw Failure(std::string("wait4: ") + std::strerror(errno));
  }
  ChildMeasurement measured;
  measured.peakResidentKiB = usage.ru_maxrss;  // KiB on Linux
  // A caught exception also exits with status 0, so the byte count, not the status, shows whether
  // a report arrived. The peak is already recorded either way.
  if (got != sizeof message) {
    measured.failure = HowChildEnded(status);
    return measured;
  }
  measured.succeeded = message.succeeded != 0;
  measured.failure = message.failure;
  measured.report = message.report;
  return measured;
}

std::int64_t CurrentResidentKiB() {
  // A reading of the kernel's, not a file of the program's: read directly.
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmRSS:") {
      std::int64_t kib = 0;
      status >> kib;
      return kib;
    }
    // Drops the rest of the line, so that the next word read is a key again.
    status.ignore(1 << 20, '\n');
  }
  return 0;
}

}  // namespace map2dmf
