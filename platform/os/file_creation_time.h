#ifndef PLATFORM_OS_FILE_CREATION_TIME_H_
#define PLATFORM_OS_FILE_CREATION_TIME_H_

#include <cstdint>

namespace platform {

// When the open file |fd| was created, in milliseconds since 1970 (UTC); 0
// when the file system does not keep it.
int64_t FileCreationTimeMs(int fd);

}  // namespace platform

#endif  // PLATFORM_OS_FILE_CREATION_TIME_H_
