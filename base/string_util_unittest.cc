#include "base/string_util.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(StringUtilTest, AsciiHelpers) {
  EXPECT_TRUE(IsStringASCII("plain text"));
  EXPECT_FALSE(IsStringASCII("j\xc3\xbcrgen"));
  EXPECT_EQ(ToLowerASCII("RaNGe: \xc3\x9c"), "range: \xc3\x9c");
  EXPECT_TRUE(StartsWithCaseInsensitiveASCII("rAnGe:bytes=0-", "Range"));
  EXPECT_FALSE(StartsWithCaseInsensitiveASCII("X-Range:1", "Range"));
  EXPECT_FALSE(StartsWithCaseInsensitiveASCII("Ran", "Range"));
  EXPECT_EQ(TrimWhitespaceASCII(" \t\r\n\v\f value \r\n"), "value");
  EXPECT_EQ(TrimWhitespaceASCII(" \t "), "");
  EXPECT_EQ(TrimTrailingWhitespaceASCII("  header\r\n"), "  header");
}

}  // namespace
}  // namespace base
