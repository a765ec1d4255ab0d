#include "updatechecker/autoupdatechecker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <tuple>
#include <utility>

#include "base/command_line.h"
#include "base/curl_library.h"
#include "base/logging.h"
#include "base/path_util.h"
#include "base/rand_util.h"
#include "base/switches.h"
#include "platform/os/exclusive_file.h"
#include "platform/os/program_location.h"
#include "updatechecker/download_retry_policy.h"
#include "updatechecker/failure_reports.h"
#include "updatechecker/net/result_codes.h"
#include "updatechecker/protocol/check_retry_policy.h"
#include "updatechecker/protocol/xml_library.h"
#include "updatechecker/run_helpers.h"
#include "updatechecker/usage.h"

namespace talvo {

TalvoAutoupdateChecker::Collaborators::Collaborators() = default;
TalvoAutoupdateChecker::Collaborators::Collaborators(Collaborators&&) = default;
TalvoAutoupdateChecker::Collaborators::~Collaborators() = default;

TalvoAutoupdateChecker::TalvoAutoupdateChecker()
    : TalvoAutoupdateChecker(DefaultCollaborators()) {}

TalvoAutoupdateChecker::TalvoAutoupdateChecker(Collaborators collaborators)
    : network_(std::move(collaborators.network)),
      update_check_(collaborators.make_update_check(network_.get())),
      preparer_(collaborators.make_preparer(network_.get(), this)),
      main_loop_(
          collaborators.make_main_loop
              ? collaborators.make_main_loop()
              : base::CreateMessageLoop(base::MessageLoopType::kDefault)),
      ipc_thread_(std::move(collaborators.ipc_thread)),
      ui_thread_(std::move(collaborators.ui_thread)),
      rand_delay_ms_(std::move(collaborators.rand_delay_ms)),
      retry_base_ms_(collaborators.retry_base_ms),
      max_check_retry_ms_(collaborators.max_check_retry_ms),
      now_ms_(std::move(collaborators.now_ms)),
      front_end_error_(std::move(collaborators.front_end_error)) {
  if (!rand_delay_ms_)
    rand_delay_ms_ = [] { return base::RandInt(0, 1000); };
  if (!now_ms_) {
    now_ms_ = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
  }
  ipc_thread_->SetQuitCallback([this] { PostQuit(); });
  ui_thread_->SetInstallingShownCallback([this] {
    main_runner()->PostTask([this] { StartPendingPreparation(); });
  });
  // The user's accept arrives on the window's thread; the check runs where
  // the download runs, so the window keeps answering while the server is
  // asked. Both go in order, so the choices are in place for the check.
  ui_thread_->SetCheckerCallbacks(
      [this] { main_runner()->PostTask([this] { CheckForUpdate(); }); },
      [this](const UserChoices& choices) {
        main_runner()->PostTask([this, choices] { OnOptionsChosen(choices); });
        return choices.install_for == InstallFor::kAllUsers;
      });
}

TalvoAutoupdateChecker::~TalvoAutoupdateChecker() {
  // Threads stop before the objects their tasks use are destroyed.
  ipc_thread_->Stop();
  ui_thread_.reset();
  ipc_thread_.reset();
  main_loop_.reset();
  preparer_.reset();
  update_check_.reset();
  network_.reset();
}

int TalvoAutoupdateChecker::Run() {
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  if (!command_line)
    return AU_ERROR;

  if (command_line->HasSwitch(switches::kPrintYourVersion)) {
    printf("%s", GetVersionString().c_str());
    fflush(stdout);
    return AU_OK;
  }

  if (IsLoggingEnabled() && !command_line->HasSwitch(switches::kV))
    command_line->AppendSwitchASCII(switches::kV, "9");

  // The log first, so that a refused second copy leaves its line there.
  SetUpLogging();
  // A terminal's warnings read --host, which loads the HTTP library, and
  // its check follows at once and writes XML: some milliseconds of loading,
  // which the locks and the front end's start need not wait for. A window
  // leaves the libraries to the check: its own start should not share the
  // loader with them.
  std::jthread library_load;
  if (ui_thread_->ShowsStartupWarnings()) {
    library_load = std::jthread([] {
      base::Curl();
      Xml();
    });
  }
  startup_warnings_pending_ = true;
  int result = LockAndRun();
  // A window's warnings, when no check came to log them.
  ReportStartupWarnings();
  return result;
}

int TalvoAutoupdateChecker::LockAndRun() {
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  std::filesystem::path program = platform::GetProgramPath();
  platform::ExclusiveFile download_lock;
  platform::ExclusiveFile metrics_lock;
  for (const auto& [needed, kind, lock] :
       {std::tuple{command_line->HasSwitch(switches::kDownloadDir), "download",
                   &download_lock},
        std::tuple{!command_line->HasSwitch(switches::kNoMetrics), "metrics",
                   &metrics_lock}}) {
    if (!needed || AcquireInstanceLock(program, kind, lock))
      continue;
    LOG(ERROR) << "[AU] Another instance holds the lock "
               << InstanceLockPath(program, kind);
    SetOutcome(kAlreadyRunning);
    ReportStartupWarningsBeforeFirstLine();
    ui_thread_->ReportAlreadyRunning();
    return AU_ERROR;
  }

  if (!InitFromCommandLine()) {
    // Nothing the user does could reach the checker: end now, and say so
    // where the user looks.
    LOG(ERROR)
        << "[AU] The channel between the installer's window and its checker "
           "could not be made; ending the run";
    ReportStartupWarningsBeforeFirstLine();
    std::filesystem::path log = logging::CurrentLogFile();
    fprintf(stderr,
            "The Talvo Zeph installer could not start: its parts could not "
            "connect.%s%s\n",
            log.empty() ? "" : " Details are in ", log.c_str());
    return AU_ERROR;
  }
  network_->SetUserAgent(
      BuildUserAgent(command_line->GetSwitchValueASCII(switches::kProductType),
                     command_line->GetSwitchValueASCII(switches::kEdition)));
  main_loop_->Run();
  return AU_OK;
}

bool TalvoAutoupdateChecker::InitFromCommandLine() {
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  if (!command_line)
    return false;
  language_ = command_line->GetSwitchValueASCII(switches::kLang);
  profile_dir_ = command_line->GetSwitchValuePath(switches::kProfile);

  std::string pipe_id = command_line->GetSwitchValueASCII(switches::kPipeId);
  ipc_thread_->SetChannelName(pipe_id);
  ui_thread_->SetChannelName(pipe_id);

  download_only_ = command_line->HasSwitch(switches::kDownloadOnly);
  SetUpLogging();

  update_check_->InitFromCommandLine();
  preparer_->InitFromCommandLine();

  // The window's end must exist before the checker's end connects to it.
  if (!ui_thread_->Start())
    return false;
  // The front end's first line waits for the checker's end to greet it.
  ReportStartupWarningsBeforeFirstLine();
  return ipc_thread_->Start();
}

void TalvoAutoupdateChecker::ReportStartupWarnings() {
  if (!std::exchange(startup_warnings_pending_, false))
    return;
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  bool shown = ui_thread_->ShowsStartupWarnings();
  for (const std::string& warning : {UnknownSwitchesWarning(command_line),
                                     UnusedHostWarning(command_line)}) {
    if (warning.empty())
      continue;
    LOG(ERROR) << "[AU] " << warning;
    if (shown)
      ui_thread_->ReportStartupWarning(warning);
  }
}

void TalvoAutoupdateChecker::ReportStartupWarningsBeforeFirstLine() {
  // A window leaves them to the log, which can wait for the check or the
  // end of the run.
  if (ui_thread_->ShowsStartupWarnings())
    ReportStartupWarnings();
}

void TalvoAutoupdateChecker::SetUpLogging() {
  if (logging_set_up_)
    return;
  logging_set_up_ = true;
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  std::filesystem::path profile =
      command_line ? command_line->GetSwitchValuePath(switches::kProfile)
                   : std::filesystem::path();
  // Without a profile directory there is nowhere to put the file; lines then
  // stay on standard error.
  // Only the switch, the marker file or the variable turn logging on; "v"
  // then sets how much.
  bool logging_enabled = IsLoggingEnabled();
  std::filesystem::path log_file = log_file_;
  if (log_file.empty() && !profile.empty())
    log_file = base::JoinPath(profile, kLogFileName);
  logging::InitLogging(log_file, logging_enabled);
  if (!log_note_.empty())
    LOG(WARNING) << log_note_;
  if (!front_end_error_.empty())
    LOG(ERROR) << front_end_error_;
  if (logging_enabled)
    network_->SetVerboseLogging(true);
}

bool TalvoAutoupdateChecker::OnOptionsChosen(const UserChoices& choices) {
  language_ = choices.language;
  update_check_->SetLanguage(language_);
  preparer_->SetMakeDefault(choices.make_default);
  bool system_level = choices.install_for == InstallFor::kAllUsers;
  preparer_->SetSystemLevel(system_level);
  return system_level;
}

void TalvoAutoupdateChecker::CheckForUpdate() {
  if (ending_)
    return;
  ReportStartupWarnings();
  ipc_thread_->PostMessage(kMsgChecking, std::string());
  int result = update_check_->Check();
  if (result == AU_BUSY) {
    int64_t delay = update_check_->GetRetryDelay();
    if (delay == 0)
      delay = kCheckRetryPolicy.default_delay_ms;
    delay = std::min(delay, max_check_retry_ms_);
    std::shared_ptr<base::TaskRunner> runner = base::TaskRunner::GetCurrent();
    if (!runner)
      runner = main_runner();
    runner->PostDelayedTask([this] { CheckForUpdate(); }, delay);
    return;
  }

  PackageDescription package = update_check_->GetMainPackage();
  bool available = !package.IsEmpty();
  VLOG(3) << "[AU] " << (available ? "An" : "No") << " update is available";
  if (result == AU_OK && available) {
    ipc_thread_->PostMessage(kMsgChecking, package.version);
    main_runner()->PostTask(
        [this, package] { DownloadUpdate(package, /*use_fallback=*/false); });
    return;
  }
  if (result == AU_OK) {
    std::string request_type;
    if (auto* command_line = base::CommandLine::ForCurrentProcess())
      request_type = command_line->GetSwitchValueASCII(switches::kRequestType);
    SetOutcome(kNoUpdate);
    ipc_thread_->PostMessage(kMsgNoUpdate, request_type);
  } else {
    SetOutcome(kCheckFailed);
    ipc_thread_->PostMessage(ReportCheckFailure(update_check_->GetFailure())
                                 .AddedTo({kMsgCheckFailed, {}}));
  }
  ipc_thread_->PostMessage(kMsgEndOfTransmission);
}

void TalvoAutoupdateChecker::DownloadUpdate(const PackageDescription& package,
                                            bool use_fallback) {
  if (ending_)
    return;
  package_ = package;
  std::filesystem::path path;
  Preparer::DownloadResult result =
      preparer_->Download(package, &path, use_fallback);
  if (result == Preparer::kDownloaded) {
    if (download_only_) {
      // The package waits in the cache for the next run; the peer is told
      // so, with the flag that sets it apart from an installation.
      VLOG(3) << "[AU] The update is downloaded and checked; not installing";
      SetOutcome(kInstalled);
      ipc_thread_->PostMessage(ChannelMessage{kMsgUpdateReady, {true}});
      ipc_thread_->PostMessage(kMsgEndOfTransmission);
    } else {
      pending_preparation_ = PendingPreparation{path, use_fallback};
      // A front end that says when the user sees the installation begin
      // is waited for, up to a bound should it never say.
      main_runner()->PostDelayedTask(
          [this] { StartPendingPreparation(); },
          ui_thread_->ConfirmsInstallingShown() ? kInstallingShownWaitMs : 0);
    }
    return;
  }
  if (result == Preparer::kErrorReported)
    return;
  // No download location: the peer would otherwise be left waiting on its
  // progress page, so the failure is reported before the end.
  LOG(ERROR) << "[AU] The update could not be downloaded: no download location";
  SetOutcome(kDownloadFailed);
  ipc_thread_->PostMessage(
      FailureReport{}.AddedTo({kMsgDownloadError, {false, use_fallback}}));
  ipc_thread_->PostMessage(kMsgEndOfTransmission);
}

void TalvoAutoupdateChecker::StartPendingPreparation() {
  if (!pending_preparation_)
    return;
  PendingPreparation pending = *std::exchange(pending_preparation_, {});
  PrepareUpdate(pending.path, pending.on_fallback);
}

void TalvoAutoupdateChecker::PrepareUpdate(const std::filesystem::path& path,
                                           bool on_fallback) {
  if (ending_)
    return;
  preparer_->Prepare(path, on_fallback);
}

void TalvoAutoupdateChecker::PostQuit() {
  // The main loop may be inside a transfer or waiting for the installer;
  // Quit runs only once it returns. What the cancelled step then reports is
  // not the run's outcome.
  ending_ = true;
  network_->Cancel();
  preparer_->Cancel();
  main_runner()->PostTask([this] { Quit(); });
}

void TalvoAutoupdateChecker::SetOutcome(Outcome outcome) {
  if (!ending_)
    outcome_ = outcome;
}

void TalvoAutoupdateChecker::Quit() {
  ipc_thread_->Stop();
  base::MessageLoop* loop = main_loop_.get();
  main_runner()->PostTask([loop] { loop->Quit(); });
}

void TalvoAutoupdateChecker::OnDownloadStarted() {
  VLOG(3) << "[AU] Starting the update download...";
  last_sent_percent_ = -1;
  ipc_thread_->PostMessage(kMsgDownloadStarted);
}

void TalvoAutoupdateChecker::OnDownloadError(bool on_fallback,
                                             const DownloadFailure& failure) {
  // No attempt, on either mirror, finds room the disk does not have.
  if (failure.kind == DownloadFailure::Kind::kDiskFull) {
    LOG(ERROR) << "[AU] The package cannot be saved on this disk; the "
                  "download is not tried again";
    EndWithDownloadFailure(on_fallback, ReportDownloadFailure(failure));
    return;
  }
  int exponent =
      download_error_count_ +
      (on_fallback ? kDownloadRetryPolicy.fallback_exponent_offset : 0);
  double delay_value =
      static_cast<double>(retry_base_ms_) * std::pow(2.0, exponent) +
      static_cast<double>(rand_delay_ms_());
  int64_t delay = static_cast<int64_t>(delay_value);
  ++download_error_count_;
  LOG(ERROR) << "[AU] The update download error occured "
             << download_error_count_ << " time(s) for the current url. "
             << "Next retry will be done in " << delay << " ms.";

  if (download_error_count_ >= kDownloadRetryPolicy.attempts_per_mirror &&
      !on_fallback) {
    on_fallback = true;
    if (package_.fallback.url.is_valid())
      download_error_count_ = 0;
  }
  FailureReport report = ReportDownloadFailure(failure);
  if (download_error_count_ >= kDownloadRetryPolicy.attempts_per_mirror) {
    EndWithDownloadFailure(on_fallback, report);
    return;
  }
  PackageDescription package = package_;
  if (download_only_)
    delay = 0;
  main_runner()->PostDelayedTask(
      [this, package, on_fallback] { DownloadUpdate(package, on_fallback); },
      delay);
  // After the cause: the wait, so the front end can count it down.
  ipc_thread_->PostMessage(report.AddedTo(
      {kMsgDownloadError, {true, on_fallback}},
      {static_cast<int32_t>(std::min<int64_t>(delay, INT32_MAX))}));
}

void TalvoAutoupdateChecker::EndWithDownloadFailure(
    bool on_fallback,
    const FailureReport& report) {
  SetOutcome(kDownloadFailed);
  ipc_thread_->PostMessage(
      report.AddedTo({kMsgDownloadError, {false, on_fallback}}));
  ipc_thread_->PostMessage(kMsgEndOfTransmission);
}

void TalvoAutoupdateChecker::OnDownloadProgress(uint64_t received,
                                                uint64_t total) {
  // |received| counts bytes written to disk, far below where this would
  // overflow.
  int percent = total == 0
                    ? 100
                    : static_cast<int>(std::min(received, total) * 100 / total);
  size_t bucket = std::min<size_t>(percent / 10, 10);
  if (!logged_progress_buckets_[bucket]) {
    logged_progress_buckets_[bucket] = true;
    VLOG(3) << "[AU] Downloaded " << static_cast<int>(percent)
            << " % of the update";
  }
  // The preparer reports every piece it writes; the front end needs each
  // new percentage and, on a slow link, fresh figures a few times a second.
  // A message per piece would cost more than the download.
  int64_t now = now_ms_();
  if (percent == last_sent_percent_ && now - last_sent_ms_ < kFiguresIntervalMs)
    return;
  last_sent_percent_ = percent;
  last_sent_ms_ = now;
  ipc_thread_->PostMessage(ChannelMessage{
      kMsgDownloadProgress,
      {static_cast<int32_t>(percent), Kibibytes(received), Kibibytes(total)}});
}

void TalvoAutoupdateChecker::OnDownloadFinished() {
  VLOG(3) << "[AU] Finished downloading the update";
  ipc_thread_->PostMessage(kMsgDownloadFinished);
}

void TalvoAutoupdateChecker::OnUpdatePreparationError(
    bool on_fallback,
    const std::string& stage,
    std::optional<int> exit_code) {
  LOG(ERROR) << "[AU] Update preparation error: \"" << stage << "\"";
  // A package that could not be put in place was not refused: like a
  // download that could not be saved, the disk is to blame.
  SetOutcome(stage == kStageLaunching   ? kInstallerFailed
             : stage == kStageSignature ? kWrongPackage
                                        : kDownloadFailed);
  if (!on_fallback) {
    PackageDescription package = package_;
    main_runner()->PostTask(
        [this, package] { DownloadUpdate(package, /*use_fallback=*/true); });
  }
  ipc_thread_->PostMessage(
      ReportPreparationFailure(stage, exit_code)
          .AddedTo({kMsgPreparationError, {!on_fallback}}));
  if (on_fallback)
    ipc_thread_->PostMessage(kMsgEndOfTransmission);
}

void TalvoAutoupdateChecker::OnUpdateReady() {
  VLOG(3) << "[AU] Update ready";
  SetOutcome(kInstalled);
  ipc_thread_->PostMessage(kMsgUpdateReady);
  ipc_thread_->PostMessage(kMsgEndOfTransmission);
}

}  // namespace talvo
