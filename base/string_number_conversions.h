#ifndef BASE_STRING_NUMBER_CONVERSIONS_H_
#define BASE_STRING_NUMBER_CONVERSIONS_H_

#include <cstdint>
#include <string_view>

namespace base {

// Reads an unsigned decimal number: leading whitespace is skipped, a "-"
// gives 0, digits end at the first other character, too large a value gives
// the type's maximum. True only when the whole text was one number,
// optionally after a "+"; |value| is set either way.
bool StringToUint64(std::string_view text, uint64_t* value);
bool StringToUint32(std::string_view text, uint32_t* value);
// A network port: one to five decimal digits and nothing else, 0 to 65535.
bool StringToPort(std::string_view text, uint16_t* port);

}  // namespace base

#endif  // BASE_STRING_NUMBER_CONVERSIONS_H_
