// io_floor: the least any converter of these maps must do, for the
// benchmark to measure the batch front end against. For each map it reads
// the file once, start to end, 64 KiB at a time into one buffer; then it
// writes the files the conversion writes, of the sizes given, each under a
// fresh hidden name with the flags the batch creates its files with, 64 KiB
// a write, and renames it into place. No fsync: the batch does none.
// Nothing of the project's code, so that only the kernel's work is timed.
//
// Usage: io_floor OUTDIR [-m MAP [NAME SIZE]...]...
// Exits 1 with a message on the first failure.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kChunk = 64 * 1024;
char buffer[kChunk];

[[noreturn]] void Fail(const char* what, const char* name) {
  std::fprintf(stderr, "io_floor: %s %s: %s\n", what, name, std::strerror(errno));
  std::exit(1);
}

void ReadMap(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) Fail("open", path);
  for (;;) {
    const ssize_t n = read(fd, buffer, kChunk);
    if (n == 0) break;
    if (n < 0 && errno != EINTR) Fail("read", path);
  }
  close(fd);
}

void WriteFile(int directory, const char* name, std::int64_t size, int serial) {
  char fresh[64];
  std::snprintf(fresh, sizeof fresh, ".io-floor-%d-%d", static_cast<int>(getpid()), serial);
  const int fd = openat(directory, fresh, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) Fail("create", fresh);
  while (size > 0) {
    const std::size_t chunk = size < static_cast<std::int64_t>(kChunk) ? static_cast<std::size_t>(size) : kChunk;
    const ssize_t n = write(fd, buffer, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("write", fresh);
    size -= n;
  }
  if (close(fd) != 0) Fail("close", fresh);
  if (renameat(directory, fresh, directory, name) != 0) Fail("rename", name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: io_floor OUTDIR [-m MAP [NAME SIZE]...]...\n");
    return 1;
  }
  const int directory = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) Fail("open", argv[1]);
  int serial = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "-m") == 0 && i + 1 < argc) {
      ReadMap(argv[++i]);
    } else if (i + 1 < argc) {
      WriteFile(directory, argv[i], std::atoll(argv[i + 1]), serial++);
      ++i;
    } else {
      std::fprintf(stderr, "io_floor: %s without a size\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
