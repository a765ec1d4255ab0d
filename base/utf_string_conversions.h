#ifndef BASE_UTF_STRING_CONVERSIONS_H_
#define BASE_UTF_STRING_CONVERSIONS_H_

#include <string>
#include <string_view>

namespace base {

// Ill-formed input becomes U+FFFD, one for each bad unit or byte.
std::u16string UTF8ToUTF16(std::string_view utf8);
// One element per character (code point).
std::u32string UTF8ToUTF32(std::string_view utf8);
std::string UTF16ToUTF8(std::u16string_view utf16);

}  // namespace base

#endif  // BASE_UTF_STRING_CONVERSIONS_H_
