#ifndef BASE_BASE64_H_
#define BASE_BASE64_H_

#include <string>
#include <string_view>

namespace base {

// The standard Base64 alphabet with "=" padding, no line breaks.
std::string Base64Encode(std::string_view bytes);

}  // namespace base

#endif  // BASE_BASE64_H_
