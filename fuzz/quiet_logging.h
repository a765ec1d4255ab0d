#ifndef FUZZ_QUIET_LOGGING_H_
#define FUZZ_QUIET_LOGGING_H_

#include "base/logging.h"

// The readers log a line for most bad inputs. Formatted as always but
// written to /dev/null, they keep the fuzzer's output readable and fast.
inline void SendLogLinesNowhere() {
  logging::InitLogging("/dev/null", /*verbose=*/false);
}

#endif  // FUZZ_QUIET_LOGGING_H_
