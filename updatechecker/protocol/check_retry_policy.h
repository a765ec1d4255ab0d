#ifndef UPDATECHECKER_PROTOCOL_CHECK_RETRY_POLICY_H_
#define UPDATECHECKER_PROTOCOL_CHECK_RETRY_POLICY_H_

#include <cstdint>

namespace talvo {

// When the update check is tried again: after the server's own delay, else
// after |default_delay_ms|; a failed exchange backs off from the same base,
// doubling with each ordinary error (plus up to a second at random). The
// check gives up after |ordinary_budget| ordinary and |important_budget|
// important errors.
struct CheckRetryPolicy {
  int64_t default_delay_ms = 2000;
  int ordinary_budget = 3;
  int important_budget = 5;
};

inline constexpr CheckRetryPolicy kCheckRetryPolicy;

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_CHECK_RETRY_POLICY_H_
