#ifndef INSTALLER_UTIL_INSTALL_LOCATION_H_
#define INSTALLER_UTIL_INSTALL_LOCATION_H_

#include <filesystem>

namespace talvo {

// The environment variable caching the Program Files directory for this
// process and the processes it starts.
extern const char kProbedProgramFilesEnvVar[];

// True when |program_path| does not lie under the Program Files directory.
bool IsPerUserInstall(const std::filesystem::path& program_path);

}  // namespace talvo

#endif  // INSTALLER_UTIL_INSTALL_LOCATION_H_
