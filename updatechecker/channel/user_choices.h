#ifndef UPDATECHECKER_CHANNEL_USER_CHOICES_H_
#define UPDATECHECKER_CHANNEL_USER_CHOICES_H_

#include <cstdint>
#include <string>

namespace talvo {

// For whom the browser is installed: the entries of the window's "Install
// for" list, in their order.
enum class InstallFor : int32_t {
  kAllUsers = 0,
  kCurrentUser = 1,
  kStandAlone = 2
};

// The installer window's record of the user's decisions.
struct UserChoices {
  std::string language;
  InstallFor install_for = InstallFor::kAllUsers;
  bool make_default = false;
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_USER_CHOICES_H_
