#ifndef BASE_JSON_H_
#define BASE_JSON_H_

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace base {

// JSON values; objects keep their members sorted by name, so written text is
// stable.
using Value = nlohmann::json;

// Our files are flat; a value nested deeper than this is not one of ours,
// and keeping it would make writing it back recurse without end.
constexpr int kMaxJsonDepth = 16;

// Parses |text|; no value when it is not JSON or nests arrays and objects
// deeper than kMaxJsonDepth. Never throws.
std::optional<Value> ParseJson(std::string_view text);
// Compact text of |value|; invalid UTF-8 in strings is replaced, not thrown.
std::string WriteJson(const Value& value);

}  // namespace base

#endif  // BASE_JSON_H_
