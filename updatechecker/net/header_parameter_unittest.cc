#include "updatechecker/net/header_parameter.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(HeaderParameterTest, Extraction) {
  struct Case {
    const char* text;
    const char* header;
    const char* key;
    const char* expected;  // "<unchanged>" when the output must stay.
  } cases[] = {
      {"Proxy-Authenticate: Basic realm=\"Talvo Proxy\"\r\n",
       "proxy-authenticate", "realm", "Talvo Proxy"},
      {"PROXY-AUTHENTICATE:Digest Realm=a, nonce=\"x,y\", realm=b\r\n",
       "proxy-authenticate", "realm", "b"},
      {"Proxy-Authenticate: NTLM\r\n", "proxy-authenticate", "realm",
       "<unchanged>"},
      {"Proxy-Authenticate: \r\n", "proxy-authenticate", "realm",
       "<unchanged>"},
      {"Proxy-Authenticate: Basic realm=x", "proxy-authenticate", "realm",
       "<unchanged>"},
      {"Content-Type: text/html\r\n", "proxy-authenticate", "realm",
       "<unchanged>"},
      {"Proxy-Authenticate: Negotiate abc\r\n", "proxy-authenticate",
       kAuthSchemeKey, "Negotiate"},
      // A header block: the first line end comes before the header, so its
      // value runs to the end of the text.
      {"CONNECT 1.2.3.4:443 HTTP/1.1\r\nHost: "
       "1.2.3.4:443\r\nProxy-Authorization: Basic "
       "YWxpY2U6c2VjcmV0\r\n\r\n",
       "proxy-authorization", kAuthSchemeKey, "Basic"},
  };
  for (const auto& c : cases) {
    std::string output = "<unchanged>";
    ExtractHeaderParameter(c.text, c.header, c.key, &output);
    EXPECT_EQ(output, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace talvo
