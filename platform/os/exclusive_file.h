#ifndef PLATFORM_OS_EXCLUSIVE_FILE_H_
#define PLATFORM_OS_EXCLUSIVE_FILE_H_

#include <filesystem>

namespace platform {

// A file opened for the exclusive use of this process, held until the object
// is destroyed.
class ExclusiveFile {
 public:
  enum class Result {
    kOpened,            // This process now holds the file.
    kSharingViolation,  // Another holder has it open.
    kFailed,            // Could not be opened for another reason.
  };

  ExclusiveFile() = default;
  ~ExclusiveFile();
  ExclusiveFile(ExclusiveFile&& other) noexcept;
  ExclusiveFile& operator=(ExclusiveFile&& other) noexcept;
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // Opens |path|, creating it when missing. A symbolic link, or a file that
  // is not a regular file of the current user, is refused (kFailed).
  Result Open(const std::filesystem::path& path);
  bool is_valid() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
};

}  // namespace platform

#endif  // PLATFORM_OS_EXCLUSIVE_FILE_H_
