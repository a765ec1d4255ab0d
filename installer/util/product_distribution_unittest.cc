/*
 * Checks that eight threads calling GetDistribution at once all get one object, and that
 * GetUpdateChannel reports a known, empty channel for every flag combination.
 */
#include "installer/util/product_distribution.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace talvo {
namespace {

TEST(ProductDistributionTest, ConcurrentFirstCallsShareOneObject) {
  std::vector<ProductDistribution*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = GetDistribution(); });
  for (auto& thread : threads)
    thread.join();
  for (auto* distribution : seen)
    EXPECT_EQ(distribution, seen[0]);
  EXPECT_EQ(GetDistribution(), seen[0]);
}

TEST(ProductDistributionTest, ChannelIsStableAtEveryLevel) {
  for (bool system_level : {false, true}) {
    for (bool add_modifier : {false, true}) {
      // The non-empty start shows that the output is cleared rather than left as it was.
      std::string channel = "leftover";
      EXPECT_TRUE(GetUpdateChannel(system_level, add_modifier, &channel));
      EXPECT_EQ(channel, "");
    }
  }
}

}  // namespace
}  // namespace talvo
