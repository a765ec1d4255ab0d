/*
 * Holds a file under an exclusive, non-blocking flock while the descriptor lives; moves pass the
 * descriptor on, and Close drops both.
 */
#include "platform/os/exclusive_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform {

ExclusiveFile::~ExclusiveFile() {
  Close();
}

ExclusiveFile::ExclusiveFile(ExclusiveFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

ExclusiveFile& ExclusiveFile::operator=(ExclusiveFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

ExclusiveFile::Result ExclusiveFile::Open(const std::filesystem::path& path) {
  Close();
  int fd =
      open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return Result::kFailed;  // A symbolic link is refused here too.
  // A file someone else made is not ours to trust, whatever it holds.
  struct stat info {};
  // Checked on the opened descriptor, so the file tested is the one then locked.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_uid != geteuid()) {
    close(fd);
    return Result::kFailed;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int error = errno;
    close(fd);
    // EWOULDBLOCK alone means another holder; other flock errors are plain failures.
    return error == EWOULDBLOCK ? Result::kSharingViolation : Result::kFailed;
  }
  fd_ = fd;
  return Result::kOpened;
}

void ExclusiveFile::Close() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

}  // namespace platform
