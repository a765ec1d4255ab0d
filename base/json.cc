#include "base/json.h"

namespace base {

std::optional<Value> ParseJson(std::string_view text) {
  Value value = Value::parse(text.begin(), text.end(), nullptr,
                             /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::string WriteJson(const Value& value) {
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace base
