/*
 * Finds the running program through the /proc link of the current process and names a fixed
 * directory for system-wide installs.
 */
#include "platform/os/program_location.h"

#include <system_error>

namespace platform {

std::filesystem::path GetProgramPath() {
  std::error_code error;
  std::filesystem::path path =
      std::filesystem::read_symlink("/proc/self/exe", error);
  if (error)
    return std::filesystem::path();
  return path;
}

std::filesystem::path GetProgramFilesDir() {
  return std::filesystem::path("/opt");
}

}  // namespace platform
