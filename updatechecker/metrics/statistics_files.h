#ifndef UPDATECHECKER_METRICS_STATISTICS_FILES_H_
#define UPDATECHECKER_METRICS_STATISTICS_FILES_H_

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/json.h"
#include "updatechecker/metrics/statistics_fingerprint.h"

namespace talvo {

// The feature statistics of one verified statistics file.
struct PendingEvent {
  base::Value value;
  int64_t time_ms = 0;  // The file's creation time.
  std::filesystem::path path;
};

// Reads the fingerprinted statistics files ("*ssdfp") of a directory.
// Files that do not match "// fingerprint\ndata", are not verified or do
// not parse are deleted; anything that is not a plain file is left alone.
class StatisticsFiles {
 public:
  static constexpr size_t kMaxFileBytes = 1024 * 1024;
  static constexpr size_t kMaxFiles = 1000;

  explicit StatisticsFiles(const StatisticsFingerprint* fingerprint);

  // Appends the events of the directory's verified files, except the file
  // being written (|current_stats|); nothing when |events| is not empty.
  void LoadAll(const std::filesystem::path& directory,
               const std::filesystem::path& current_stats,
               std::vector<PendingEvent>* events);
  // Verifies one file: adds its event, or deletes it.
  void Load(const std::filesystem::path& path,
            std::vector<PendingEvent>* events);

  static bool IsStatisticsFileName(const std::filesystem::path& path);

 private:
  const StatisticsFingerprint* fingerprint_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_METRICS_STATISTICS_FILES_H_
