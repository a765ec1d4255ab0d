/*
 * Reads identifying hardware values on Linux: DMI texts from sysfs, CPUID leaf 1 values repeated
 * once per physical package, the root file system's id and the machine id file. ReadDescription
 * bounds and filters each text, and ProcessorCount counts distinct package ids in /proc/cpuinfo.
 */
#include "platform/os/hardware_info.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string_view>

#include "base/string_util.h"

namespace platform {
namespace {

constexpr size_t kMaxDescriptionBytes = 4096;

// A small text file of the kernel's; empty when it cannot be read.
std::string ReadDescription(const char* path) {
  // O_NONBLOCK keeps the open from stalling, O_NOFOLLOW refuses a link; one read of at most 4096
  // bytes is taken, so longer files are cut.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0)
    return std::string();
  char buffer[kMaxDescriptionBytes];
  ssize_t got = read(fd, buffer, sizeof(buffer));
  close(fd);
  if (got <= 0)
    return std::string();
  return base::RemoveUnsafeDisplayCharacters(base::TrimWhitespaceASCII(
      std::string_view(buffer, static_cast<size_t>(got))));
}

// Processors are counted by their packages; a machine has at least one.
size_t ProcessorCount() {
  FILE* cpuinfo = fopen("/proc/cpuinfo", "re");
  if (!cpuinfo)
    return 1;
  std::set<std::string> packages;
  char line[512];
  while (fgets(line, sizeof(line), cpuinfo)) {
    std::string_view text(line);
    // A line such as "physical id : 0" adds the text after ':', so two packages count 2 however
    // many cores list them; none counts 1.
    if (text.rfind("physical id", 0) == 0)
      packages.insert(std::string(text.substr(text.find(':') + 1)));
  }
  fclose(cpuinfo);
  return packages.empty() ? 1 : packages.size();
}

class LinuxHardwareReader : public HardwareReader {
 public:
  bool Read(HardwareProperty property,
            std::vector<HardwareValue>* values) override {
    values->clear();
    const char* path = nullptr;
    switch (property) {
      case HardwareProperty::kProductUuid:
        path = "/sys/class/dmi/id/product_uuid";
        break;
      case HardwareProperty::kProductVendor:
        path = "/sys/class/dmi/id/sys_vendor";
        break;
      case HardwareProperty::kProductName:
        path = "/sys/class/dmi/id/product_name";
        break;
      case HardwareProperty::kBoardSerial:
        path = "/sys/class/dmi/id/board_serial";
        break;
      case HardwareProperty::kBoardVendor:
        path = "/sys/class/dmi/id/board_vendor";
        break;
      case HardwareProperty::kBoardProduct:
        path = "/sys/class/dmi/id/board_name";
        break;
      // Processor properties have no file and go on to CPUID.
      default:
        break;
    }
    if (path) {
      HardwareValue value;
      value.text = ReadDescription(path);
      values->push_back(value);
      return true;
    }
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
      return false;
    HardwareValue value;
    if (property == HardwareProperty::kProcessorId) {
      char id[17];
      // Sixteen hex digits and the terminator fill the 17-byte buffer, edx first.
      snprintf(id, sizeof(id), "%08X%08X", edx, eax);
      value.text = id;
    } else if (property == HardwareProperty::kProcessorFamily) {
      // Family is bits 8 to 11 of eax; only when it is 0xf are bits 20 to 27 added, so 0xf with
      // 0x8 gives 23.
      unsigned family = (eax >> 8) & 0xf;
      if (family == 0xf)
        family += (eax >> 20) & 0xff;
      value.is_integer = true;
      value.integer = static_cast<int32_t>(family);
    } else {
      value.is_integer = true;
      value.integer = sizeof(void*) == 8 ? 9 : 0;  // x64, x86
    }
    // Every package gets the same value, read on the current processor.
    values->assign(ProcessorCount(), value);
    return true;
  }

  std::optional<int32_t> RootVolumeId() override {
    struct statvfs info {};
    if (statvfs("/", &info) != 0)
      return std::nullopt;
    // Low 32 bits of the file-system id, taken as signed, so large ids become negative.
    return static_cast<int32_t>(
        static_cast<uint32_t>(info.f_fsid & 0xffffffffu));
  }

  std::string MachineGuid() override {
    return ReadDescription("/etc/machine-id");
  }
};

}  // namespace

std::unique_ptr<HardwareReader> CreateHardwareReader() {
  return std::make_unique<LinuxHardwareReader>();
}

}  // namespace platform
