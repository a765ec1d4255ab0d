#ifndef PLATFORM_OS_OS_VERSION_H_
#define PLATFORM_OS_OS_VERSION_H_

namespace platform {

// The Windows major and minor version the program reports; false when it
// cannot be had.
bool GetWindowsVersion(int* major, int* minor);

}  // namespace platform

#endif  // PLATFORM_OS_OS_VERSION_H_
