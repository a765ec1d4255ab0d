#ifndef UPDATECHECKER_NET_PROXY_RULES_H_
#define UPDATECHECKER_NET_PROXY_RULES_H_

#include <string_view>
#include <vector>

#include "base/url.h"
#include "updatechecker/net/proxy_server.h"

namespace talvo {

// A proxy string: one list for every URL ("a:80,b:80"), or lists per URL
// scheme with a socks fallback ("http=a:80;https=b:8443;socks=c").
class ProxyRules {
 public:
  enum class Type { kNoRules, kSingleList, kPerScheme };

  void ParseFromString(std::string_view text);

  // The server a request to |url| goes through; a direct server when none.
  ProxyServer ServerFor(const base::Url& url) const;

  Type type() const { return type_; }
  const std::vector<ProxyServer>& single_list() const { return single_; }
  const std::vector<ProxyServer>& fallback() const { return fallback_; }

 private:
  Type type_ = Type::kNoRules;
  std::vector<ProxyServer> single_;
  std::vector<ProxyServer> http_;
  std::vector<ProxyServer> https_;
  std::vector<ProxyServer> ftp_;
  std::vector<ProxyServer> fallback_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_PROXY_RULES_H_
