// Header lines from any server or proxy.
#include <cstdint>
#include <string>

#include "updatechecker/net/header_parameter.h"
#include "updatechecker/net/network_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string realm;
  talvo::ExtractHeaderParameter(text, "proxy-authenticate", "realm", &realm);
  talvo::NetworkImpl::RedactCredentials(text);
  return 0;
}
