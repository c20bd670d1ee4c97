#pragma once
// map2dmf in a pseudo-terminal that answers the program's questions as a
// given terminal emulator would: the window's size in cells and pixels as
// the kernel tells it, TERM and the environment, the answers typed in once
// the program has asked (its questions end with the device attributes'
// "ESC [ c"), and the keys typed as the program takes them.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace map2dmf {

// A terminal of 100x50 cells of 14x20 pixels.
constexpr int kRows = 50;
constexpr int kColumns = 100;
constexpr int kCellWidth = 14;
constexpr int kCellHeight = 20;

// The window as the pty tells it; pixels 0 for a terminal that does not
// tell them.
struct PtyWindow {
  int pixelWidth = 0;
  int pixelHeight = 0;
  int rows = kRows;
  int columns = kColumns;
};
constexpr PtyWindow kToldPixels{.pixelWidth = kColumns * kCellWidth, .pixelHeight = kRows * kCellHeight};
constexpr PtyWindow kNoPixels{};

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer reserves terabytes of address space: no limit.
constexpr bool kCanLimitMemory = false;
#else
constexpr bool kCanLimitMemory = true;
#endif

class PtyProgram {
 public:
  // addressSpace, when not 0, limits the program's memory (setrlimit in
  // the child), so that a program that allocates by a terminal's word fails.
  PtyProgram(const std::filesystem::path& program, const std::filesystem::path& directory,
             const std::vector<std::string>& environment, PtyWindow window, rlim_t addressSpace = 0) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(window.rows);
    size.ws_col = static_cast<unsigned short>(window.columns);
    size.ws_xpixel = static_cast<unsigned short>(window.pixelWidth);
    size.ws_ypixel = static_cast<unsigned short>(window.pixelHeight);
    pid_ = ::forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      if (::chdir(directory.c_str()) != 0) ::_exit(127);
      ::unsetenv("MAP2DMF_PICTURE");
      ::unsetenv("COLORTERM");
      ::setenv("TERM", "xterm-256color", 1);
      for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
      if (addressSpace != 0) {
        const rlimit limit{addressSpace, addressSpace};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(126);
      }
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Keys go in as the program takes them, between reads of what it shows,
    // so that an answer larger than the pty holds does not stall both sides.
    if (master_ >= 0) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  bool started() const { return pid_ > 0; }
  const std::string& output() const { return output_; }
  void type(const std::string& keys) {
    toType_ += keys;
    typeWhatFits();
  }

  // Reads until the output since `from` holds text, or the time is up;
  // answers the terminal's questions on the way when asked to.
  bool readUntil(const std::string& text, std::size_t from = 0,
                 std::chrono::milliseconds limit = std::chrono::seconds(15)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !readSome(50)) return false;
    }
    return true;
  }
  // Reads until nothing has come for a while.
  void readUntilQuiet() {
    while (readSome(400)) {
    }
  }
  void answerWith(std::string answers) { answers_ = std::move(answers); }

  // Asks the program to end as the break key would, reads what it writes
  // to the end and returns how it ended.
  int stop() {
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline && readSome(100)) {
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return status;
  }

 private:
  bool readSome(int milliseconds) {
    pollfd ready{master_, static_cast<short>(POLLIN | (toType_.empty() ? 0 : POLLOUT)), 0};
    if (::poll(&ready, 1, milliseconds) <= 0) return ready.revents == 0 && milliseconds < 400;
    if ((ready.revents & POLLOUT) != 0) typeWhatFits();
    if ((ready.revents & (POLLIN | POLLHUP)) == 0) return true;
    char buffer[1 << 16];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got < 0 && errno == EAGAIN) return true;
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    if (!answers_.empty() && output_.find("\x1b[c") != std::string::npos) {
      type(answers_);
      answers_.clear();
    }
    return true;
  }
  void typeWhatFits() {
    while (!toType_.empty()) {
      const ssize_t written = ::write(master_, toType_.data(), toType_.size());
      if (written <= 0) return;
      toType_.erase(0, static_cast<std::size_t>(written));
    }
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
  std::string answers_;
  std::string toType_;
};

}  // namespace map2dmf
