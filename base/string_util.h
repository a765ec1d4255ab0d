#ifndef BASE_STRING_UTIL_H_
#define BASE_STRING_UTIL_H_

#include <string>
#include <string_view>
#include <vector>

namespace base {

bool IsStringASCII(std::string_view text);
// Tab, line feed, vertical tab, form feed, carriage return or blank.
bool IsAsciiWhitespace(char c);
// Only A-Z change; other bytes stay as they are.
std::string ToLowerASCII(std::string_view text);
bool StartsWithCaseInsensitiveASCII(std::string_view text,
                                    std::string_view prefix);
// |text| without ASCII whitespace at both ends, or at its end only.
std::string TrimWhitespaceASCII(std::string_view text);
std::string TrimTrailingWhitespaceASCII(std::string_view text);
// Overwrites the bytes of a secret, then empties it.
void WipeString(std::string* secret);

// |text| without any of |chars| at both ends.
std::string_view TrimString(std::string_view text, std::string_view chars);
// The pieces of |text| between any of the |separators|, empty ones kept.
std::vector<std::string_view> SplitStringPieces(std::string_view text,
                                                std::string_view separators);

// |text| as it may be shown or logged: C0 and C1 controls and DEL removed
// (tab, line feed and carriage return become a blank, so words stay apart
// and a log line stays one line), the bidirectional embedding, override,
// isolate and mark characters removed, and bytes that are not UTF-8 dropped.
std::string RemoveUnsafeDisplayCharacters(std::string_view text);

// |text| as one line of a log: every byte of what RemoveUnsafeDisplayCharacters
// removes, and of the line and paragraph separators, written as "\xNN", so
// a log read in a terminal shows what came in and nothing can forge a line.
std::string EscapeUnsafeLogCharacters(std::string_view text);

// |text| with what XML 1.0 cannot carry dropped: bytes that are not UTF-8,
// controls other than tab, line feed and carriage return, surrogates,
// U+FFFE and U+FFFF. |dropped|, when given, counts what went.
std::string KeepXmlCharacters(std::string_view text, size_t* dropped = nullptr);

}  // namespace base

#endif  // BASE_STRING_UTIL_H_
