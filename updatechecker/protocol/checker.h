#ifndef UPDATECHECKER_PROTOCOL_CHECKER_H_
#define UPDATECHECKER_PROTOCOL_CHECKER_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/url.h"
#include "updatechecker/metrics/statistics_files.h"
#include "updatechecker/net/network.h"
#include "updatechecker/protocol/global_storage.h"
#include "updatechecker/protocol/request_providers.h"
#include "updatechecker/protocol/scheduled_task_preferences.h"
#include "updatechecker/protocol/update_check.h"
#include "updatechecker/protocol/update_request.h"
#include "updatechecker/protocol/update_response.h"

namespace talvo {

// The autoupdate server's default address, an https URL whose path is "/".
extern const char kDefaultAutoupdateServerUrl[];

// One exchange with the autoupdate server per Check(): compose the request,
// post it, read the answer, and decide between done, retry after a delay and
// failure, with separate budgets for ordinary and important errors.
class Checker : public UpdateCheck,
                public SystemInfoProvider,
                public MetricsProvider,
                public ProductInfoProvider,
                public NetworkListener {
 public:
  enum Flags {
    kIdentifiersRead = 1,
    kAttemptsRead = 2,
    kExchangeDone = 4,
    kStatisticsSent = 8,
    kIdentifiersSaved = 16,
  };

  // Null |storage| or |preferences|: the process-wide ones.
  Checker(Network* network,
          GlobalStorage* storage = nullptr,
          ScheduledTaskPreferences* preferences = nullptr);
  ~Checker() override;

  // UpdateCheck:
  void InitFromCommandLine() override;
  int Check() override;
  int64_t GetRetryDelay() const override;
  PackageDescription GetMainPackage() override;
  void SetLanguage(const std::string& language) override;
  RequestFailure GetFailure() const override { return exchange_failure_; }

  // SystemInfoProvider:
  std::string GetOsName() override;
  std::string GetOsVersion() override;
  std::string GetArchitecture() override;
  std::string GetPackageKind() override;
  // MetricsProvider:
  MetricsMode GetMetricsMode() override { return metrics_mode_; }
  std::string GetInstallationId() override { return stored_uid_; }
  std::string GetMachineId() override { return machine_id_; }
  std::string GetLastUpdateToken() override { return stored_lut_; }
  bool GetGlobalAttemptCount(int64_t* count) override;
  int64_t GetSessionAttemptCount() override;
  std::string GetFirstRunVersion() override { return first_run_version_; }
  std::string GetFirstRunTimestamp() override { return first_run_timestamp_; }
  // ProductInfoProvider:
  bool IsSettingsReadOnly() override { return !scheduled_task_; }
  std::string GetProductName() override;
  std::string GetLanguage() override { return language_; }
  std::string GetVersion() override { return version_; }
  std::string GetEdition() override { return edition_; }
  std::string GetTracking() override { return std::string(); }
  // NetworkListener:
  void OnHeaderData(const std::vector<uint8_t>&) override {}
  bool OnBodyData(std::span<const uint8_t> data) override;
  void Reset() override;

  // Uniform in [0, 1000]; the random part of a back-off delay.
  void SetRandForTesting(std::function<int64_t()> rand) {
    rand_ = std::move(rand);
  }
  void SetStatisticsEndpointForTesting(const std::string& url) {
    statistics_endpoint_ = url;
  }
  int flags() const { return flags_; }
  int ordinary_errors() const { return ordinary_errors_; }
  int important_errors() const { return important_errors_; }
  const std::string& request_type() const { return request_type_; }

 private:
  int CheckOnce();
  int OrdinaryError(const std::string& message, bool back_off);
  int ImportantError(const std::string& message);
  // Steps after a usable answer; false when the caller must return |result|.
  bool SaveIdentifiers(int* result);
  // Stores the attempt count on a thread of its own, joined when the
  // returned object goes; none when the count is not known.
  std::jthread CountAttemptBesideExchange();
  // Uploads the usage statistics once per process.
  void SendStatistics();
  void NotifyFailure();
  void ScheduledTaskStep();
  bool ExchangeDone() const {
    return (flags_ & (kExchangeDone | kStatisticsSent | kIdentifiersSaved)) !=
           0;
  }

  int important_errors_ = 0;
  int ordinary_errors_ = 0;
  // Of the last request to the server, before any notification after it.
  RequestFailure exchange_failure_;
  int flags_ = 0;
  GlobalStorage* storage_;
  Network* network_;
  ScheduledTaskPreferences* preferences_;
  std::unique_ptr<UpdateRequest> request_;
  std::unique_ptr<UpdateResponse> response_;
  std::string version_;
  std::string edition_;
  std::string first_run_version_;
  std::string first_run_timestamp_;
  // URLs stay text until a request needs them: reading one loads the HTTP
  // library, which a window's start should not wait for.
  std::string server_url_;
  std::string language_;
  std::string request_type_ = "automatic";
  std::string stored_uid_;
  std::string stored_lut_;
  std::string machine_id_;
  int64_t attempts_ = 0;
  bool attempts_known_ = false;
  bool scheduled_task_ = false;
  int64_t retry_delay_ = 0;
  MetricsMode metrics_mode_ = MetricsMode::kFull;
  std::filesystem::path current_stats_;
  std::filesystem::path install_dir_;
  std::filesystem::path profile_dir_;
  std::function<int64_t()> rand_;
  std::string statistics_endpoint_;
  // Loaded once, kept until a batch with them has been accepted.
  std::vector<PendingEvent> pending_events_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_CHECKER_H_
