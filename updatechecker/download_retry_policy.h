#ifndef UPDATECHECKER_DOWNLOAD_RETRY_POLICY_H_
#define UPDATECHECKER_DOWNLOAD_RETRY_POLICY_H_

#include <cstdint>

namespace talvo {

// How a failed download is tried again: after |base_delay_ms| × 2^n plus up
// to a second at random, n counting the failures on the current mirror
// (the fallback mirror's count starts |fallback_exponent_offset| higher);
// each mirror gets |attempts_per_mirror| attempts.
struct DownloadRetryPolicy {
  int64_t base_delay_ms = 6000;
  int attempts_per_mirror = 3;
  int fallback_exponent_offset = 3;
};

inline constexpr DownloadRetryPolicy kDownloadRetryPolicy;

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_RETRY_POLICY_H_
