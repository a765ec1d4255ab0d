#include "base/string_util.h"

namespace base {

bool IsStringASCII(std::string_view text) {
  for (unsigned char c : text) {
    if (c > 0x7f) return false;
  }
  return true;
}

bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string ToLowerASCII(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool StartsWithCaseInsensitiveASCII(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         ToLowerASCII(text.substr(0, prefix.size())) == ToLowerASCII(prefix);
}

std::string TrimWhitespaceASCII(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && IsAsciiWhitespace(text[begin])) ++begin;
  return TrimTrailingWhitespaceASCII(text.substr(begin));
}

std::string TrimTrailingWhitespaceASCII(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsAsciiWhitespace(text[end - 1])) --end;
  return std::string(text.substr(0, end));
}

}  // namespace base
