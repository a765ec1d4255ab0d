#ifndef UPDATECHECKER_METRICS_STATISTICS_BATCH_H_
#define UPDATECHECKER_METRICS_STATISTICS_BATCH_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/url.h"
#include "updatechecker/metrics/statistics_files.h"
#include "updatechecker/net/network.h"

namespace talvo {

// What every event of a batch carries about the installation.
struct MandatoryStats {
  std::string uuid;
  std::string product_name;
  std::string version;
  std::string edition;
  std::string os_name;
  std::string os_version;
};

// One upload of usage statistics in the tracking service's import format.
class StatisticsBatch {
 public:
  static constexpr char kMessageId[] = "c1dee9c2-6424-5392-d96e-c156ec0445d1";
  static constexpr char kWriteKey[] = "Xr7pQm2LbV9tWc4nZs8kHd3yFg6jTa1e";

  // The clock the batch is stamped with: milliseconds since 1970 (UTC).
  static int64_t NowMs();
  // "2026-12-12T21:05:00.123Z".
  static std::string TimeText(int64_t ms_since_epoch);
  // "Basic " and the Base64 of the write key and ":".
  static std::string AuthorizationValue();
  // The batch text: one entry per event, or one without feature statistics
  // stamped |now_ms| when there are none; "sentAt" is |sent_ms|.
  static std::string BuildText(const MandatoryStats& mandatory,
                               const base::Value& extra,
                               const std::vector<PendingEvent>& events,
                               int64_t now_ms,
                               int64_t sent_ms);

  // Posts |text| to |endpoint|; on status 200 deletes the files the events
  // came from (never |current_stats|) and returns true.
  static bool Send(Network* network,
                   const base::Url& endpoint,
                   const std::string& text,
                   const std::vector<PendingEvent>& events,
                   const std::filesystem::path& current_stats);
};

}  // namespace talvo

#endif  // UPDATECHECKER_METRICS_STATISTICS_BATCH_H_
