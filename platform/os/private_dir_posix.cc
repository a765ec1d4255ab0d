#include "platform/os/private_dir.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/os/file_system.h"

namespace platform {

bool IsPrivateDirectory(const std::filesystem::path& dir) {
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0)
    return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

std::filesystem::path GetPrivateRuntimeDir() {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime && IsPrivateDirectory(runtime))
    return std::filesystem::path(runtime);

  std::filesystem::path dir =
      GetTempDir() / ("talvo-" + std::to_string(geteuid()));
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return {};
  // Someone else may have made it first: use it only if it is ours alone.
  if (!IsPrivateDirectory(dir))
    return {};
  return dir;
}

}  // namespace platform
