#include "base/json.h"

namespace base {

std::optional<Value> ParseJson(std::string_view text) {
  // The parser takes a NUL byte for the end of the text and would accept
  // whatever follows it unread; JSON never holds a raw NUL.
  if (text.find('\0') != std::string_view::npos)
    return std::nullopt;
  // The parser itself does not recurse; what is too deep is skipped, never
  // built, and the whole text refused.
  bool too_deep = false;
  Value value = Value::parse(
      text.begin(), text.end(),
      [&too_deep](int depth, Value::parse_event_t event, Value&) {
        if ((event == Value::parse_event_t::object_start ||
             event == Value::parse_event_t::array_start) &&
            depth >= kMaxJsonDepth) {
          too_deep = true;
          return false;
        }
        return !too_deep;
      },
      /*allow_exceptions=*/false);
  if (too_deep || value.is_discarded())
    return std::nullopt;
  return value;
}

std::string WriteJson(const Value& value) {
  return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

}  // namespace base
