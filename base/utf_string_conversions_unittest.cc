#include "base/utf_string_conversions.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(UtfStringConversionsTest, RoundTripsAndReplacesWhatIsIllFormed) {
  const char* texts[] = {"",        "Talvo Zeph",   "Français (France)",
                         "русский", "中文（中国）", "emoji \xf0\x9f\x98\x80"};
  for (const char* text : texts)
    EXPECT_EQ(UTF16ToUTF8(UTF8ToUTF16(text)), text);
  EXPECT_EQ(UTF8ToUTF16("\xf0\x9f\x98\x80"), std::u16string(u"\xd83d\xde00"));
  EXPECT_EQ(UTF8ToUTF16("a\xff"
                        "b\xc0\xaf"),
            std::u16string(u"a\xfffd"
                           u"b\xfffd\xfffd"));
  EXPECT_EQ(UTF16ToUTF8(std::u16string(1, char16_t(0xd800)) + u"x"),
            "\xef\xbf\xbdx");
  EXPECT_EQ(UTF8ToUTF32("\xc3\x84"
                        "a\xf0\x9f\x98\x80\xff"),
            std::u32string(U"\u00c4a\U0001f600\ufffd"));
}

}  // namespace
}  // namespace base
