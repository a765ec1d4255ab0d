/*
 * Checks the ASCII helpers and the three sanitizers by passing fixed byte strings and comparing
 * exact results. The display cleaner turns CR and LF into spaces and drops other controls, the
 * bidirectional marks and broken UTF-8. The log escaper writes those bytes as \xNN text, so a log
 * line stays one line. The XML filter drops what XML cannot carry and reports how many characters
 * it dropped.
 */
#include "base/string_util.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(StringUtilTest, AsciiHelpers) {
  EXPECT_TRUE(IsStringASCII("plain text"));
  EXPECT_FALSE(IsStringASCII("j\xc3\xbcrgen"));
  // Only A-Z change; the multi-byte character after the colon passes through byte for byte.
  EXPECT_EQ(ToLowerASCII("RaNGe: \xc3\x9c"), "range: \xc3\x9c");
  EXPECT_TRUE(StartsWithCaseInsensitiveASCII("rAnGe:bytes=0-", "Range"));
  // The prefix must sit at offset 0; finding it later in the string does not count.
  EXPECT_FALSE(StartsWithCaseInsensitiveASCII("X-Range:1", "Range"));
  // An input shorter than the prefix is simply false.
  EXPECT_FALSE(StartsWithCaseInsensitiveASCII("Ran", "Range"));
  // \v and \f count as whitespace alongside space, tab, CR and LF, on both ends.
  EXPECT_EQ(TrimWhitespaceASCII(" \t\r\n\v\f value \r\n"), "value");
  EXPECT_EQ(TrimWhitespaceASCII(" \t "), "");
  // Only the end is trimmed, so the two leading spaces remain.
  EXPECT_EQ(TrimTrailingWhitespaceASCII("  header\r\n"), "  header");
}

TEST(StringUtilTest, UnsafeDisplayCharactersGo) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Talvo Zeph 1.2", "Talvo Zeph 1.2"},
      {"1.0\rTalvo Zeph has been installed.\n",
       "1.0 Talvo Zeph has been installed. "},
      {"a\x01\x1b[2Jb\x7f", "a[2Jb"},
      {"x\xc2\x85y\xc2\x9bz", "xyz"},      // C1 NEL and CSI
      {"exe.\xe2\x80\xaetxt", "exe.txt"},  // RIGHT-TO-LEFT OVERRIDE
      {"\xe2\x81\xa6"
       "a\xe2\x81\xa9\xe2\x80\x8f",
       "a"},  // isolates and RLM
      {"caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe4\xb8\xad \xf0\x9f\x98\x80"},
      {"bad\xff\xc0\xaf"
       "end\xed\xa0\x80",
       "badend"},  // stray, overlong, surrogate
  };
  // Printing c.in names the failing case, since several cases share similar output.
  for (const Case& c : cases)
    EXPECT_EQ(RemoveUnsafeDisplayCharacters(c.in), c.out) << c.in;
}

// Whatever a server sends, a log line stays one line and shows no control
// as itself.
TEST(StringUtilTest, UnsafeLogCharactersAreEscaped) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"GET / HTTP/1.1", "GET / HTTP/1.1"},
      {"a\rforged\nline", "a\\x0dforged\\x0aline"},
      {"\x1b[2J\t\x7f", "\\x1b[2J\\x09\\x7f"},
      {"x\xc2\x9by", "x\\xc2\\x9by"},                     // C1 CSI
      {"exe.\xe2\x80\xaetxt", "exe.\\xe2\\x80\\xaetxt"},  // RLO
      {"\xe2\x81\xa6"
       "a\xe2\x80\xa8",
       "\\xe2\\x81\\xa6"
       "a\\xe2\\x80\\xa8"},  // isolate, LS
      {"caf\xc3\xa9 \xe4\xb8\xad", "caf\xc3\xa9 \xe4\xb8\xad"},
      {"bad\xff"
       "end",
       "bad\\xff"
       "end"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(EscapeUnsafeLogCharacters(c.in), c.out) << c.in;
  // The length is given explicitly because a literal read as a C string would end at the NUL; the
  // NUL must be escaped like any other control.
  EXPECT_EQ(EscapeUnsafeLogCharacters(std::string("a\0b", 3)), "a\\x00b");
}

TEST(StringUtilTest, KeepXmlCharactersDropsWhatXmlCannotCarry) {
  size_t dropped = 0;
  // The markup characters and the tab, newline and é stay as they are; only \x01 goes, so the
  // count is 1.
  EXPECT_EQ(KeepXmlCharacters("Pro\x01 <&> \t\n\xc3\xa9", &dropped),
            "Pro <&> \t\n\xc3\xa9");
  EXPECT_EQ(dropped, 1u);
  // Two drops: the three-byte sequence and the stray 0xff. The trailing C1 pair stays.
  EXPECT_EQ(KeepXmlCharacters("a\xef\xbf\xbe\xff"
                              "b\xc2\x85",
                              &dropped),
            "ab\xc2\x85");
  EXPECT_EQ(dropped, 2u);
  EXPECT_EQ(KeepXmlCharacters("", &dropped), "");
  // The count is set on every call, not added to, so an empty input reports 0 after the earlier 2.
  EXPECT_EQ(dropped, 0u);
}

}  // namespace
}  // namespace base
