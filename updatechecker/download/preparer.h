#ifndef UPDATECHECKER_DOWNLOAD_PREPARER_H_
#define UPDATECHECKER_DOWNLOAD_PREPARER_H_

#include <filesystem>

#include "updatechecker/protocol/package_description.h"

namespace talvo {

// Fetches the package and runs its installer.
class Preparer {
 public:
  enum DownloadResult { kDownloaded = 0, kErrorReported = 1, kNoLocation = 2 };

  virtual ~Preparer() = default;

  virtual void InitFromCommandLine() = 0;
  // kDownloaded: |path| names the complete, verified file. kErrorReported:
  // OnDownloadError has been called.
  virtual DownloadResult Download(const PackageDescription& package,
                                  std::filesystem::path* path,
                                  bool use_fallback) = 0;
  // Ends by calling OnUpdateReady or OnUpdatePreparationError.
  virtual void Prepare(const std::filesystem::path& path, bool on_fallback) = 0;
  virtual void SetMakeDefault(bool make_default) = 0;
  virtual void SetSystemLevel(bool system_level) = 0;
  // The run is ending: a wait for the installer is given up, and nothing
  // more is reported. Callable from any thread.
  virtual void Cancel() = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_PREPARER_H_
