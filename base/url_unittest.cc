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
      {"https://update.example.com:443/path?q=1",
       "https://update.example.com/path?q=1"},
      {"http://example.com:80", "http://example.com/"},
      {"http://example.com:8080/a/../b", "http://example.com:8080/b"},
      {"http://b\xc3\xbc\x63her.example/", "http://xn--bcher-kva.example/"},
      {"http://[::1]:8443/x", "http://[::1]:8443/x"},
      {"http://[2001:DB8::1]/", "http://[2001:db8::1]/"},
      {"https://user:pw@host/", "https://user:pw@host/"},
      {"file:///tmp/package.exe", "file:///tmp/package.exe"},
      {"http://127.0.0.1:3128", "http://127.0.0.1:3128/"},
      {"socks5://S:1080", "socks5://s:1080"},
      {"socks4://[::1]:1080", "socks4://[::1]:1080"},
      {"socks5://s:1080/", "socks5://s:1080/"},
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

// Hosts that would name another origin once the URL is written out again:
// IDNA maps a character onto a delimiter, a percent-encoded or raw byte
// turns into a number or a control character.
TEST(UrlTest, HostsThatChangeMeaningWhenWrittenAreRefused) {
  for (const char* text : {
           "https://a\xef\xbc\x8f"
           "b/",            // fullwidth solidus
           "ws:/\xc2\xb3",  // superscript three
           "https://evil.example\xef\xbc\x9a"
           "444/",  // fullwidth colon
           "https://a\xef\xbc\x9f"
           "b/",  // fullwidth question mark
           "https://a\xef\xbc\xa0"
           "b/",  // fullwidth commercial at
           "https://%38/",
           "https://a%7f/",
           "https://a%2fb/",
           "https://a%00b/",
       }) {
    Url url(text);
    EXPECT_FALSE(url.is_valid()) << text << " gave host " << url.host();
    EXPECT_EQ(url.spec(), text);
  }
}

TEST(UrlTest, CanonicalTextParsesBackToItself) {
  for (const char* text : {
           "https://update.example.com/",
           "HTTP://Example.COM:8080/a/./b/../c?q=%41#f",
           "http://b\xc3\xbc\x63her.example/x",
           "https://\xe4\xbe\x8b\xe5\xad\x90.\xe6\xb5\x8b\xe8\xaf\x95/",
           "http://[2001:DB8::1]:81/",
           "https://user:p%40ss@host.example/",
           "http://0x7f.1/",
           "http://127.0.0.1:3128",
           "file:///tmp/package.exe",
           "https://host.example/a%20b",
           "https://xn--bcher-kva.example/",
           "ftp://mirror.example/pub/",
           "http://a.example./",
       }) {
    Url url(text);
    ASSERT_TRUE(url.is_valid()) << text;
    Url again(url.spec());
    ASSERT_TRUE(again.is_valid()) << url.spec();
    EXPECT_EQ(again.spec(), url.spec());
    EXPECT_EQ(again.scheme(), url.scheme());
    EXPECT_EQ(again.host(), url.host());
    EXPECT_EQ(again.port(), url.port());
  }
  EXPECT_EQ(Url("http://0x7f.1/").host(), "127.0.0.1");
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

TEST(UrlTest, ForLogLeavesOutCredentialsAndTokens) {
  const struct {
    const char* url;
    const char* logged;
  } kCases[] = {
      {"https://user:secret@Host.example:8443/dir/f.exe?token=abc#x",
       "https://host.example:8443/dir/f.exe?..."},
      {"https://host.example/f.exe", "https://host.example/f.exe"},
      {"http://host.example", "http://host.example/"},
      {"https://h.example/#frag", "https://h.example/?..."},
      {"not a url", "(an invalid URL)"},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(Url(c.url).ForLog(), c.logged) << c.url;
}

}  // namespace
}  // namespace base
