#ifndef PLATFORM_OS_PRIVATE_DIR_H_
#define PLATFORM_OS_PRIVATE_DIR_H_

#include <filesystem>

namespace platform {

// A directory only the current user can enter, for lock files and sockets:
// $XDG_RUNTIME_DIR when it is ours, else "talvo-UID" in the temporary
// directory, created with mode 0700 and checked for owner and mode. Empty
// when no safe directory can be had.
std::filesystem::path GetPrivateRuntimeDir();

// True when |dir| is a real directory (not a link) owned by the current
// user that nobody else can enter.
bool IsPrivateDirectory(const std::filesystem::path& dir);

}  // namespace platform

#endif  // PLATFORM_OS_PRIVATE_DIR_H_
