/*
 * Checks each text through both widths at once, so the table shows where 32 and 64 bits part:
 * 4294967296 fits only the wider type.
 */
#include "base/string_number_conversions.h"

#include <gtest/gtest.h>

namespace base {
namespace {

TEST(StringNumberConversionsTest, Unsigned) {
  struct Case {
    const char* text;
    bool ok32;
    uint32_t value32;
    bool ok64;
    uint64_t value64;
  } cases[] = {
      {"0", true, 0, true, 0},
      {"+7", true, 7, true, 7},
      {" 7", false, 7, false, 7},
      {"7 ", false, 7, false, 7},
      {"12a", false, 12, false, 12},
      {"-5", false, 0, false, 0},
      {"", false, 0, false, 0},
      {"+", false, 0, false, 0},
      {"abc", false, 0, false, 0},
      {"4294967295", true, 4294967295u, true, 4294967295u},
      {"4294967296", false, 4294967295u, true, 4294967296u},
      {"18446744073709551615", false, 4294967295u, true, 18446744073709551615u},
      {"18446744073709551616", false, 4294967295u, false,
       18446744073709551615u},
  };
  for (const auto& c : cases) {
    // Starting at 99 shows that the value is written even when parsing fails: 0 when there are no
    // digits, and the maximum on overflow.
    uint32_t value32 = 99;
    uint64_t value64 = 99;
    EXPECT_EQ(StringToUint32(c.text, &value32), c.ok32) << c.text;
    EXPECT_EQ(value32, c.value32) << c.text;
    EXPECT_EQ(StringToUint64(c.text, &value64), c.ok64) << c.text;
    EXPECT_EQ(value64, c.value64) << c.text;
  }
}

}  // namespace
}  // namespace base
