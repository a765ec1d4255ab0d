/*
 * Reads typed parameters out of a ChannelMessage, appends a FailureReport's four fields to a
 * message, and renders a message as text. The readers check both the index and the type held
 * there, so a missing or mistyped parameter gives false or the fallback rather than an exception.
 */
#include "updatechecker/channel/channel_message.h"

#include <algorithm>

#include "updatechecker/channel/failure_cause.h"

namespace talvo {

bool ChannelMessage::GetBool(size_t index, bool* value) const {
  if (index >= params.size())
    return false;
  const bool* flag = std::get_if<bool>(&params[index]);
  if (!flag)
    return false;
  *value = *flag;
  return true;
}

ChannelMessage FailureReport::AddedTo(
    const ChannelMessage& message,
    std::initializer_list<int32_t> after) const {
  // Sized once: growing a vector of variants trips a false warning of
  // GCC 12 at -O3.
  ChannelMessage added{
      message.code, std::vector<ChannelMessage::Param>(message.params.size() +
                                                       kParams + after.size())};
  std::copy(message.params.begin(), message.params.end(), added.params.begin());
  size_t at = message.params.size();
  // For example, a message with two flags and |after| {7} becomes flags, cause, detail, extra,
  // note, 7: size 2 + 4 + 1 = 7, with the report starting at index 2, where From reads it back.
  added.params[at++] = static_cast<int32_t>(cause);
  added.params[at++] = detail;
  added.params[at++] = extra;
  added.params[at++] = note;
  for (int32_t number : after)
    added.params[at++] = number;
  return added;
}

int32_t ChannelMessage::GetInt(size_t index, int32_t otherwise) const {
  if (index >= params.size())
    return otherwise;
  const int32_t* number = std::get_if<int32_t>(&params[index]);
  return number ? *number : otherwise;
}

std::string ChannelMessage::ToString() const {
  std::string text = std::to_string(static_cast<int32_t>(code));
  if (params.empty())
    return text;
  text += "(";
  for (size_t i = 0; i < params.size(); ++i) {
    if (i)
      text += ",";
    const Param& param = params[i];
    if (auto* flag = std::get_if<bool>(&param)) {
      text += *flag ? "true" : "false";
    } else if (auto* number = std::get_if<int32_t>(&param)) {
      text += std::to_string(*number);
    } else {
      // Neither bool nor int32_t leaves only std::string; it is printed between quotes, so an
      // empty one shows as "".
      text += "\"" + std::get<std::string>(param) + "\"";
    }
  }
  return text + ")";
}

}  // namespace talvo
