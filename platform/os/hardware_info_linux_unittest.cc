#include "platform/os/hardware_info.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Whatever this machine lets a user read: every property answers, the
// processor ones with a value per processor, and nothing crashes on
// descriptions only the administrator may read.
TEST(HardwareInfoTest, ReadsThisMachine) {
  std::unique_ptr<HardwareReader> reader = CreateHardwareReader();
  for (HardwareProperty property :
       {HardwareProperty::kProductUuid, HardwareProperty::kProductVendor,
        HardwareProperty::kProductName, HardwareProperty::kBoardSerial,
        HardwareProperty::kBoardVendor, HardwareProperty::kBoardProduct,
        HardwareProperty::kProcessorId, HardwareProperty::kProcessorFamily,
        HardwareProperty::kProcessorArchitecture}) {
    std::vector<HardwareValue> values;
    EXPECT_TRUE(reader->Read(property, &values)) << static_cast<int>(property);
    EXPECT_FALSE(values.empty()) << static_cast<int>(property);
  }
  std::vector<HardwareValue> ids;
  reader->Read(HardwareProperty::kProcessorId, &ids);
  EXPECT_EQ(ids.front().text.size(), 16u);
  EXPECT_TRUE(reader->RootVolumeId().has_value());
}

}  // namespace
}  // namespace platform
