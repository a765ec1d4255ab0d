#ifndef PLATFORM_NET_TLS_TRUST_H_
#define PLATFORM_NET_TLS_TRUST_H_

#include <filesystem>

namespace platform {

// The CA bundle that replaces the system's for HTTPS peer verification;
// empty to keep the system's. Read anew for every transfer.
std::filesystem::path GetCaBundleOverride();

}  // namespace platform

#endif  // PLATFORM_NET_TLS_TRUST_H_
