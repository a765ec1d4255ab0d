#ifndef UPDATECHECKER_NET_BYPASS_RULES_H_
#define UPDATECHECKER_NET_BYPASS_RULES_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"
#include "updatechecker/net/ip_address.h"

namespace talvo {

// The hosts that are reached without the proxy: "<local>", host patterns
// with "*" and "?" ("*.corp.lan", "https://*.corp.lan:8443") and address
// blocks ("10.0.0.0/8").
class BypassRules {
 public:
  // Adds every piece of a list separated by ";, \t\n\r"; pieces that do not
  // parse are dropped.
  void AddRulesFromString(std::string_view text);
  // False when |piece| does not parse.
  bool AddRule(std::string_view piece);

  bool Matches(const base::Url& url) const;
  size_t size() const { return rules_.size(); }

 private:
  struct Rule {
    enum class Kind { kLocal, kHostPattern, kAddressBlock } kind = Kind::kLocal;
    std::string scheme;  // Empty: any scheme.
    std::string pattern;
    int port = -1;  // -1: any port.
    IPAddress prefix;
    size_t prefix_bits = 0;
  };
  static bool RuleMatches(const Rule& rule, const base::Url& url);

  std::vector<Rule> rules_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_BYPASS_RULES_H_
