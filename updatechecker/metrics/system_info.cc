/*
 * Maps the machine name from uname to an architecture word. That word is wrapped, with a fixed
 * service pack of "0.0", in an AdditionalSystemInfo object.
 */
#include "updatechecker/metrics/system_info.h"

#include <sys/utsname.h>

namespace talvo {

std::string ArchitectureWord(std::string_view machine) {
  if (machine == "x86_64" || machine == "amd64")
    return "x86_64";
  if (machine == "i386" || machine == "i486" || machine == "i586" ||
      machine == "i686")
    return "x86";
  if (machine == "ia64")
    return "ia64";
  return std::string();
}

base::Value GetAdditionalSystemInfo() {
  struct utsname names {};
  // If uname fails, the machine is empty and Architecture becomes the empty word.
  std::string machine = uname(&names) == 0 ? names.machine : "";
  base::Value info = base::Value::object();
  // There are no service packs here: "0.0", as a system without one reports.
  info["AdditionalSystemInfo"] = {{"Architecture", ArchitectureWord(machine)},
                                  {"ServicePack", "0.0"}};
  return info;
}

}  // namespace talvo
