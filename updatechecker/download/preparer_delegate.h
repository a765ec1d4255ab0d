#ifndef UPDATECHECKER_DOWNLOAD_PREPARER_DELEGATE_H_
#define UPDATECHECKER_DOWNLOAD_PREPARER_DELEGATE_H_

#include <cstdint>
#include <string>

namespace talvo {

// The stages of the preparation, as OnUpdatePreparationError names the one
// that failed.
extern const char kStageSignature[];  // "Checking signature..."
extern const char kStageMoving[];     // "Moving files around..."
extern const char kStageReady[];      // "Ready..."
extern const char kStageLaunching[];  // "Launching installer..."

// Notifications from the download and preparation code, on the main thread.
class PreparerDelegate {
 public:
  virtual ~PreparerDelegate() = default;
  virtual void OnDownloadStarted() = 0;
  virtual void OnDownloadError(bool on_fallback) = 0;
  virtual void OnDownloadProgress(uint8_t percent) = 0;
  virtual void OnDownloadFinished() = 0;
  virtual void OnUpdatePreparationError(bool on_fallback,
                                        const std::string& stage) = 0;
  virtual void OnUpdateReady() = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_PREPARER_DELEGATE_H_
