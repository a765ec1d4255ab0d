#ifndef PLATFORM_OS_RESOURCES_H_
#define PLATFORM_OS_RESOURCES_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class ResourceType {
  kStringTable = 6,
  kIcon = 14,
  kText = 256,
  kPng = 257
};

// The bytes of the program's resource of |type| and |id| in |language| (a
// Windows language id). Language 0 asks for the neutral resource, else the
// English (United States) one, else any. None when there is no such
// resource in that language.
std::optional<std::string_view> FindResource(ResourceType type,
                                             int id,
                                             uint16_t language);

}  // namespace platform

#endif  // PLATFORM_OS_RESOURCES_H_
