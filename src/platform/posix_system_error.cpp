#include "platform/posix_system_error.h"

#include <cerrno>
#include <system_error>

#include "common/failure.h"

namespace map2dmf {

std::string MessageForErrno(int error) {
  switch (error) {
    // Something on the way to the file is missing or is not a directory.
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ESTALE: return "Path not found";
    // The file exists but may not be used in that way.
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EXDEV:
    case ESPIPE: return "Path/File access error";
    // Somebody else holds the file, or the disk refuses all writing.
    case EROFS:
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EDEADLK:
    case ENOLCK: return "Permission denied";
    // No handle left, or the directory cannot take another entry.
    case EMFILE:
    case ENFILE:
    case EMLINK: return "Too many files";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "Disk full";
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    // A network drive that does not answer is a drive that is not ready.
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH: return "Disk not ready";
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE:
#endif
#ifdef EUCLEAN
    case EUCLEAN:
#endif
      return "Disk-media error";
    case ENODEV:
    case ENXIO:
    case ENOTCONN: return "Device unavailable";
    // Errors the host gives for a name it will not store.
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return "Bad file name";
    default: return "Device I/O error";
  }
}

void FailWithErrno(int error, SourcePlace where) { throw Failure(MessageForErrno(error), where); }

std::string MessageForCreateErrno(int error) {
  if (error == ENOSPC || error == EDQUOT) return "Too many files";
  return MessageForErrno(error);
}

void FailCreatingWithErrno(int error, SourcePlace where) { throw Failure(MessageForCreateErrno(error), where); }

void FailInHostWords(int error, SourcePlace where) { throw Failure(std::system_category().message(error), where); }

}  // namespace map2dmf
