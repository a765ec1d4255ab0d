/*
 * Parses unsigned decimal text for both widths through one helper that saturates at the given
 * maximum, plus a stricter port parser.
 */
#include "base/string_number_conversions.h"

#include <limits>

#include "base/string_util.h"

namespace base {
namespace {

bool StringToUnsigned(std::string_view text, uint64_t max, uint64_t* value) {
  size_t i = 0;
  bool whole = true;
  // Whitespace is skipped but marks the text as not whole, so " 7" yields 7 and false.
  while (i < text.size() && IsAsciiWhitespace(text[i])) {
    whole = false;
    ++i;
  }
  if (i < text.size() && text[i] == '-') {
    *value = 0;
    return false;
  }
  if (i < text.size() && text[i] == '+')
    ++i;
  size_t first_digit = i;
  uint64_t number = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    uint64_t digit = static_cast<uint64_t>(text[i] - '0');
    // This equals number * 10 + digit > max without overflowing. With the 32-bit maximum,
    // 429496729 followed by 6 gives 429496729 > 429496728, so the number saturates.
    if (overflow || number > (max - digit) / 10) {
      overflow = true;
      number = max;
      continue;
    }
    number = number * 10 + digit;
  }
  if (i == first_digit) {
    *value = 0;
    return false;
  }
  *value = number;
  return whole && !overflow && i == text.size();
}

}  // namespace

bool StringToUint64(std::string_view text, uint64_t* value) {
  return StringToUnsigned(text, std::numeric_limits<uint64_t>::max(), value);
}

bool StringToUint32(std::string_view text, uint32_t* value) {
  uint64_t wide = 0;
  bool ok = StringToUnsigned(text, std::numeric_limits<uint32_t>::max(), &wide);
  *value = static_cast<uint32_t>(wide);
  return ok;
}

bool StringToPort(std::string_view text, uint16_t* port) {
  // At most five digits caps value at 99999, so the sum cannot overflow before the range check.
  if (text.empty() || text.size() > 5)
    return false;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value > 65535)
    return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace base
