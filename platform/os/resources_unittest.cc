/*
 * Looks up resources built into the program by type, numeric id and language, and checks that a
 * string block exists for each listed language and not for an unlisted one.
 */
#include "platform/os/resources.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(ResourcesTest, CompiledInResourcesAreFoundByTypeIdAndLanguage) {
  auto list = FindResource(ResourceType::kText, 134, 0);
  ASSERT_TRUE(list);
  // The list holds one entry per line, separated by CR LF with no trailing separator.
  EXPECT_EQ(*list, "de\r\nen-GB\r\nen\r\nfr\r\npl\r\nru\r\nzh-CN");
  auto logo = FindResource(ResourceType::kPng, 140, 0);
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_TRUE(FindResource(ResourceType::kPng, 141, 0));
  EXPECT_TRUE(FindResource(ResourceType::kText, 142, 0));
  EXPECT_TRUE(FindResource(ResourceType::kIcon, 1, 0));

  // String blocks exist per language; another language is not a fallback.
  for (uint16_t language : {1031, 1033, 1036, 1045, 1049, 2052, 2057})
    EXPECT_TRUE(
        FindResource(ResourceType::kStringTable, 37000 / 16 + 1, language))
        << language;
  // With integer division, 37000 / 16 + 1 is 2312 + 1 = 2313; language 1040 has no block with that
  // number, and the lookup finds nothing.
  EXPECT_FALSE(FindResource(ResourceType::kStringTable, 37000 / 16 + 1, 1040));
  // Language 0 yields the same block as 1033.
  EXPECT_EQ(FindResource(ResourceType::kStringTable, 37000 / 16 + 1, 0),
            FindResource(ResourceType::kStringTable, 37000 / 16 + 1, 1033));
  EXPECT_FALSE(FindResource(ResourceType::kPng, 999, 0));
}

}  // namespace
}  // namespace platform
