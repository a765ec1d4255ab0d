/*
 * Reads, streams and atomically replaces files through POSIX calls. ReadFileToString maps open
 * failures to ReadFileResult values and reads in 16 KiB chunks, and ForEachPieceOfFile hands 256
 * KiB pieces to a callback. WriteFileAtomically writes a hidden temporary file beside the target,
 * syncs it, renames it over the target and then syncs the directory.
 */
#include "base/file_util.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace base {
namespace {

// Loops because write may accept fewer bytes than asked; EINTR retries, and any other error stops
// with errno left set for the caller.
bool WriteAll(int fd, const std::string& data) {
  size_t written = 0;
  while (written < data.size()) {
    ssize_t n = write(fd, data.data() + written, data.size() - written);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

ReadFileResult ReadFileToString(const std::filesystem::path& path,
                                std::string* contents) {
  contents->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file and a non-directory along the path both read as not found.
    if (errno == ENOENT || errno == ENOTDIR)
      return ReadFileResult::kNotFound;
    if (errno == EACCES || errno == EPERM)
      return ReadFileResult::kAccessDenied;
    return ReadFileResult::kError;
  }
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      close(fd);
      // Partial data is discarded, so a failed read never looks like a short file.
      contents->clear();
      return ReadFileResult::kError;
    }
    if (n == 0)
      break;
    contents->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return ReadFileResult::kOk;
}

bool ForEachPieceOfFile(
    const std::filesystem::path& path,
    const std::function<bool(const uint8_t* data, size_t size)>& piece) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rbe"),
                                             &fclose);
  if (!file)
    return false;
  std::vector<uint8_t> buffer(256 * 1024);
  size_t got;
  while ((got = fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
    if (!piece(buffer.data(), got))
      return false;
  }
  // fread returns 0 both at the end and on error; ferror tells the two apart.
  return !ferror(file.get());
}

bool WriteFileAtomically(const std::filesystem::path& path,
                         const std::string& data,
                         unsigned mode,
                         int* error) {
  auto fail = [error](int code) {
    if (error)
      *error = code;
    return false;
  };
  std::filesystem::path dir = path.parent_path();
  if (dir.empty())
    dir = ".";
  std::string pattern =
      (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  std::vector<char> temp(pattern.begin(), pattern.end());
  temp.push_back('\0');
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return fail(errno);

  struct stat existing {};
  mode_t new_mode = static_cast<mode_t>(mode);
  // An existing file's permission bits, masked with 07777, take precedence over |mode|.
  if (stat(path.c_str(), &existing) == 0)
    new_mode = existing.st_mode & 07777;
  if (fchmod(fd, new_mode) != 0 || !WriteAll(fd, data) || fsync(fd) != 0) {
    int code = errno;
    close(fd);
    unlink(temp.data());
    return fail(code);
  }
  if (close(fd) != 0 || rename(temp.data(), path.c_str()) != 0) {
    int code = errno;
    unlink(temp.data());
    return fail(code);
  }
  // The rename itself must reach the disk too.
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
  return true;
}

}  // namespace base
