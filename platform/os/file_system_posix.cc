/*
 * POSIX file-system helpers that share no state: each reads the environment or the file system
 * anew. They choose the temporary and per-user directories, create private directories, query
 * space and device, delete trees and set up the process's start.
 */
#include "platform/os/file_system.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <system_error>
#include <vector>

namespace platform {

std::filesystem::path GetTempDir() {
  // A $TMPDIR that is not an absolute path to a directory this user can
  // write in would stop the run; the system's own is used instead.
  const char* tmpdir = getenv("TMPDIR");
  struct stat info {};
  if (tmpdir && *tmpdir == '/' && stat(tmpdir, &info) == 0 &&
      S_ISDIR(info.st_mode) && access(tmpdir, W_OK | X_OK) == 0) {
    return std::filesystem::path(tmpdir);
  }
  return std::filesystem::path("/tmp");
}

bool CreateUniqueDirectory(const std::filesystem::path& parent,
                           const std::string& prefix,
                           std::filesystem::path* created) {
  // mkdtemp rewrites the trailing X's in place, so the pattern goes into a writable,
  // null-terminated buffer; parent /tmp with prefix "run" gives "/tmp/runXXXXXX".
  std::string pattern = (parent / (prefix + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp creates the directory with mode 0700.
  if (!mkdtemp(buffer.data()))
    return false;
  *created = std::filesystem::path(buffer.data());
  return true;
}

std::optional<FileSystemSpace> GetFileSystemSpace(
    const std::filesystem::path& path) {
  struct statvfs info;
  if (statvfs(path.c_str(), &info) != 0)
    return std::nullopt;
  // f_bavail counts only blocks open to unprivileged users; both counts are multiplied by the
  // fragment size in 64 bits.
  return FileSystemSpace{static_cast<uint64_t>(info.f_bavail) * info.f_frsize,
                         static_cast<uint64_t>(info.f_blocks) * info.f_frsize};
}

bool DeletePathRecursively(const std::filesystem::path& path) {
  if (path.empty())
    return false;
  std::error_code error;
  std::filesystem::remove_all(path, error);
  // symlink_status makes a link still left behind count as remaining.
  return !error &&
         !std::filesystem::exists(std::filesystem::symlink_status(path));
}

namespace {

// $|variable| when it is an absolute path, else |fallback| in the home
// directory.
std::filesystem::path UserDir(const char* variable,
                              const std::filesystem::path& fallback) {
  const char* value = getenv(variable);
  // A value that is not absolute is ignored; without an absolute HOME either, the result is empty.
  if (value && *value == '/')
    return std::filesystem::path(value);
  const char* home = getenv("HOME");
  if (home && *home == '/')
    return std::filesystem::path(home) / fallback;
  return {};
}

}  // namespace

std::filesystem::path GetUserStateDir() {
  return UserDir("XDG_STATE_HOME", ".local/state");
}

std::filesystem::path GetUserCacheDir() {
  return UserDir("XDG_CACHE_HOME", ".cache");
}

bool OnSameFileSystem(const std::filesystem::path& a,
                      const std::filesystem::path& b) {
  struct stat first {
  }, second{};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev;
}

bool MakePrivateDirectory(const std::filesystem::path& path,
                          std::string* refusal) {
  // EEXIST goes on to the checks, so an existing path is inspected.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    *refusal = std::string("it cannot be made: ") + strerror(errno);
    return false;
  }
  struct stat info {};
  // lstat, so a link at |path| is seen as itself, not its target.
  if (lstat(path.c_str(), &info) != 0) {
    *refusal = std::string("it cannot be read: ") + strerror(errno);
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    *refusal = "it is a symbolic link";
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    *refusal = "it is not a directory";
    return false;
  }
  if (info.st_uid != geteuid()) {
    *refusal = "it belongs to another user";
    return false;
  }
  // Only permission bits are compared; e.g. 0755 is set to 0700.
  if ((info.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0) {
    *refusal =
        std::string("its mode cannot be made private: ") + strerror(errno);
    return false;
  }
  return true;
}

void TreatFileSizeLimitAsWriteError() {
  // Ignored, the signal no longer ends the process and the write fails with EFBIG.
  signal(SIGXFSZ, SIG_IGN);
}

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF marks a closed descriptor.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
      continue;
    // open() takes the lowest free number, which is |fd| itself.
    int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace platform
