#ifndef UPDATECHECKER_CHANNEL_USER_CHOICES_H_
#define UPDATECHECKER_CHANNEL_USER_CHOICES_H_

#include <cstdint>
#include <string>

namespace talvo {

// The installer window's record of the user's decisions.
struct UserChoices {
  std::string language;
  int32_t install_for = 0;  // 0: all users of the computer.
  bool make_default = false;
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_USER_CHOICES_H_
