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

// Parses |text|; no value when it is not JSON. Never throws.
std::optional<Value> ParseJson(std::string_view text);
// Compact text of |value|; invalid UTF-8 in strings is replaced, not thrown.
std::string WriteJson(const Value& value);

}  // namespace base

#endif  // BASE_JSON_H_
