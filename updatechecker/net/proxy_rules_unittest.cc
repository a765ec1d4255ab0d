/*
 * Table tests of ProxyRules through ProxyFor, which returns the chosen server's URL, or an empty
 * string for a direct connection. They cover single and per-scheme lists, the socks fallback,
 * default schemes and ports, skipped invalid servers, IPv6 hosts, whitespace and very long inputs.
 */
#include "updatechecker/net/proxy_rules.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// The proxy a request goes through, as the URL the client is given; empty
// for a direct connection.
std::string ProxyFor(const std::string& rules_text, const std::string& url) {
  ProxyRules rules;
  rules.ParseFromString(rules_text);
  ProxyServer server = rules.ServerFor(base::Url(url));
  // A direct server and no rules both come out as the empty string.
  return server.is_direct() ? std::string() : server.ToUrl().spec();
}

TEST(ProxyRulesTest, PicksTheServerForTheRequest) {
  // The expected results show the server text's defaults: plain hosts become http and are
  // lowercased, and a default port drops out of the URL. Socks given as a server scheme means
  // socks5, while the socks= key means socks4.
  struct Case {
    const char* rules;
    const char* url;
    const char* proxy;
  } cases[] = {
      {"proxyhost:3128", "https://au.example/", "http://proxyhost:3128/"},
      {"PROXYHOST:80", "https://au.example/", "http://proxyhost/"},
      {"http=a:80;https=b:8443;socks=c", "https://au.example/",
       "http://b:8443/"},
      {"http=a:80;https=b:8443;socks=c", "http://au.example/", "http://a/"},
      {"https=b:8443;socks=c", "http://au.example/", "socks4://c:1080"},
      {"socks5://s", "https://au.example/", "socks5://s:1080"},
      {"socks://s:9", "https://au.example/", "socks5://s:9"},
      {"https://h", "http://au.example/", "https://h/"},
      {"quic://q:4433", "http://au.example/", "quic://q:4433"},
      {"a:80;b:80", "https://au.example/", "http://a/"},
      {"a:80,b:81", "https://au.example/", "http://a/"},
      {"ftp=f:21", "https://au.example/", ""},
      {"ftp=f:21", "ftp://files.example/x", "http://f:21/"},
      {"", "https://au.example/", ""},
      {"direct://", "https://au.example/", ""},
      {"direct://,a:1", "https://au.example/", ""},
      // A plain entry after per-scheme entries is skipped.
      {"https=b:1;a:2", "https://au.example/", "http://b:1/"},
      {"https=b:1;a:2", "http://au.example/", ""},
      {"gopher=g:1;socks=c:5", "https://au.example/", "socks4://c:5"},
      // Invalid servers are dropped and the next one is used.
      {"user:pw@a:1,b:2", "https://au.example/", "http://b:2/"},
      {":3128,b:2", "https://au.example/", "http://b:2/"},
      {"a:,b:2", "https://au.example/", "http://b:2/"},
      {"a:65536,a:x,b:2", "https://au.example/", "http://b:2/"},
      {"nope://a:1,b:2", "https://au.example/", "http://b:2/"},
      {"direct://x,b:2", "https://au.example/", "http://b:2/"},
      {"[::1]:3128", "https://au.example/", "http://[::1]:3128/"},
      {"[2001:DB8::1]", "https://au.example/", "http://[2001:db8::1]/"},
      {"::1:3128,b:2", "https://au.example/", "http://b:2/"},
      {"[::1:3128,[nonsense]:1,b:2", "https://au.example/", "http://b:2/"},
      {" \ta:1\t ", "https://au.example/", "http://a:1/"},
      {";;,,;", "https://au.example/", ""},
      {"a b:1,c:1", "https://au.example/", "http://c:1/"},
  };
  for (const Case& c : cases) {
    // The rules and URL are printed with any failing case.
    EXPECT_EQ(ProxyFor(c.rules, c.url), c.proxy) << c.rules << " for " << c.url;
  }
}

TEST(ProxyRulesTest, HostileStringsStayBounded) {
  // Each of the 200000 commas yields an empty piece that is dropped before a:1 is reached.
  std::string many(200000, ',');
  many += "a:1";
  EXPECT_EQ(ProxyFor(many, "https://au.example/"), "http://a:1/");
  EXPECT_EQ(ProxyFor(std::string(100000, 'x') + ":1", "https://au.example/"),
            "http://" + std::string(100000, 'x') + ":1/");
  // This is one entry whose "=" comes first. Its empty scheme matches nothing, so the per-scheme
  // rules have no lists and the request goes direct.
  EXPECT_EQ(ProxyFor(std::string(50000, '='), "https://au.example/"), "");
}

}  // namespace
}  // namespace talvo
