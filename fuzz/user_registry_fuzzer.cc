// The registry hive file, which any program of the user's can write.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzz_temp_dir.h"
#include "platform/os/user_registry.h"

namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path& dir = FuzzTempDir();
  std::filesystem::path hive = dir / "HKEY_CURRENT_USER";
  std::string input(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(hive, std::ios::binary | std::ios::trunc);
    out << input;
  }
  auto registry = platform::CreateUserRegistryAt(hive);
  const std::string key = "Software\\Talvo Software\\Zeph";
  std::string bytes;
  registry->QueryValue(key, "install_time", &bytes);
  registry->OpenKey(key, platform::UserRegistry::Access::kReadWrite);

  const std::string written(
      "4\0\xff"
      "done",
      7);
  bool created = registry->CreateKey(key).ok();
  bool set =
      created && registry->SetStringValue(key, "install_time", written).ok();
  if (!set) {
    // A hive that cannot be read is never replaced: the user's other values
    // would be lost with it.
    if (ReadAll(hive) != input)
      abort();
  } else {
    if (!registry->QueryValue(key, "INSTALL_TIME", &bytes).ok() ||
        bytes != written)
      abort();
    if (!registry->DeleteValue(key, "install_time").ok())
      abort();
  }
  return 0;
}
