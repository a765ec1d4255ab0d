#ifndef PLATFORM_OS_HARDWARE_INFO_H_
#define PLATFORM_OS_HARDWARE_INFO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The hardware descriptions that identify a computer, in the order they
// are read.
enum class HardwareProperty {
  kProductUuid,
  kProductVendor,
  kProductName,
  kBoardSerial,
  kBoardVendor,
  kBoardProduct,
  kProcessorId,
  kProcessorFamily,
  kProcessorArchitecture,
};

// One value of a property: a number or a text.
struct HardwareValue {
  bool is_integer = false;
  int32_t integer = 0;
  std::string text;
};

class HardwareReader {
 public:
  virtual ~HardwareReader() = default;
  // One value per device (a value per processor); false when the property
  // cannot be asked for at all. A description that cannot be read is an
  // empty text.
  virtual bool Read(HardwareProperty property,
                    std::vector<HardwareValue>* values) = 0;
  // The root file system's identifier; none when it cannot be read.
  virtual std::optional<int32_t> RootVolumeId() = 0;
  // The system's machine identifier; empty when it cannot be read.
  virtual std::string MachineGuid() = 0;
};

// DMI descriptions, CPUID, the root file system and /etc/machine-id.
std::unique_ptr<HardwareReader> CreateHardwareReader();

}  // namespace platform

#endif  // PLATFORM_OS_HARDWARE_INFO_H_
