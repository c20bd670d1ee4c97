/*
 * Checks how POSIX errno values become the program's error messages, using tables of an error and
 * its expected text. One table covers ordinary failures, another covers failures while creating a
 * file, where a lack of space reads differently, and the last test follows an ordinary message
 * into a thrown Failure. The tests share the ErrnoCase row and no other state.
 */
#include "platform/posix_system_error.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/failure.h"

namespace map2dmf {
namespace {

struct ErrnoCase {
  int error;
  const char* message;
};

TEST(MessageForErrnoTest, MapsEachErrorToTheProgramsMessage) {
  // Several errors share one message, and values with no meaning of their own here, such as 0 and
  // 99999, fall back to "Device I/O error". The guarded rows are compiled only where the platform
  // defines those errors.
  const ErrnoCase cases[] = {
      {ENOENT, "Path not found"},
      {ENOTDIR, "Path not found"},
      {ELOOP, "Path not found"},
      {EACCES, "Path/File access error"},
      {EPERM, "Path/File access error"},
      {EISDIR, "Path/File access error"},
      {EEXIST, "Path/File access error"},
      {EROFS, "Permission denied"},
      {ETXTBSY, "Permission denied"},
      {EBUSY, "Permission denied"},
      {EAGAIN, "Permission denied"},
      {EWOULDBLOCK, "Permission denied"},
      {ENOLCK, "Permission denied"},
      {EMFILE, "Too many files"},
      {ENFILE, "Too many files"},
      {EMLINK, "Too many files"},
      {ENOSPC, "Disk full"},
      {EDQUOT, "Disk full"},
      {EFBIG, "Disk full"},
#ifdef ENOMEDIUM
      {ENOMEDIUM, "Disk not ready"},
#endif
      {ETIMEDOUT, "Disk not ready"},
#ifdef EMEDIUMTYPE
      {EMEDIUMTYPE, "Disk-media error"},
#endif
      {ENODEV, "Device unavailable"},
      {ENXIO, "Device unavailable"},
      {ENAMETOOLONG, "Bad file name"},
      {EINVAL, "Bad file name"},
      {EIO, "Device I/O error"},
      {EBADF, "Device I/O error"},
      {EPROTO, "Device I/O error"},
      {0, "Device I/O error"},
      {99999, "Device I/O error"},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(MessageForErrno(c.error), c.message) << "errno " << c.error;
  }
}

// A disk with no room when a file is created has no inode or directory
// entry left; a write that finds no room is a full disk.
TEST(MessageForErrnoTest, ACreateThatFindsNoRoomIsTooManyFiles) {
  const ErrnoCase cases[] = {
      {ENOSPC, "Too many files"},   {EDQUOT, "Too many files"}, {EMFILE, "Too many files"},
      {ENFILE, "Too many files"},   {ENOENT, "Path not found"}, {EACCES, "Path/File access error"},
      {EROFS, "Permission denied"}, {EIO, "Device I/O error"},
  };
  for (const ErrnoCase& c : cases) {
    EXPECT_EQ(MessageForCreateErrno(c.error), c.message) << "errno " << c.error;
  }
}

TEST(MessageForErrnoTest, FailWithErrnoThrowsTheMessageAtTheCallersPlace) {
  // The call to FailWithErrno must stay exactly two lines below this one, because the failure's
  // offset is compared with that line number; a line added in between breaks the test.
  const int line = __LINE__ + 2;
  try {
    FailWithErrno(ENOSPC);
    FAIL() << "no failure raised";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.message(), "Disk full");
    EXPECT_EQ(failure.offset(), line);
  }
}

}  // namespace
}  // namespace map2dmf
