// Statistics files in the profile directory.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_temp_dir.h"
#include "fuzz/quiet_logging.h"
#include "updatechecker/metrics/statistics_files.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SendLogLinesNowhere();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& dir = FuzzTempDir();
  static const talvo::StatisticsFingerprint fingerprint("");
  std::filesystem::path file = dir / "input.ssdfp";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data),
              static_cast<std::streamsize>(size));
  }
  std::vector<talvo::PendingEvent> events;
  talvo::StatisticsFiles(&fingerprint).Load(file, &events);
  // Loaded or deleted, never both and never neither.
  if (events.empty() == std::filesystem::exists(file))
    abort();
  std::filesystem::remove(file);
  return 0;
}
