#ifndef UPDATECHECKER_METRICS_SYSTEM_INFO_H_
#define UPDATECHECKER_METRICS_SYSTEM_INFO_H_

#include <string_view>

#include "base/json.h"

namespace talvo {

// {"AdditionalSystemInfo": {"Architecture": ..., "ServicePack": "major.minor"}}
// for this system.
base::Value GetAdditionalSystemInfo();

// The architecture word for a machine name as uname gives it ("x86_64"):
// "x86", "x86_64", "ia64", or empty for others.
std::string ArchitectureWord(std::string_view machine);

}  // namespace talvo

#endif  // UPDATECHECKER_METRICS_SYSTEM_INFO_H_
