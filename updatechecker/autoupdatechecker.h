#ifndef UPDATECHECKER_AUTOUPDATECHECKER_H_
#define UPDATECHECKER_AUTOUPDATECHECKER_H_

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/message_loop.h"
#include "updatechecker/channel/channel_end.h"
#include "updatechecker/channel/checker_channel_end.h"
#include "updatechecker/channel/failure_cause.h"
#include "updatechecker/channel/ui_channel_end.h"
#include "updatechecker/channel/user_choices.h"
#include "updatechecker/download/preparer.h"
#include "updatechecker/download/preparer_delegate.h"
#include "updatechecker/download_retry_policy.h"
#include "updatechecker/net/network.h"
#include "updatechecker/protocol/package_description.h"
#include "updatechecker/protocol/update_check.h"
#include "updatechecker/ui/front_end.h"

namespace talvo {

// Strings the stages together: the user accepts -> update check -> download
// with retries and a fallback mirror -> preparation and launch -> end of
// conversation -> quit.
// How long a front end that says when the user sees the installation
// begin may take to say it before the installer starts anyway.
inline constexpr int64_t kInstallingShownWaitMs = 2000;

class TalvoAutoupdateChecker : public PreparerDelegate {
 public:
  // The two ends of the checker's channel: the checker's own, and the one
  // the user's front end (window or console) builds on.
  using IPCThread = CheckerChannelEnd;
  using UIThread = FrontEnd;

  // The parts the checker is built from; tests give fakes.
  struct Collaborators {
    Collaborators();
    Collaborators(Collaborators&&);
    ~Collaborators();

    std::unique_ptr<Network> network;
    std::function<std::unique_ptr<UpdateCheck>(Network*)> make_update_check;
    std::function<std::unique_ptr<Preparer>(Network*, PreparerDelegate*)>
        make_preparer;
    std::function<std::unique_ptr<base::MessageLoop>()> make_main_loop;
    std::unique_ptr<ChannelEnd> ipc_thread;
    std::unique_ptr<UiChannelEnd> ui_thread;
    // Uniform in [0, 1000]; the random part of a retry delay.
    std::function<int64_t()> rand_delay_ms;
    // The first download retry's fixed delay; each later one doubles it.
    int64_t retry_base_ms = kDownloadRetryPolicy.base_delay_ms;
    // The longest wait before the update check is repeated; the server's
    // and the back-off's delays stand below it.
    int64_t max_check_retry_ms = INT64_MAX;
    // A monotonic clock in milliseconds; paces the download's figures.
    std::function<int64_t()> now_ms;
    // Why the front end is not the one wanted, found before the log is
    // open; logged as an error once it is.
    std::string front_end_error;
  };

  // The download's figures reach the front end at least this often while
  // bytes arrive, beside each new percentage.
  static constexpr int64_t kFiguresIntervalMs = 250;

  // The product's own parts.
  static Collaborators DefaultCollaborators();

  TalvoAutoupdateChecker();
  explicit TalvoAutoupdateChecker(Collaborators collaborators);
  ~TalvoAutoupdateChecker() override;
  TalvoAutoupdateChecker(const TalvoAutoupdateChecker&) = delete;
  TalvoAutoupdateChecker& operator=(const TalvoAutoupdateChecker&) = delete;

  // Runs the whole conversation; returns when the peer has ended it.
  int Run();

  // False when the channel to the user's front end could not be made.
  bool InitFromCommandLine();
  // Where the log goes instead of the profile directory (the net installer's
  // profile is deleted at the end of the run); |note|, when not empty, is
  // its first line: why it is not in its usual place.
  void SetLogFile(std::filesystem::path log_file, std::string note = {}) {
    log_file_ = std::move(log_file);
    log_note_ = std::move(note);
  }
  void CheckForUpdate();
  void DownloadUpdate(const PackageDescription& package, bool use_fallback);
  void PrepareUpdate(const std::filesystem::path& path, bool on_fallback);
  void PostQuit();
  void Quit();
  bool OnOptionsChosen(const UserChoices& choices);

  // PreparerDelegate:
  void OnDownloadStarted() override;
  void OnDownloadError(bool on_fallback,
                       const DownloadFailure& failure) override;
  void OnDownloadProgress(uint64_t received, uint64_t total) override;
  void OnDownloadFinished() override;
  void OnUpdatePreparationError(bool on_fallback,
                                const std::string& stage,
                                std::optional<int> exit_code) override;
  void OnUpdateReady() override;

  // How the run ended, for scripted installs.
  enum Outcome {
    kInstalled = 0,       // Or, with --downloadonly, downloaded and checked.
    kEndedOtherwise = 1,  // The user quit, or the run ended before an outcome.
    kNoUpdate = 2,
    kCheckFailed = 3,
    kDownloadFailed = 4,
    kWrongPackage = 5,
    kInstallerFailed = 6,
    kAlreadyRunning = 7,  // Another copy holds the run's lock.
  };
  Outcome outcome() const { return outcome_.load(); }

  const std::string& language() const { return language_; }
  int32_t download_error_count() const { return download_error_count_; }

 private:
  // Starts the preparation of the package downloaded last, once.
  void StartPendingPreparation();
  // The download has failed for good: the front end is told why.
  void EndWithDownloadFailure(bool on_fallback, const FailureReport& report);

  std::shared_ptr<base::TaskRunner> main_runner() const {
    return main_loop_->task_runner();
  }
  // Kept only while the run is not ending.
  void SetOutcome(Outcome outcome);
  // The process log, in the profile directory or the file given; once.
  void SetUpLogging();
  // Logs what the switches got wrong and, when the front end shows it, tells
  // the user there; once a run.
  void ReportStartupWarnings();
  // The same, now, when the front end shows them: before its first line.
  void ReportStartupWarningsBeforeFirstLine();
  // The run once its log is open: the instance locks, the two ends of the
  // channel and the main loop until the run ends.
  int LockAndRun();

  std::unique_ptr<Network> network_;
  std::unique_ptr<UpdateCheck> update_check_;
  std::unique_ptr<Preparer> preparer_;
  std::unique_ptr<base::MessageLoop> main_loop_;
  bool download_only_ = false;
  std::unique_ptr<ChannelEnd> ipc_thread_;
  std::unique_ptr<UiChannelEnd> ui_thread_;
  std::filesystem::path profile_dir_;
  std::string language_;
  int32_t download_error_count_ = 0;

  // The package being downloaded; retries fetch it again.
  PackageDescription package_;
  // The package downloaded and not yet prepared: it waits until the user
  // sees that the installation begins.
  struct PendingPreparation {
    std::filesystem::path path;
    bool on_fallback = false;
  };
  std::optional<PendingPreparation> pending_preparation_;
  // Which tenths of the download have been logged; never reset, so at most
  // eleven progress lines are written.
  std::array<bool, 11> logged_progress_buckets_{};
  // The percentage last sent to the front end in this download, -1 before
  // the first, and when.
  int last_sent_percent_ = -1;
  int64_t last_sent_ms_ = 0;
  std::function<int64_t()> rand_delay_ms_;
  int64_t retry_base_ms_;
  int64_t max_check_retry_ms_;
  std::function<int64_t()> now_ms_;
  std::filesystem::path log_file_;
  std::string log_note_;
  std::string front_end_error_;
  bool logging_set_up_ = false;
  bool startup_warnings_pending_ = false;
  // Set on the main thread, read after the run.
  std::atomic<Outcome> outcome_{kEndedOtherwise};
  // Set on the channel's thread when the peer has ended the conversation:
  // no further step starts, and none changes the outcome.
  std::atomic<bool> ending_{false};
};

}  // namespace talvo

#endif  // UPDATECHECKER_AUTOUPDATECHECKER_H_
