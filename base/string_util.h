#ifndef BASE_STRING_UTIL_H_
#define BASE_STRING_UTIL_H_

#include <string>
#include <string_view>

namespace base {

bool IsStringASCII(std::string_view text);
// Tab, line feed, vertical tab, form feed, carriage return or blank.
bool IsAsciiWhitespace(char c);
// Only A-Z change; other bytes stay as they are.
std::string ToLowerASCII(std::string_view text);
bool StartsWithCaseInsensitiveASCII(std::string_view text, std::string_view prefix);
// |text| without ASCII whitespace at both ends, or at its end only.
std::string TrimWhitespaceASCII(std::string_view text);
std::string TrimTrailingWhitespaceASCII(std::string_view text);

}  // namespace base

#endif  // BASE_STRING_UTIL_H_
