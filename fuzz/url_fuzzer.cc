// A valid URL's canonical text parses back to the same URL: the host a
// client connects to is the host that was checked.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096)
    return 0;
  base::Url url(std::string(reinterpret_cast<const char*>(data), size));
  if (!url.is_valid())
    return 0;
  base::Url again(url.spec());
  if (!again.is_valid() || again.spec() != url.spec() ||
      again.host() != url.host() || again.port() != url.port() ||
      again.scheme() != url.scheme())
    abort();
  return 0;
}
