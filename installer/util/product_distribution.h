#ifndef INSTALLER_UTIL_PRODUCT_DISTRIBUTION_H_
#define INSTALLER_UTIL_PRODUCT_DISTRIBUTION_H_

#include <string>

namespace talvo {

// What the product knows about itself at build time. The browser always
// ships on the stable channel, whose channel text is empty.
class ProductDistribution {
 public:
  ProductDistribution() = default;

  // The update channel and whether the product knows it.
  bool GetChannel(std::string* channel) const;
};

// The process's distribution, created on the first call and never replaced.
ProductDistribution* GetDistribution();

// The update channel for an install at system or user level. True when the
// channel is known.
bool GetUpdateChannel(bool system_level,
                      bool add_modifier,
                      std::string* channel);

}  // namespace talvo

#endif  // INSTALLER_UTIL_PRODUCT_DISTRIBUTION_H_
