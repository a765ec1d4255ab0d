// Proxy strings and bypass lists from the user's settings or a script.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/url.h"
#include "updatechecker/net/bypass_rules.h"
#include "updatechecker/net/proxy_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t split = text.find('\n');
  std::string proxy = text.substr(0, split);
  std::string bypass =
      split == std::string::npos ? std::string() : text.substr(split + 1);
  talvo::ProxyRules rules;
  rules.ParseFromString(proxy);
  talvo::BypassRules bypass_rules;
  bypass_rules.AddRulesFromString(bypass);
  for (const char* url : {"http://au.example/", "https://10.1.2.3:8443/x",
                          "ftp://[::1]/", "https://intranet/"}) {
    base::Url request(url);
    bypass_rules.Matches(request);
    talvo::ProxyServer server = rules.ServerFor(request);
    if (!server.is_valid())
      abort();  // Lists hold valid servers only.
    if (!server.is_direct() && server.ToUrlText().empty())
      abort();
    server.ToUrl();
  }
  return 0;
}
