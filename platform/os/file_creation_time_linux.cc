/*
 * Reads the birth time through statx on the descriptor; 0 when statx fails or its mask lacks
 * STATX_BTIME.
 */
#include "platform/os/file_creation_time.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

int64_t FileCreationTimeMs(int fd) {
  struct statx info {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &info) != 0 ||
      !(info.stx_mask & STATX_BTIME))
    return 0;
  return static_cast<int64_t>(info.stx_btime.tv_sec) * 1000 +
         info.stx_btime.tv_nsec / 1000000;
}

}  // namespace platform
