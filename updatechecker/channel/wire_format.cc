/*
 * Turns channel messages and the hello into length-prefixed little-endian frames and back.
 * Encoders build a payload of 4-byte items with AppendU32 and AppendString, then Frame puts the
 * 20-byte header in front. A reader feeds received bytes to TakeFrame, which takes one whole frame
 * at a time off its buffer. It then passes each payload to DecodeChannelMessage or DecodeHello,
 * chosen by the header's routing and type. Both decoders walk the payload with PayloadReader.
 */
#include "updatechecker/channel/wire_format.h"

#include <cstring>

namespace talvo {
namespace {

// Written into the hello header's flags field; nothing here reads it back.
constexpr uint32_t kHelloPriority = 2;

void AppendU32(std::string* out, uint32_t value) {
  // Low byte first: 0x01020304 goes out as 04 03 02 01.
  for (int shift = 0; shift < 32; shift += 8)
    out->push_back(static_cast<char>((value >> shift) & 0xff));
}

uint32_t ReadU32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  // Walks from the highest byte down so the first byte ends up lowest, mirroring AppendU32; the
  // caller must make sure four bytes exist at |at|.
  for (int i = 3; i >= 0; --i)
    value = (value << 8) |
            static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

void AppendString(std::string* out, const std::string& text) {
  AppendU32(out, static_cast<uint32_t>(text.size()));
  out->append(text);
  // Pads to a 4-byte boundary: a 19-byte text takes 4 + 19 + 1 = 24 bytes, while a 4-byte text
  // takes no padding.
  out->append((4 - text.size() % 4) % 4, '\0');
}

std::string Frame(int32_t routing,
                  uint32_t type,
                  uint32_t flags,
                  const std::string& payload) {
  std::string out;
  AppendU32(&out, static_cast<uint32_t>(payload.size()));
  AppendU32(&out, static_cast<uint32_t>(routing));
  AppendU32(&out, type);
  AppendU32(&out, flags);
  // Frame writes an attachment count of zero, and TakeFrame refuses any frame whose count differs.
  AppendU32(&out, 0);
  return out + payload;
}

// Reads the payload's items in order; every read fails once one has.
class PayloadReader {
 public:
  explicit PayloadReader(const std::string& payload) : payload_(payload) {}
  bool ReadInt(int32_t* value) {
    if (at_ + 4 > payload_.size())
      return false;
    *value = static_cast<int32_t>(ReadU32(payload_, at_));
    at_ += 4;
    return true;
  }
  bool ReadBool(bool* value) {
    int32_t raw = 0;
    if (!ReadInt(&raw))
      return false;
    *value = raw != 0;
    return true;
  }
  bool ReadString(std::string* value) {
    int32_t length = 0;
    // Checks the claimed length against the bytes left before substr, so a length larger than the
    // payload fails instead of reading past it.
    if (!ReadInt(&length) || length < 0 ||
        static_cast<size_t>(length) > payload_.size() - at_)
      return false;
    *value = payload_.substr(at_, static_cast<size_t>(length));
    at_ += static_cast<size_t>(length);
    at_ += (4 - static_cast<size_t>(length) % 4) % 4;
    // The text may fit while its padding runs past the payload's end; that read counts as failed.
    return at_ <= payload_.size();
  }
  bool AtEnd() const { return at_ >= payload_.size(); }

 private:
  const std::string& payload_;
  size_t at_ = 0;
};

}  // namespace

const char kMessageMarker[] = "A message from tauc";
constexpr int kMaxTrailingNumbers = 4;
// A failure report's cause, detail and extra, before its note.
constexpr int kReportNumbers = 3;

std::string EncodeChannelMessage(const ChannelMessage& message) {
  std::string payload;
  AppendString(&payload, kMessageMarker);
  // The code goes in as one 32-bit item right after the marker; the parameters follow in order,
  // and each bool takes its own 4-byte item as 0 or 1.
  AppendU32(&payload,
            static_cast<uint32_t>(static_cast<int32_t>(message.code)));
  for (const ChannelMessage::Param& param : message.params) {
    if (const bool* flag = std::get_if<bool>(&param))
      AppendU32(&payload, *flag ? 1 : 0);
    else if (const int32_t* value = std::get_if<int32_t>(&param))
      AppendU32(&payload, static_cast<uint32_t>(*value));
    else
      AppendString(&payload, std::get<std::string>(param));
  }
  // Program messages carry routing, type and flags of zero; a hello carries kHelloRouting and
  // kHelloType instead.
  return Frame(0, 0, 0, payload);
}

std::string EncodeHello(int32_t process_id) {
  std::string payload;
  AppendU32(&payload, static_cast<uint32_t>(process_id));
  return Frame(kHelloRouting, kHelloType, kHelloPriority, payload);
}

FrameResult TakeFrame(std::string* buffer,
                      WireHeader* header,
                      std::string* payload) {
  if (buffer->size() < kWireHeaderSize)
    return FrameResult::kNeedMore;
  header->payload_size = ReadU32(*buffer, 0);
  header->routing = static_cast<int32_t>(ReadU32(*buffer, 4));
  header->type = ReadU32(*buffer, 8);
  header->flags = ReadU32(*buffer, 12);
  header->attachments = ReadU32(*buffer, 16);
  // Widened to 64 bits so a payload size near 2^32 cannot wrap the sum. It is checked before
  // alignment, so an oversize frame is reported as kTooLarge even when it is also misaligned.
  if (kWireHeaderSize + uint64_t{header->payload_size} > kMaxWireMessageSize)
    return FrameResult::kTooLarge;
  if (header->payload_size % 4 != 0 || header->attachments != 0)
    return FrameResult::kMalformed;
  // The header fields are filled in by now, but the buffer is untouched until a whole frame is
  // there, so later bytes can be appended and the call repeated.
  if (buffer->size() < kWireHeaderSize + header->payload_size)
    return FrameResult::kNeedMore;
  *payload = buffer->substr(kWireHeaderSize, header->payload_size);
  buffer->erase(0, kWireHeaderSize + header->payload_size);
  return FrameResult::kFrame;
}

std::optional<ChannelMessage> DecodeChannelMessage(const std::string& payload) {
  PayloadReader reader(payload);
  std::string marker;
  ChannelMessage message;
  int32_t code = 0;
  if (!reader.ReadString(&marker) || marker != kMessageMarker ||
      !reader.ReadInt(&code) || code < 0 ||
      code > static_cast<int32_t>(kMsgLast)) {
    return std::nullopt;
  }
  message.code = static_cast<ChannelMessageCode>(code);
  auto read_string = [&] {
    std::string text;
    if (!reader.ReadString(&text))
      return false;
    message.params.push_back(text);
    return true;
  };
  auto read_bool = [&] {
    bool flag = false;
    if (!reader.ReadBool(&flag))
      return false;
    message.params.push_back(flag);
    return true;
  };
  bool ok = true;
  switch (message.code) {
    case kMsgNoUpdate:
    case kMsgChecking:
      ok = read_string();
      break;
    case kMsgDownloadProgress: {
      int32_t percent = 0;
      ok = reader.ReadInt(&percent);
      message.params.push_back(percent);
      break;
    }
    case kMsgDownloadError:
      ok = read_bool() && read_bool();
      break;
    case kMsgPreparationError:
      ok = read_bool();
      break;
    case kMsgUpdateReady:
      // A newer checker adds whether the package was only downloaded.
      if (!reader.AtEnd())
        ok = read_bool();
      break;
    case kMsgCheckFailed:
    case kMsgDownloadStarted:
    case kMsgDownloadFinished:
    case kMsgEndOfTransmission:
      break;
  }
  if (!ok)
    return std::nullopt;
  // What a message adds after its documented parameters: the download's
  // figures; a failure's report (three numbers and a text) and the wait
  // until the next attempt. Read only as far as they go.
  bool takes_figures = message.code == kMsgDownloadProgress;
  bool takes_report = message.code == kMsgCheckFailed ||
                      message.code == kMsgDownloadError ||
                      message.code == kMsgPreparationError;
  auto read_numbers = [&](int count) {
    // Stops quietly at the payload's end, so a sender with fewer numbers is read as far as it
    // goes; only a number cut short fails.
    for (int i = 0; i < count && !reader.AtEnd(); ++i) {
      int32_t number = 0;
      if (!reader.ReadInt(&number))
        return false;
      // Built in place: GCC 12 at -O3 warns of a moved-from variant here.
      message.params.emplace_back(std::in_place_type<int32_t>, number);
    }
    return true;
  };
  if (takes_figures)
    ok = read_numbers(kMaxTrailingNumbers);
  if (takes_report) {
    // Reads the report's three numbers, then the note only if bytes remain, then at most four
    // more. Anything after that is left unread, and nothing requires the payload to end there.
    ok = read_numbers(kReportNumbers) && (reader.AtEnd() || read_string()) &&
         read_numbers(kMaxTrailingNumbers);
  }
  if (!ok)
    return std::nullopt;
  return message;
}

std::optional<int32_t> DecodeHello(const std::string& payload) {
  PayloadReader reader(payload);
  int32_t process_id = 0;
  // Only the first int32 is read; extra bytes are ignored and an empty payload fails.
  if (!reader.ReadInt(&process_id))
    return std::nullopt;
  return process_id;
}

}  // namespace talvo
