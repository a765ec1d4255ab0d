/*
 * Parses a proxy string into one server list or into lists per URL scheme, and picks the server
 * for a URL. Entries split on ";" and servers on ",". AddServers keeps only the servers
 * ProxyServer::FromText finds valid. ServerFor uses only the first server of the chosen list.
 */
#include "updatechecker/net/proxy_rules.h"

#include "base/string_util.h"

namespace talvo {
namespace {

void AddServers(std::string_view list,
                ProxyServer::Scheme default_scheme,
                std::vector<ProxyServer>* servers) {
  for (std::string_view piece : base::SplitStringPieces(list, ",")) {
    ProxyServer server = ProxyServer::FromText(piece, default_scheme);
    if (server.is_valid())
      servers->push_back(server);
  }
}

}  // namespace

// Resets first, so parsing again keeps nothing from before.
void ProxyRules::ParseFromString(std::string_view text) {
  *this = ProxyRules();
  for (std::string_view entry : base::SplitStringPieces(text, ";")) {
    size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      // A plain entry after a per-scheme one is skipped. A first plain entry becomes the single
      // list and ends parsing, so "a:80;b:80" uses only a.
      if (type_ == Type::kPerScheme)
        continue;
      AddServers(entry, ProxyServer::kHttp, &single_);
      type_ = Type::kSingleList;
      return;
    }
    // Any entry with "=" makes the rules per-scheme, even when its scheme is unknown and its
    // servers are dropped; scheme names are matched case-sensitively.
    type_ = Type::kPerScheme;
    std::string scheme(base::TrimWhitespaceASCII(entry.substr(0, equals)));
    std::string_view servers = entry.substr(equals + 1);
    if (scheme == "http")
      AddServers(servers, ProxyServer::kHttp, &http_);
    else if (scheme == "https")
      AddServers(servers, ProxyServer::kHttp, &https_);
    else if (scheme == "ftp")
      AddServers(servers, ProxyServer::kHttp, &ftp_);
    else if (scheme == "socks")
      AddServers(servers, ProxyServer::kSocks4, &fallback_);
  }
}

ProxyServer ProxyRules::ServerFor(const base::Url& url) const {
  const std::vector<ProxyServer>* list = nullptr;
  if (type_ == Type::kSingleList) {
    list = &single_;
  } else if (type_ == Type::kPerScheme) {
    if (url.SchemeIs("http") && !http_.empty())
      list = &http_;
    else if (url.SchemeIs("https") && !https_.empty())
      list = &https_;
    else if (url.SchemeIs("ftp") && !ftp_.empty())
      list = &ftp_;
    else if (!fallback_.empty())
      list = &fallback_;
  }
  // No rules, or an empty chosen list, means a direct server.
  if (!list || list->empty()) {
    ProxyServer direct;
    direct.scheme = ProxyServer::kDirect;
    return direct;
  }
  return list->front();
}

}  // namespace talvo
