/*
 * Records what the preparer reports so tests can compare it: each call becomes a short entry in
 * events, failures keeps every DownloadFailure reported, and progress is kept only as its last
 * values, while on_progress lets a test act in the middle of a download.
 */
#ifndef UPDATECHECKER_DOWNLOAD_TEST_RECORDING_PREPARER_DELEGATE_H_
#define UPDATECHECKER_DOWNLOAD_TEST_RECORDING_PREPARER_DELEGATE_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "updatechecker/download/preparer_delegate.h"

namespace talvo {

// Records the delegate calls as short texts; progress only as its last value.
class RecordingPreparerDelegate : public PreparerDelegate {
 public:
  void OnDownloadStarted() override { events.push_back("started"); }
  void OnDownloadError(bool on_fallback,
                       const DownloadFailure& failure) override {
    events.push_back(on_fallback ? "error(fallback)" : "error(primary)");
    failures.push_back(failure);
  }
  void OnDownloadProgress(uint64_t received, uint64_t total) override {
    ++progress_calls;
    // Percent of total, truncated: 150 of 300 gives 50; a total of 0 counts as 100.
    last_progress = total ? static_cast<int>(received * 100 / total) : 100;
    last_total = total;
    last_received = received;
    // Runs after the fields are updated, so the hook sees this call's received count.
    if (on_progress)
      on_progress();
  }
  void OnDownloadFinished() override { events.push_back("finished"); }
  void OnUpdatePreparationError(bool on_fallback,
                                const std::string& stage,
                                std::optional<int> exit_code) override {
    events.push_back(std::string("preparation error(") +
                     (on_fallback ? "fallback" : "primary") + ", " + stage +
                     ")");
    last_exit_code = exit_code;
  }
  void OnUpdateReady() override { events.push_back("ready"); }

  std::vector<std::string> events;
  int progress_calls = 0;
  // Stays -1 until the first progress call.
  int last_progress = -1;
  uint64_t last_total = 0;
  uint64_t last_received = 0;
  std::vector<DownloadFailure> failures;
  std::optional<int> last_exit_code;
  // Called after each piece is written.
  std::function<void()> on_progress;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_TEST_RECORDING_PREPARER_DELEGATE_H_
