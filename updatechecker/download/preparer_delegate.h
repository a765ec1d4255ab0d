#ifndef UPDATECHECKER_DOWNLOAD_PREPARER_DELEGATE_H_
#define UPDATECHECKER_DOWNLOAD_PREPARER_DELEGATE_H_

#include <cstdint>
#include <optional>
#include <string>

#include "updatechecker/net/request_failure.h"

namespace talvo {

// The stages of the preparation, as OnUpdatePreparationError names the one
// that failed.
extern const char kStageSignature[];  // "Checking signature..."
extern const char kStageMoving[];     // "Moving files around..."
extern const char kStageReady[];      // "Ready..."
extern const char kStageLaunching[];  // "Launching installer..."

// The space a package lacks on its file system.
struct MissingSpace {
  uint64_t needed = 0;     // Bytes still to write.
  uint64_t available = 0;  // Bytes the user may still write there.
  std::string folder;      // Where the package is kept.
  bool part_kept = false;  // What arrived stays there for a later run.

  bool operator==(const MissingSpace& other) const = default;
};

// Why a download attempt failed.
struct DownloadFailure {
  enum class Kind {
    kTransfer,  // See |request|.
    kNotSaved,  // The file could not be written.
    kDiskFull,  // Its file system lacks the space (see |space|) or is
                // read-only: no attempt can do better until the user acts.
    kChecksum,
    kOther,
  };
  Kind kind = Kind::kOther;
  RequestFailure request;
  MissingSpace space;  // With kDiskFull, when the disk is full.

  bool operator==(const DownloadFailure& other) const = default;
};

// Notifications from the download and preparation code, on the main thread.
class PreparerDelegate {
 public:
  virtual ~PreparerDelegate() = default;
  virtual void OnDownloadStarted() = 0;
  virtual void OnDownloadError(bool on_fallback,
                               const DownloadFailure& failure) = 0;
  // After each piece written: the bytes the file holds of |total|.
  virtual void OnDownloadProgress(uint64_t received, uint64_t total) = 0;
  virtual void OnDownloadFinished() = 0;
  // |exit_code|: the installer's, when it ran and failed.
  virtual void OnUpdatePreparationError(bool on_fallback,
                                        const std::string& stage,
                                        std::optional<int> exit_code) = 0;
  virtual void OnUpdateReady() = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_PREPARER_DELEGATE_H_
