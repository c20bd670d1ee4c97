#pragma once
// The fixture of the tests that run the real map2dmf-batch: the
// executable, a fresh directory with maps/ and out/ to run it in, and ways
// to start it as a child process of the test's own, with its standard
// streams and limits set as a fault needs them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace map2dmf {

// How a child process ended, in words a failing test can show.
inline std::string EndingOf(int raw) {
  if (WIFEXITED(raw)) return "exit " + std::to_string(WEXITSTATUS(raw));
  if (WIFSIGNALED(raw)) return std::string("killed by ") + ::strsignal(WTERMSIG(raw));
  return "still running";
}

// Everything a pipe gives until its writers close it.
inline std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

inline std::string WaitForEnding(pid_t child) {
  int raw = 0;
  while (::waitpid(child, &raw, 0) < 0) {
    if (errno != EINTR) return "lost";
  }
  return EndingOf(raw);
}

// Polls until done() holds; false when it does not within the limit.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(15000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A pipe filled to the brim: the first write to it blocks until the test
// reads, so that a run whose standard error it is stops at its first
// progress line, with its log and every file before it written, and holds
// there for as long as the test likes.
class FullPipe {
 public:
  FullPipe() {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    ::fcntl(writeEnd_, F_SETFL, O_NONBLOCK);
    const std::string block(4096, 'x');
    while (::write(writeEnd_, block.data(), block.size()) > 0) {
    }
    while (::write(writeEnd_, "x", 1) > 0) {
    }
    ::fcntl(writeEnd_, F_SETFL, 0);
  }
  ~FullPipe() {
    closeWriteEnd();
    if (readEnd_ >= 0) ::close(readEnd_);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  int writeEnd() const { return writeEnd_; }
  // Once the child holds its copy: from then on the child alone keeps
  // the pipe open for writing, and reading it to the end ends with it.
  void closeWriteEnd() {
    if (writeEnd_ >= 0) ::close(writeEnd_);
    writeEnd_ = -1;
  }
  // Everything written to it after the filling, to the end.
  std::string drain() {
    std::string all;
    char buffer[65536];
    for (ssize_t n; (n = ::read(readEnd_, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    const auto filler = all.find_first_not_of('x');
    return filler == std::string::npos ? "" : all.substr(filler);
  }

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
};

class BatchWorkspace : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("MAP2DMF_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "MAP2DMF_BUILD_DIR is not set (run the tests through CTest)";
    executable_ = std::filesystem::path(build) / "src/app/map2dmf-batch";
    ASSERT_TRUE(std::filesystem::exists(executable_)) << executable_;
    root_ = temporary_.path();
    ASSERT_FALSE(root_.empty());
    std::filesystem::create_directory(root_ / "maps");
    std::filesystem::create_directory(root_ / "out");
  }

  // How a run through the shell ended: its exit status (-1 when it did not
  // exit) and what it wrote to its standard output and error.
  struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
  };
  // Runs map2dmf-batch in root_ through the shell, with the arguments as
  // the shell splits them and its standard input from /dev/null. What it
  // wrote is read back from files in root_ that are gone again afterwards.
  Outcome run(const std::string& arguments) {
    const std::filesystem::path out = root_ / "stdout.txt";
    const std::filesystem::path err = root_ / "stderr.txt";
    const std::string command = "cd '" + root_.string() + "' && '" + executable_.string() + "' " + arguments + " >'" +
                                out.string() + "' 2>'" + err.string() + "' </dev/null";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return outcome;
  }

  // Starts map2dmf-batch in root_ with these arguments, its standard input
  // from /dev/null, its output and error to the descriptors given (-1:
  // /dev/null), under a file-size limit when one is given. Every signal
  // takes its default action in it, whatever the test process does with
  // them, so that only the program's own handling shows.
  pid_t startBatch(const std::vector<std::string>& arguments, int out = -1, int err = -1,
                   std::optional<std::uint64_t> fileSizeLimit = std::nullopt) {
    std::vector<std::string> words = {executable_.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string directory = root_.string();
    const pid_t child = ::fork();
    if (child != 0) return child;
    const int null = ::open("/dev/null", O_RDWR);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out >= 0 ? out : null, STDOUT_FILENO);
    ::dup2(err >= 0 ? err : null, STDERR_FILENO);
    for (const int signal : {SIGPIPE, SIGXFSZ, SIGQUIT, SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (fileSizeLimit) {
      const rlimit limit{static_cast<rlim_t>(*fileSizeLimit), static_cast<rlim_t>(*fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  // Runs map2dmf-batch to its end as startBatch does, standard error read
  // through a pipe (a file would fall under the limit too): how it ended,
  // and what it wrote there.
  struct Ended {
    std::string ending;
    std::string err;
  };
  Ended runBatch(const std::vector<std::string>& arguments, std::optional<std::uint64_t> fileSizeLimit = std::nullopt) {
    int ends[2];
    EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const pid_t child = startBatch(arguments, -1, ends[1], fileSizeLimit);
    return awaitChild(child, ends);
  }
  // A child started with the write end of the pipe ends as its standard
  // error: what it wrote there until it ended, and how it ended.
  static Ended awaitChild(pid_t child, const int (&ends)[2]) {
    ::close(ends[1]);
    Ended ended;
    ended.err = ReadToEnd(ends[0]);
    ::close(ends[0]);
    ended.ending = WaitForEnding(child);
    return ended;
  }

  std::filesystem::path executable_;
  TemporaryDirectory temporary_{"map2dmf-batch"};
  std::filesystem::path root_;
};

}  // namespace map2dmf
