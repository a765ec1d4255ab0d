#ifndef UPDATECHECKER_PROTOCOL_INSTALLER_SETTING_H_
#define UPDATECHECKER_PROTOCOL_INSTALLER_SETTING_H_

#include <string>

namespace talvo {

// One installer setting of the server's answer.
struct InstallerSetting {
  std::string type;
  std::string key;
  std::string value;
  std::string data_type;

  bool operator==(const InstallerSetting& other) const = default;
};

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_INSTALLER_SETTING_H_
