#include "base/url.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(UrlTest, CanonicalisesValidUrls) {
  struct Case {
    const char* text;
    const char* spec;
  } cases[] = {
      {"HTTPS://Update.Example.COM", "https://update.example.com/"},
      {"https://update.example.com:443/path?q=1", "https://update.example.com/path?q=1"},
      {"http://example.com:80", "http://example.com/"},
      {"http://example.com:8080/a/../b", "http://example.com:8080/b"},
      {"http://b\xc3\xbc\x63her.example/", "http://xn--bcher-kva.example/"},
      {"http://[::1]:8443/x", "http://[::1]:8443/x"},
      {"http://[2001:DB8::1]/", "http://[2001:db8::1]/"},
      {"https://user:pw@host/", "https://user:pw@host/"},
      {"file:///tmp/package.exe", "file:///tmp/package.exe"},
      {"http://127.0.0.1:3128", "http://127.0.0.1:3128/"},
  };
  for (const auto& c : cases) {
    Url url(c.text);
    EXPECT_TRUE(url.is_valid()) << c.text;
    EXPECT_EQ(url.spec(), c.spec) << c.text;
  }
}

TEST(UrlTest, InvalidTextsKeepTheirText) {
  for (const char* text : {"", "not a url", "updates.example.com", "http://",
                           "https://exa mple.com/", "http://[::1/"}) {
    Url url(text);
    EXPECT_FALSE(url.is_valid()) << text;
    EXPECT_EQ(url.spec(), text);
  }
}

TEST(UrlTest, Parts) {
  Url url("https://Host.example:8443/dir/file?x=1#frag");
  EXPECT_EQ(url.scheme(), "https");
  EXPECT_EQ(url.host(), "host.example");
  EXPECT_EQ(url.port(), "8443");
  EXPECT_EQ(url.path(), "/dir/file");
  EXPECT_EQ(url.query(), "x=1");
  EXPECT_EQ(url.fragment(), "frag");
  EXPECT_TRUE(url.SchemeIsHTTPOrHTTPS());
  EXPECT_FALSE(Url("file:///x").SchemeIsHTTPOrHTTPS());
}

}  // namespace
}  // namespace base
