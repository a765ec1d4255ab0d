#include "updatechecker/channel/channel_end.h"

namespace talvo {

void ChannelEnd::PostMessage(int32_t code) {
  PostChannelMessage(ChannelMessage{code, {}});
}

void ChannelEnd::PostMessage(int32_t code, const std::string& text) {
  PostChannelMessage(ChannelMessage{code, {text}});
}

void ChannelEnd::PostMessage(int32_t code, int32_t value) {
  PostChannelMessage(ChannelMessage{code, {value}});
}

void ChannelEnd::PostMessage(int32_t code, bool flag) {
  PostChannelMessage(ChannelMessage{code, {flag}});
}

void ChannelEnd::PostMessage(int32_t code, bool first, bool second) {
  PostChannelMessage(ChannelMessage{code, {first, second}});
}

}  // namespace talvo
