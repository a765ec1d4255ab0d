/*
 * Returns SSL_CERT_FILE when set and non-empty, else an empty path.
 */
#include "platform/net/tls_trust.h"

#include <stdlib.h>

namespace platform {

std::filesystem::path GetCaBundleOverride() {
  const char* bundle = getenv("SSL_CERT_FILE");
  if (!bundle || !*bundle)
    return {};
  return std::filesystem::path(bundle);
}

}  // namespace platform
