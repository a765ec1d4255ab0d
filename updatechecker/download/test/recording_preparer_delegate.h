#ifndef UPDATECHECKER_DOWNLOAD_TEST_RECORDING_PREPARER_DELEGATE_H_
#define UPDATECHECKER_DOWNLOAD_TEST_RECORDING_PREPARER_DELEGATE_H_

#include <string>
#include <vector>

#include "updatechecker/download/preparer_delegate.h"

namespace talvo {

// Records the delegate calls as short texts; progress only as its last value.
class RecordingPreparerDelegate : public PreparerDelegate {
 public:
  void OnDownloadStarted() override { events.push_back("started"); }
  void OnDownloadError(bool on_fallback) override {
    events.push_back(on_fallback ? "error(fallback)" : "error(primary)");
  }
  void OnDownloadProgress(uint8_t percent) override {
    ++progress_calls;
    last_progress = percent;
  }
  void OnDownloadFinished() override { events.push_back("finished"); }
  void OnUpdatePreparationError(bool on_fallback,
                                const std::string& stage) override {
    events.push_back(std::string("preparation error(") +
                     (on_fallback ? "fallback" : "primary") + ", " + stage +
                     ")");
  }
  void OnUpdateReady() override { events.push_back("ready"); }

  std::vector<std::string> events;
  int progress_calls = 0;
  int last_progress = -1;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_TEST_RECORDING_PREPARER_DELEGATE_H_
