#ifndef UPDATECHECKER_TEST_ORCHESTRATOR_FAKES_H_
#define UPDATECHECKER_TEST_ORCHESTRATOR_FAKES_H_

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/test/mock_time_task_runner.h"
#include "updatechecker/channel/ui_channel_end.h"
#include "updatechecker/download/preparer.h"
#include "updatechecker/download/preparer_delegate.h"
#include "updatechecker/net/network.h"
#include "updatechecker/protocol/update_check.h"

namespace talvo {

// One timeline of what the checker did, stamped with virtual time.
class EventLog {
 public:
  explicit EventLog(base::MockTimeTaskRunner* runner) : runner_(runner) {}
  void Add(const std::string& event) {
    // At NowMs() 250, Add("check") stores "@250 check".
    events_.push_back("@" + std::to_string(runner_->NowMs()) + " " + event);
  }
  const std::vector<std::string>& events() const { return events_; }
  void Clear() { events_.clear(); }

 private:
  base::MockTimeTaskRunner* runner_;
  std::vector<std::string> events_;
};

// Records the messages a channel end is asked to send.
class FakeChannelEnd : public UiChannelEnd {
 public:
  // |name| tells this end's entries apart in the shared log, as in "start ui" for the name "ui".
  FakeChannelEnd(std::string name, EventLog* log)
      : name_(std::move(name)), log_(log) {}

  void SetChannelName(const std::string& name) override { channel_name = name; }
  void SetQuitCallback(std::function<void()> callback) override {
    quit_callback = std::move(callback);
  }
  // Kept in public fields so a test can invoke the callbacks the code under test installed.
  void SetCheckerCallbacks(CheckForUpdateCallback check,
                           OptionsChosenCallback options) override {
    check_for_update = std::move(check);
    options_chosen = std::move(options);
  }
  bool ConfirmsInstallingShown() const override { return confirms_installing; }
  void SetInstallingShownCallback(std::function<void()> callback) override {
    installing_shown = std::move(callback);
  }
  // The on_start hook runs after the entry is logged and before start_result is returned, so a
  // test can act during start or make it fail.
  bool Start() override {
    log_->Add("start " + name_);
    if (on_start)
      on_start();
    return start_result;
  }
  void Stop() override { log_->Add("stop " + name_); }
  void ReportAlreadyRunning() override {
    log_->Add("already running " + name_);
  }

  std::string channel_name;
  std::function<void()> quit_callback;
  CheckForUpdateCallback check_for_update;
  OptionsChosenCallback options_chosen;
  bool confirms_installing = false;
  std::function<void()> installing_shown;
  std::function<void()> on_start;
  bool start_result = true;

 protected:
  // Only logged, never delivered: the test reads each message as its ToString() text.
  void PostChannelMessage(ChannelMessage message) override {
    log_->Add("msg " + message.ToString());
  }

 private:
  std::string name_;
  EventLog* log_;
};

class FakeUpdateCheck : public UpdateCheck {
 public:
  explicit FakeUpdateCheck(EventLog* log) : log_(log) {}

  void InitFromCommandLine() override { log_->Add("init check"); }
  // Each call takes the next scripted result from the front of |results|; once the queue is empty
  // every call returns 0. on_check runs first, so it may push more results.
  int Check() override {
    log_->Add("check");
    if (on_check)
      on_check();
    if (results.empty())
      return 0;
    int result = results.front();
    results.pop_front();
    return result;
  }
  int64_t GetRetryDelay() const override { return retry_delay; }
  PackageDescription GetMainPackage() override { return package; }
  void SetLanguage(const std::string& value) override { language = value; }
  RequestFailure GetFailure() const override { return failure; }

  std::deque<int> results;
  RequestFailure failure;
  std::function<void()> on_check;
  int64_t retry_delay = 0;
  PackageDescription package;
  std::string language;

 private:
  EventLog* log_;
};

// Downloads succeed or fail as scripted; a failure is reported to the
// delegate first, as the real download does.
class FakePreparer : public Preparer {
 public:
  FakePreparer(EventLog* log, PreparerDelegate* delegate)
      : log_(log), delegate_(delegate) {}

  void InitFromCommandLine() override { log_->Add("init preparer"); }
  DownloadResult Download(const PackageDescription&,
                          std::filesystem::path* path,
                          bool use_fallback) override {
    log_->Add(std::string("download ") +
              (use_fallback ? "fallback" : "primary"));
    if (on_download)
      on_download();
    // An empty queue counts as kErrorReported, so an unscripted download fails.
    auto result = static_cast<DownloadResult>(
        download_results.empty() ? kErrorReported : download_results.front());
    if (!download_results.empty())
      download_results.pop_front();
    // The delegate is told which mirror failed, with the scripted download_failure.
    if (result == kErrorReported)
      delegate_->OnDownloadError(use_fallback, download_failure);
    // Only kDownloaded fills |path|, with "/dl/primary.exe" or "/dl/fallback.exe" by mirror; any
    // other result leaves it as it was.
    if (result == kDownloaded)
      *path = use_fallback ? "/dl/fallback.exe" : "/dl/primary.exe";
    return result;
  }
  void Prepare(const std::filesystem::path& path, bool on_fallback) override {
    log_->Add("prepare " + path.string() +
              (on_fallback ? " fallback" : " primary"));
    // on_prepare gets the fallback flag so a test can react differently to each package.
    if (on_prepare)
      on_prepare(on_fallback);
  }
  void SetMakeDefault(bool value) override { make_default = value; }
  void SetSystemLevel(bool value) override { system_level = value; }
  void Cancel() override { log_->Add("cancel preparer"); }

  std::deque<int> download_results;
  DownloadFailure download_failure;
  std::function<void(bool on_fallback)> on_prepare;
  std::function<void()> on_download;
  bool make_default = false;
  bool system_level = false;

 private:
  EventLog* log_;
  PreparerDelegate* delegate_;
};

class FakeNetwork : public Network {
 public:
  // Every request fails the same way: status 0 and the code -252, with no listener call.
  int SendRequest(const base::Url&,
                  int,
                  const NetworkRequest&,
                  NetworkListener*,
                  uint16_t* status) override {
    *status = 0;
    return -252;
  }
  void SetUserAgent(const std::string& agent) override { user_agent = agent; }
  void SetVerboseLogging(bool value) override { verbose = value; }
  long GetResponseCode() override { return 0; }
  RequestFailure GetLastFailure() const override { return {}; }
  void Cancel() override { cancelled = true; }

  std::string user_agent;
  // Atomic so a test may read it while Cancel() runs on another thread.
  std::atomic<bool> cancelled{false};
  bool verbose = false;
};

}  // namespace talvo

#endif  // UPDATECHECKER_TEST_ORCHESTRATOR_FAKES_H_
