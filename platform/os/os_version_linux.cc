#include "platform/os/os_version.h"

namespace platform {

bool GetWindowsVersion(int* major, int* minor) {
  // The program is written for Windows 10; that is what it reports here.
  *major = 10;
  *minor = 0;
  return true;
}

}  // namespace platform
