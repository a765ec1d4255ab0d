// What a proxy auto-config script answers, through to the proxy chosen.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/url.h"
#include "platform/net/auto_proxy.h"
#include "updatechecker/net/proxy_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string answer(reinterpret_cast<const char*>(data), size);
  std::string proxy = platform::PacAnswerToProxyString(answer);
  // The form is a plain list: nothing in it may select per-scheme lists.
  if (proxy.find(';') != std::string::npos ||
      proxy.find('=') != std::string::npos)
    abort();
  talvo::ProxyRules rules;
  rules.ParseFromString(proxy);
  rules.ServerFor(base::Url("https://au.example/"));
  return 0;
}
