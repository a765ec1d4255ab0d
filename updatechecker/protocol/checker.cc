/*
 * Runs one exchange with the autoupdate server per Check(). CheckOnce passes through stages
 * guarded by bits of flags_, so a call that returns AU_BUSY resumes at the first unfinished stage
 * on the next call instead of starting over. Failures go through OrdinaryError, which may set a
 * doubling back-off delay, or ImportantError, each counted against its own budget in
 * kCheckRetryPolicy: AU_BUSY while budget remains, AU_ERROR once it is spent. The checker is also
 * the listener that gathers the response body into response_, and the providers the request
 * composer reads. InitFromCommandLine must run before Check, since it resolves and initializes
 * storage_.
 */
#include "updatechecker/protocol/checker.h"

#include <cmath>
#include <thread>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/rand_util.h"
#include "base/string_number_conversions.h"
#include "base/switches.h"
#include "platform/os/os_version.h"
#include "updatechecker/metrics/machine_id.h"
#include "updatechecker/metrics/statistics_batch.h"
#include "updatechecker/metrics/system_info.h"
#include "updatechecker/net/result_codes.h"
#include "updatechecker/protocol/check_retry_policy.h"

namespace talvo {

// Used whenever the --host switch is absent or does not parse as a valid URL.
const char kDefaultAutoupdateServerUrl[] = TALVO_AUTOUPDATE_SERVER_URL;

namespace {

const char kProductStreamWord[] = "Developer";
// Keys in the global storage; UUID and LUT are read or written only in full metrics mode.
const char kAttemptsName[] = "ATTEMPTS";
const char kUidName[] = "UUID";
const char kLutName[] = "LUT";
// One hour in milliseconds, 3,600,000; a larger server-ordered retry delay is cut down to it.
constexpr uint32_t kMaxServerRetryDelayMs = 60 * 60 * 1000;

}  // namespace

// rand_ gives the random part of a back-off delay, 0 to 1000 ms inclusive; storage_ may stay null
// until InitFromCommandLine fills it in.
Checker::Checker(Network* network,
                 GlobalStorage* storage,
                 ScheduledTaskPreferences* preferences)
    : storage_(storage),
      network_(network),
      preferences_(preferences),
      request_(std::make_unique<UpdateRequest>()),
      response_(std::make_unique<UpdateResponse>()),
      rand_([] { return base::RandInt(0, 1000); }),
      statistics_endpoint_(TALVO_STATISTICS_ENDPOINT) {}

Checker::~Checker() = default;

void Checker::InitFromCommandLine() {
  if (auto* command_line = base::CommandLine::ForCurrentProcess()) {
    version_ = command_line->GetSwitchValueASCII(switches::kVersion);
    edition_ = command_line->GetSwitchValueASCII(switches::kEdition);
    first_run_version_ =
        command_line->GetSwitchValueASCII(switches::kFirstRunVer);
    first_run_timestamp_ =
        command_line->GetSwitchValueASCII(switches::kFirstRunTs);
    server_url_ = command_line->GetSwitchValueASCII(switches::kHost);
    language_ = command_line->GetSwitchValueASCII(switches::kLang);
    // The switch only turns statistics off; MetricsMode::kWithoutIds is reached only inside
    // CheckOnce, when stored identifiers cannot be read.
    metrics_mode_ = command_line->HasSwitch(switches::kNoMetrics)
                        ? MetricsMode::kNone
                        : MetricsMode::kFull;
    std::string type =
        command_line->GetSwitchValueASCII(switches::kRequestType);
    // ScheduledTaskStep compares this text against "manual".
    request_type_ = type.empty() ? "automatic" : type;
    scheduled_task_ = command_line->HasSwitch(switches::kScheduledTask);
    current_stats_ = command_line->GetSwitchValuePath(switches::kCurrentStats);
    install_dir_ = command_line->GetSwitchValuePath(switches::kInstallDir);
    profile_dir_ = command_line->GetSwitchValuePath(switches::kProfile);
  }
  if (!storage_)
    storage_ = GlobalStorage::GetInstance();
  storage_->Initialize(profile_dir_);
  // Statistics off: no hardware is read.
  if (metrics_mode_ != MetricsMode::kNone)
    machine_id_ = MachineId::ForThisMachine();
}

// ScheduledTaskStep runs once per final outcome (done, error or abort), not on each AU_BUSY retry,
// so the task's failure count moves at most once per run.
int Checker::Check() {
  int result = CheckOnce();
  if (result != AU_BUSY)
    ScheduledTaskStep();
  return result;
}

int64_t Checker::GetRetryDelay() const {
  // CheckOnce clears retry_delay_ at its start, so after a success, or an error that set no delay,
  // this reports the policy default of 2000 ms.
  return retry_delay_ ? retry_delay_ : kCheckRetryPolicy.default_delay_ms;
}

PackageDescription Checker::GetMainPackage() {
  return ExchangeDone() ? response_->GetMainPackage() : PackageDescription();
}

void Checker::SetLanguage(const std::string& language) {
  language_ = language;
}

int Checker::OrdinaryError(const std::string& message, bool back_off) {
  // The exponent is the count before this error is added: with rand_ giving 500, the first three
  // delays are 2500, 4500 and 8500 ms.
  if (back_off) {
    double delay = static_cast<double>(kCheckRetryPolicy.default_delay_ms) *
                       std::pow(2.0, ordinary_errors_) +
                   static_cast<double>(rand_());
    retry_delay_ = static_cast<int64_t>(delay);
  }
  ++ordinary_errors_;
  // Transport failures pass an empty message, because the network client logs them itself.
  if (!message.empty()) {
    LOG(ERROR) << "[AU] Error \"" << message
               << "\" occured on update checking. Retrying " << ordinary_errors_
               << " time";
  }
  // With a budget of 3, errors one to three return AU_BUSY and the fourth returns AU_ERROR.
  return ordinary_errors_ <= kCheckRetryPolicy.ordinary_budget ? AU_BUSY
                                                               : AU_ERROR;
}

int Checker::ImportantError(const std::string& message) {
  ++important_errors_;
  LOG(ERROR) << "[AU] An important error \"" << message
             << "\" occured on update checking. Retrying " << important_errors_
             << " time.";
  // With a budget of 5, the sixth important error is the first to return AU_ERROR; no delay is
  // set, so the default applies.
  return important_errors_ <= kCheckRetryPolicy.important_budget ? AU_BUSY
                                                                 : AU_ERROR;
}

int Checker::CheckOnce() {
  retry_delay_ = 0;

  if (!(flags_ & kIdentifiersRead)) {
    if (metrics_mode_ == MetricsMode::kFull) {
      int read = AU_OK;
      if (stored_uid_.empty())
        read = storage_->GetValue(kUidName, &stored_uid_);
      if (read == AU_OK && stored_lut_.empty())
        read = storage_->GetValue(kLutName, &stored_lut_);
      // While the important budget lasts the flag stays unset and the next call rereads the
      // storage; once it is spent the check goes on without identifiers.
      if (read != AU_OK) {
        if (ImportantError("GLOBAL STORAGE RD FAILED") == AU_BUSY)
          return AU_BUSY;
        metrics_mode_ = MetricsMode::kWithoutIds;
      }
    }
    flags_ |= kIdentifiersRead;
  }

  if (!(flags_ & kAttemptsRead)) {
    if (!attempts_known_) {
      std::string text;
      if (storage_->GetValue(kAttemptsName, &text) == AU_OK) {
        uint64_t count = 0;
        // Empty text (nothing stored yet) counts as 0; text that is not an unsigned number leaves
        // the count unknown, and it is then never written back.
        attempts_known_ = text.empty() || base::StringToUint64(text, &count);
        attempts_ = static_cast<int64_t>(count);
      }
    }
    flags_ |= kAttemptsRead;
  }

  // Skipped when an earlier call already got a 200 answer whose later steps failed: the answer in
  // response_ is parsed again, no new request goes out and no attempt is counted.
  if (!(flags_ & kExchangeDone)) {
    // Incremented before composing, so the request's global counter includes this attempt.
    ++attempts_;
    // Joined when this block is left, so the count is stored before the
    // answer is read, whatever the exchange gave.
    std::jthread counting = CountAttemptBesideExchange();

    request_->Reset();
    VLOG(3) << "[AU] Check. Request type: " << request_type_;
    request_->SetType(request_type_);
    if (request_->ComposeMain(
            this, metrics_mode_ != MetricsMode::kNone ? this : nullptr) !=
        AU_OK)
      return ImportantError("COULDN'T COMPOSE REQUEST");
    VLOG(3) << "[AU] Composed the main request";
    request_->ComposeProduct(this);
    VLOG(3) << "[AU] Composed the product part of the request";

    response_->Reset();
    base::Url url(server_url_);
    if (!url.is_valid())
      url = base::Url(kDefaultAutoupdateServerUrl);
    NetworkRequest request;
    std::string text = request_->GetText();
    request.body.assign(text.begin(), text.end());
    uint16_t status = 0;
    int sent =
        network_->SendRequest(url, Network::kPost, request, this, &status);
    // Captured here, before the statistics upload or NotifyFailure send other requests through the
    // same network.
    exchange_failure_ = network_->GetLastFailure();
    if (sent == AU_OK && status != 200 &&
        exchange_failure_.kind == RequestFailure::Kind::kNone)
      exchange_failure_ = {RequestFailure::Kind::kServerStatus, status};
    // A cancelled transfer ends the check without counting an error against either budget.
    if (sent == AU_ABORTED)
      return AU_ABORTED;
    // The client logs its own failures; a refusal by the server would
    // otherwise leave no trace in the log.
    if (sent == AU_OK && status != 200)
      LOG(ERROR) << "[AU] The autoupdate server replied with " << status;
    // Any failed transfer or non-200 status is an ordinary error with back-off; the empty message
    // keeps it out of the error log.
    if (sent != AU_OK || status != 200)
      return OrdinaryError(std::string(), /*back_off=*/true);
    flags_ |= kExchangeDone;
    VLOG(3) << "[AU] Communicated with the server";
  }

  std::string error;
  // An unusable body clears the exchange flag, so the next call sends a new request; the parser's
  // text is the logged message.
  if (response_->Parse(&error) != AU_OK) {
    flags_ &= ~kExchangeDone;
    return OrdinaryError(error, /*back_off=*/true);
  }

  uint32_t retry = response_->GetRetry();
  if (retry != 0) {
    flags_ &= ~kExchangeDone;
    // A person is watching the window; the server may not park the run for
    // weeks.
    if (retry > kMaxServerRetryDelayMs) {
      LOG(WARNING) << "[AU] The server's retry delay of " << retry
                   << " ms is capped at " << kMaxServerRetryDelayMs << " ms";
      retry = kMaxServerRetryDelayMs;
    }
    // The server's delay is used as given, without doubling or a random part, yet it still spends
    // ordinary budget.
    retry_delay_ = retry;
    // The answer was read; no cause the user could act on is known.
    exchange_failure_ = {RequestFailure::Kind::kOther};
    return OrdinaryError("GOT RETRY FROM SERVER", /*back_off=*/false);
  }

  if (metrics_mode_ != MetricsMode::kNone) {
    // A failed upload does not change the result; it is tried again on the next answered call.
    if (!(flags_ & kStatisticsSent))
      SendStatistics();
    int result = AU_OK;
    if (!SaveIdentifiers(&result))
      return result;
  }
  // SaveIdentifiers clears the exchange flag when the answer lacked identifiers and the budget is
  // spent, making this AU_ERROR.
  return (flags_ & kExchangeDone) ? AU_OK : AU_ERROR;
}

std::jthread Checker::CountAttemptBesideExchange() {
  // A default-constructed jthread holds no thread, so its destruction waits on nothing.
  if (!attempts_known_)
    return std::jthread();
  // The write waits for the disk (on a first run, for the new settings
  // folder too); the request need not wait for it. Its result is ignored,
  // and nothing else reads or writes the storage until the answer is in.
  return std::jthread([storage = storage_, count = std::to_string(attempts_)] {
    storage->SetValue(kAttemptsName, count);
  });
}

void Checker::SendStatistics() {
  if (metrics_mode_ == MetricsMode::kNone || (flags_ & kStatisticsSent))
    return;
  // There is no product key on this platform: fingerprints are keyed from
  // the empty text.
  StatisticsFingerprint fingerprint("");
  StatisticsFiles(&fingerprint)
      .LoadAll(profile_dir_, current_stats_, &pending_events_);
  MandatoryStats mandatory;
  // Prefers the identifier in the new answer, falling back to the stored one.
  mandatory.uuid =
      response_->GetUid().empty() ? stored_uid_ : response_->GetUid();
  mandatory.product_name = GetProductName();
  mandatory.version = GetVersion();
  mandatory.edition = GetEdition();
  mandatory.os_name = GetOsName();
  mandatory.os_version = GetOsVersion();
  int64_t built = StatisticsBatch::NowMs();
  std::string text = StatisticsBatch::BuildText(
      mandatory, GetAdditionalSystemInfo(), pending_events_, built,
      StatisticsBatch::NowMs());
  // Only an accepted batch sets the flag; otherwise the next answered Check uploads again.
  if (StatisticsBatch::Send(network_, base::Url(statistics_endpoint_), text,
                            pending_events_, current_stats_)) {
    flags_ |= kStatisticsSent;
    VLOG(3) << "[AU] Sent the statistics";
  }
}

bool Checker::SaveIdentifiers(int* result) {
  if (metrics_mode_ == MetricsMode::kFull && !(flags_ & kIdentifiersSaved)) {
    std::string uid = response_->GetUid();
    std::string lut = response_->GetLut();
    // Clearing the exchange flag makes the next call ask the server again.
    if (uid.empty() || lut.empty()) {
      flags_ &= ~kExchangeDone;
      // Busy: the caller returns AU_BUSY. With the budget spent the failure is reported and the
      // cleared flag makes CheckOnce return AU_ERROR.
      if ((*result = ImportantError("NO METRICS RECEIVED")) == AU_BUSY)
        return false;
      NotifyFailure();
      return true;
    }
    stored_uid_ = uid;
    // A failed write keeps the exchange flag, so the retry reuses the parsed answer without
    // another request; the identifier is written before the token.
    if (storage_->SetValue(kUidName, stored_uid_) != AU_OK) {
      if ((*result = ImportantError("GLOBAL STORAGE WR FAILED [STEP 1]")) ==
          AU_BUSY)
        return false;
      NotifyFailure();
      return true;
    }
    stored_lut_ = lut;
    if (storage_->SetValue(kLutName, stored_lut_) != AU_OK) {
      if ((*result = ImportantError("GLOBAL STORAGE WR FAILED [STEP 2]")) ==
          AU_BUSY)
        return false;
      NotifyFailure();
      return true;
    }
    flags_ |= kIdentifiersSaved;
    VLOG(3) << "[AU] Saved the data";
    return true;
  }
  // Reached outside full metrics or once the identifiers are saved; a request goes out only if the
  // answer named a valid notification address.
  NotifyFailure();
  return true;
}

void Checker::NotifyFailure() {
  base::Url url = response_->GetFailureNotificationUrl();
  if (!url.is_valid())
    return;
  uint16_t status = 0;
  // No listener and an unchecked result: the reply is neither read nor allowed to affect the
  // check.
  network_->SendRequest(url, Network::kGet, NetworkRequest(), nullptr, &status);
}

void Checker::ScheduledTaskStep() {
  if (!scheduled_task_)
    return;
  ScheduledTaskPreferences* preferences =
      preferences_ ? preferences_ : ScheduledTaskPreferences::GetInstance();
  // Manual checks leave the failure count as it is, but server settings are still applied below.
  if (request_type_ != "manual") {
    int64_t count = 0;
    // Success resets the count to 0; failure stores the previous count plus one, so 2147483647
    // becomes 2147483648 while INT64_MAX stays.
    if (!ExchangeDone()) {
      count = preferences->GetTaskErrors(install_dir_);
      if (count < INT64_MAX)
        ++count;  // Saturates rather than wrapping.
    }
    preferences->SetTaskErrors(install_dir_, count);
    VLOG(3) << "[AU] Task failure count : " << count;
  }
  if (!ExchangeDone())
    return;
  // Only these two keys are acted on; a repeated key is written once per occurrence, so its last
  // value stays.
  for (const auto& setting : response_->GetInstallerSettings()) {
    if (setting.key == "update.server_url")
      preferences->SetServerUrl(install_dir_, setting.value);
    else if (setting.key == "update.main_application.check_frequency")
      preferences->SetCheckInterval(install_dir_, setting.value);
  }
}

std::string Checker::GetOsName() {
  return "Windows";
}

std::string Checker::GetOsVersion() {
  int major = 0, minor = 0;
  // Empty when the platform query fails.
  if (!platform::GetWindowsVersion(&major, &minor))
    return std::string();
  return OsVersionName(major, minor);
}

std::string Checker::GetArchitecture() {
  return "i386";
}

std::string Checker::GetPackageKind() {
  return "EXE";
}

// The count is written out even when unknown; the return value tells the caller whether to use it.
bool Checker::GetGlobalAttemptCount(int64_t* count) {
  *count = attempts_;
  return attempts_known_;
}

int64_t Checker::GetSessionAttemptCount() {
  // Errors so far plus the current try: after one ordinary error this gives 2.
  return static_cast<int64_t>(ordinary_errors_) + important_errors_ + 1;
}

std::string Checker::GetProductName() {
  return std::string("Talvo Halcyn ") + kProductStreamWord;
}

bool Checker::OnBodyData(std::span<const uint8_t> data) {
  response_->AppendBody(data);
  return true;
}

void Checker::Reset() {
  // Drops any partial body, so a repeated transfer attempt does not add to data from the previous
  // one.
  response_->Reset();
}

}  // namespace talvo
