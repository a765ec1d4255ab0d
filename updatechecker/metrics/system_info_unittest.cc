/*
 * Checks ArchitectureWord on a table of machine names, where unknown and empty names give the
 * empty word. It then checks the shape of GetAdditionalSystemInfo. Architecture is only checked to
 * be a string because its value depends on the machine running the test.
 */
#include "updatechecker/metrics/system_info.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

TEST(SystemInfoTest, DescribesTheSystem) {
  struct Case {
    const char* machine;
    const char* word;
  } cases[] = {{"x86_64", "x86_64"},
               {"i686", "x86"},
               {"ia64", "ia64"},
               {"aarch64", ""},
               {"", ""}};
  for (const Case& c : cases)
    EXPECT_EQ(ArchitectureWord(c.machine), c.word) << c.machine;

  base::Value info = GetAdditionalSystemInfo();
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info["AdditionalSystemInfo"]["ServicePack"], "0.0");
  EXPECT_TRUE(info["AdditionalSystemInfo"]["Architecture"].is_string());
}

}  // namespace
}  // namespace talvo
