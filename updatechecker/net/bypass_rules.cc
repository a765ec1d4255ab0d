#include "updatechecker/net/bypass_rules.h"

#include "base/string_number_conversions.h"
#include "base/string_util.h"

namespace talvo {
namespace {

// Sets |port| only on success, so a caller's -1 stays when the text is not a port in the 16-bit
// range.
bool ParsePort(std::string_view text, int* port) {
  uint16_t value = 0;
  if (!base::StringToPort(text, &value))
    return false;
  *port = value;
  return true;
}

// An explicit port wins; otherwise the scheme's default applies. Other schemes give -1, which no
// parsed rule port (0 or more) can equal.
int EffectivePort(const base::Url& url) {
  int port = -1;
  if (ParsePort(url.port(), &port))
    return port;
  if (url.SchemeIs("http"))
    return 80;
  if (url.SchemeIs("https"))
    return 443;
  if (url.SchemeIs("ftp"))
    return 21;
  return -1;
}

// "*" is any run of characters, "?" any one. Backtracks only to the last
// star, so the work stays proportional to the product of the lengths.
bool WildcardMatch(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      // Remember the star and the text position where it started. On a later mismatch, the star
      // swallows one more character and matching resumes after it. For example, "*.lan" against
      // "a.lan" first fails at 'a', retries from t = 1 and then matches to the end.
      star = p++;
      resume = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // Stars left at the end of the pattern match the empty rest, so "a*" matches "a".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// "1.2.3.4", "1.2.3.4:80", "[::1]" or "[::1]:80".
bool ParseAddressAndPort(std::string_view text, IPAddress* address, int* port) {
  std::string_view host = text;
  std::string_view port_text;
  bool has_port = false;
  // Bracketed IPv6: whatever follows "]" must be empty or ":port".
  if (!text.empty() && text.front() == '[') {
    size_t close = text.find(']');
    if (close == std::string_view::npos)
      return false;
    host = text.substr(0, close + 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':')
        return false;
      has_port = true;
      port_text = rest.substr(1);
    }
  } else if (size_t colon = text.find(':'); colon != std::string_view::npos) {
    // Two or more colons without brackets is not an address with a port, so the caller then treats
    // the text as a host pattern.
    if (text.find(':', colon + 1) != std::string_view::npos)
      return false;
    host = text.substr(0, colon);
    has_port = true;
    port_text = text.substr(colon + 1);
  }
  if (!IPAddress::ParseHost(host, address))
    return false;
  *port = -1;
  return !has_port || ParsePort(port_text, port);
}

}  // namespace

void BypassRules::AddRulesFromString(std::string_view text) {
  // Runs of separators give empty pieces, which are skipped, and a piece that AddRule rejects is
  // ignored.
  for (std::string_view piece : base::SplitStringPieces(text, ";, \t\n\r")) {
    if (!piece.empty())
      AddRule(piece);
  }
}

bool BypassRules::AddRule(std::string_view piece) {
  std::string trimmed = base::TrimWhitespaceASCII(piece);
  std::string_view text = trimmed;
  Rule rule;
  // A default-constructed Rule is already kLocal, so it is added as it stands.
  if (base::ToLowerASCII(text) == "<local>") {
    rules_.push_back(rule);
    return true;
  }
  if (size_t separator = text.find("://");
      separator != std::string_view::npos) {
    rule.scheme = base::ToLowerASCII(text.substr(0, separator));
    text = text.substr(separator + 3);
    if (rule.scheme.empty() || text.empty())
      return false;
  }
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    uint32_t bits = 0;
    std::string_view length = text.substr(slash + 1);
    if (!IPAddress::Parse(text.substr(0, slash), &rule.prefix) ||
        length.empty() || length.size() > 3 ||
        !base::StringToUint32(length, &bits) || bits > rule.prefix.bits())
      return false;
    rule.kind = Rule::Kind::kAddressBlock;
    rule.prefix_bits = bits;
    rules_.push_back(rule);
    return true;
  }
  rule.kind = Rule::Kind::kHostPattern;
  IPAddress address;
  int port = -1;
  // IP literals are stored in canonical text so they compare equal with a URL's host. For example,
  // "[::1]:80" becomes pattern "[::1]" with port 80.
  if (ParseAddressAndPort(text, &address, &port)) {
    rule.pattern = address.ToHostText();
    rule.port = port;
    rules_.push_back(rule);
    return true;
  }
  std::string_view pattern = text;
  // The last colon separates the port. ":80" leaves an empty pattern, which fails below.
  if (size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    if (!ParsePort(text.substr(colon + 1), &rule.port))
      return false;
    pattern = text.substr(0, colon);
  }
  if (pattern.empty())
    return false;
  rule.pattern = base::ToLowerASCII(pattern);
  // A leading dot means subdomains: ".corp.lan" becomes "*.corp.lan", which matches
  // "www1.corp.lan" but not "corp.lan".
  if (rule.pattern.front() == '.')
    rule.pattern.insert(0, "*");
  rules_.push_back(rule);
  return true;
}

bool BypassRules::Matches(const base::Url& url) const {
  for (const Rule& rule : rules_) {
    if (RuleMatches(rule, url))
      return true;
  }
  return false;
}

bool BypassRules::RuleMatches(const Rule& rule, const base::Url& url) {
  const std::string& host = url.host();
  switch (rule.kind) {
    case Rule::Kind::kLocal:
      // Loopback literals and any host without a dot, such as "intranet", count as local.
      return host == "127.0.0.1" || host == "[::1]" ||
             host.find('.') == std::string::npos;
    case Rule::Kind::kHostPattern:
      // A rule's port is checked against the URL's effective port, so ":443" also matches an https
      // URL that names no port.
      if (rule.port != -1 && EffectivePort(url) != rule.port)
        return false;
      if (!rule.scheme.empty() && !url.SchemeIs(rule.scheme))
        return false;
      return WildcardMatch(host, rule.pattern);
    case Rule::Kind::kAddressBlock: {
      IPAddress address;
      // Host names never match an address block; only an IP-literal host is compared.
      if (!IPAddress::ParseHost(host, &address))
        return false;
      if (!rule.scheme.empty() && !url.SchemeIs(rule.scheme))
        return false;
      return address.MatchesPrefix(rule.prefix, rule.prefix_bits);
    }
  }
  return false;
}

}  // namespace talvo
