#ifndef PLATFORM_OS_PROGRAM_LOCATION_H_
#define PLATFORM_OS_PROGRAM_LOCATION_H_

#include <filesystem>

namespace platform {

// Absolute path of the running program file; empty when unknown.
std::filesystem::path GetProgramPath();

// Where system-wide installs live; empty when unknown.
std::filesystem::path GetProgramFilesDir();

}  // namespace platform

#endif  // PLATFORM_OS_PROGRAM_LOCATION_H_
