#ifndef UPDATECHECKER_CHANNEL_WIRE_FORMAT_H_
#define UPDATECHECKER_CHANNEL_WIRE_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "updatechecker/channel/channel_message.h"

namespace talvo {

// The channel's bytes: each message is a 20-byte header (payload size,
// routing id, type, flags, attachments; little-endian) and a payload of
// 4-byte aligned items.
struct WireHeader {
  uint32_t payload_size = 0;
  int32_t routing = 0;
  uint32_t type = 0;
  uint32_t flags = 0;
  uint32_t attachments = 0;
};

constexpr size_t kWireHeaderSize = 20;
// A reader refuses anything larger.
constexpr uint64_t kMaxWireMessageSize = 128u * 1024 * 1024;
constexpr int32_t kHelloRouting = -2;
constexpr uint32_t kHelloType = 65535;
extern const char kMessageMarker[];  // "A message from tauc"

// A program message: the marker, the code, then the parameters.
std::string EncodeChannelMessage(const ChannelMessage& message);
// The hello: one int32, the sending process id.
std::string EncodeHello(int32_t process_id);

enum class FrameResult { kNeedMore, kFrame, kTooLarge, kMalformed };
// Takes the first whole message off the front of |buffer|.
FrameResult TakeFrame(std::string* buffer,
                      WireHeader* header,
                      std::string* payload);

// A program message with the parameters its code calls for; none when the
// marker differs, the code is not 0-9 or a parameter is missing.
std::optional<ChannelMessage> DecodeChannelMessage(const std::string& payload);
// The process id of a hello payload.
std::optional<int32_t> DecodeHello(const std::string& payload);

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_WIRE_FORMAT_H_
