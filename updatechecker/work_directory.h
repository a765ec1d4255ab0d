#ifndef UPDATECHECKER_WORK_DIRECTORY_H_
#define UPDATECHECKER_WORK_DIRECTORY_H_

#include <filesystem>
#include <memory>

#include "platform/os/exclusive_file.h"

namespace talvo {

// The run's private working directory in the temporary directory, marked
// in use for as long as the run lives and removed when it ends. A run
// killed before it could remove its own leaves one behind, with its
// channel's socket; a later run sweeps those away.
class WorkDirectory {
 public:
  // A new one in |temp_dir|; null when it cannot be made.
  static std::unique_ptr<WorkDirectory> Create(
      const std::filesystem::path& temp_dir);
  ~WorkDirectory();
  WorkDirectory(const WorkDirectory&) = delete;
  WorkDirectory& operator=(const WorkDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Removes the working directories in |temp_dir| of runs that are gone,
  // and their channels' sockets: only those this user owns whose mark no
  // process holds. One without a mark may be a run just starting, and one
  // whose mark is held is a live run's; both stay.
  static void SweepAbandoned(const std::filesystem::path& temp_dir);

 private:
  WorkDirectory(std::filesystem::path path, platform::ExclusiveFile mark)
      : path_(std::move(path)), mark_(std::move(mark)) {}

  std::filesystem::path path_;
  platform::ExclusiveFile mark_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_WORK_DIRECTORY_H_
