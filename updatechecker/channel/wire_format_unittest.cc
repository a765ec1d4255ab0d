/*
 * Checks the wire format byte for byte against fixed layouts and round-trips every message code
 * through concatenated frames. It also feeds in truncated, oversize, misaligned and falsified
 * input, showing that each is refused or read only as far as its parameters go.
 */
#include "updatechecker/channel/wire_format.h"

#include <gtest/gtest.h>

namespace talvo {
namespace {

// Each int is truncated to a char, so -1 gives byte 0xff and -2 gives 0xfe.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values)
    out.push_back(static_cast<char>(v));
  return out;
}

TEST(WireFormatTest, ProgressMessageIsTheDocumentedFiftyTwoBytes) {
  std::string bytes =
      EncodeChannelMessage({kMsgDownloadProgress, {int32_t{42}}});
  // 20 header bytes, 4 for the marker's length, 19 marker bytes plus 1 pad, 4 for the code and 4
  // for 42 make 52.
  ASSERT_EQ(bytes.size(), 52u);
  // Payload size 32 in the first field, then zero routing, type, flags and attachments.
  EXPECT_EQ(bytes.substr(0, 20), Bytes({32, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0,  0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(bytes.substr(20), Bytes({19, 0, 0, 0}) + "A message from tauc" +
                                  Bytes({0}) +
                                  Bytes({4, 0, 0, 0, 42, 0, 0, 0}));
  // Header: payload size 4, routing -2, type 65535 over two bytes, flags 2 and no attachments;
  // then the id, low byte first.
  EXPECT_EQ(EncodeHello(0x01020304),
            Bytes({4, 0, 0, 0, -2, -1, -1, -1, -1, -1, 0, 0,
                   2, 0, 0, 0, 0,  0,  0,  0,  4,  3,  2, 1}));
}

// A message carries at most four numbers after its documented parameters;
// what a peer appends beyond them is not read, and messages without figures
// take none.
TEST(WireFormatTest, TrailingNumbersAreBounded) {
  // A failure's report (three numbers and a note), then at most four.
  ChannelMessage many{
      kMsgCheckFailed,
      {int32_t{1}, int32_t{2}, int32_t{3}, std::string("/f"), int32_t{5},
       int32_t{6}, int32_t{7}, int32_t{8}, int32_t{9}}};
  std::string stream = EncodeChannelMessage(many);
  WireHeader header;
  std::string payload;
  ASSERT_EQ(TakeFrame(&stream, &header, &payload), FrameResult::kFrame);
  auto decoded = DecodeChannelMessage(payload);
  ASSERT_TRUE(decoded);
  // The report takes 1, 2, 3 and the note, then four of 5..9; the 9 stays unread in the payload.
  EXPECT_EQ(decoded->ToString(), "1(1,2,3,\"/f\",5,6,7,8)");
  // A peer that sends only a cause and its detail is read as far as it goes.
  stream = EncodeChannelMessage({kMsgCheckFailed, {int32_t{4}, int32_t{503}}});
  ASSERT_EQ(TakeFrame(&stream, &header, &payload), FrameResult::kFrame);
  decoded = DecodeChannelMessage(payload);
  ASSERT_TRUE(decoded);
  // Three numbers are asked for but only two remain; with the payload spent, the note and the
  // trailing numbers are skipped.
  EXPECT_EQ(decoded->ToString(), "1(4,503)");
  // Message 8 reads its one optional flag; what follows is not read.
  stream = EncodeChannelMessage({kMsgUpdateReady, {true, int32_t{5}}});
  ASSERT_EQ(TakeFrame(&stream, &header, &payload), FrameResult::kFrame);
  decoded = DecodeChannelMessage(payload);
  ASSERT_TRUE(decoded);
  // Message 8 takes neither figures nor a report, so the 5 after its flag is never read.
  EXPECT_EQ(decoded->ToString(), "8(true)");
  // A number cut short is a malformed message.
  stream = EncodeChannelMessage({kMsgDownloadProgress, {int32_t{1}}});
  ASSERT_EQ(TakeFrame(&stream, &header, &payload), FrameResult::kFrame);
  // After the 42, two stray bytes keep the reader from its end yet cannot make an int32, so the
  // whole message is refused.
  EXPECT_FALSE(DecodeChannelMessage(payload + "ab"));
}

TEST(WireFormatTest, EveryCodeRoundTripsThroughAFrame) {
  const ChannelMessage messages[] = {
      {kMsgNoUpdate, {std::string("manual")}},
      {kMsgCheckFailed, {}},
      {kMsgChecking, {std::string("1.2.3.4")}},
      {kMsgChecking, {std::string()}},
      {kMsgDownloadStarted, {}},
      {kMsgDownloadProgress, {int32_t{255}}},
      {kMsgDownloadError, {true, false}},
      {kMsgDownloadFinished, {}},
      {kMsgPreparationError, {true}},
      {kMsgUpdateReady, {}},
      {kMsgUpdateReady, {true}},
      {kMsgEndOfTransmission, {}},
      // The figures and causes that follow the documented parameters.
      {kMsgDownloadProgress, {int32_t{42}, int32_t{1024}, int32_t{2048}}},
      {kMsgCheckFailed, {int32_t{4}, int32_t{503}}},
      {kMsgDownloadError, {false, true, int32_t{2}, int32_t{0}}},
      {kMsgPreparationError, {false, int32_t{9}, int32_t{7}}},
  };
  std::string stream;
  for (const auto& message : messages)
    stream += EncodeChannelMessage(message);
  stream += EncodeHello(77);
  for (const auto& message : messages) {
    WireHeader header;
    std::string payload;
    // Each call takes exactly one frame off the front of the concatenated stream, in the order the
    // frames were appended.
    ASSERT_EQ(TakeFrame(&stream, &header, &payload), FrameResult::kFrame);
    EXPECT_EQ(header.routing, 0);
    EXPECT_EQ(DecodeChannelMessage(payload), message) << message.ToString();
  }
  WireHeader header;
  std::string payload;
  ASSERT_EQ(TakeFrame(&stream, &header, &payload), FrameResult::kFrame);
  EXPECT_EQ(header.routing, kHelloRouting);
  EXPECT_EQ(header.type, kHelloType);
  EXPECT_EQ(DecodeHello(payload), 77);
  // With every frame taken, the empty buffer asks for more.
  EXPECT_EQ(TakeFrame(&stream, &header, &payload), FrameResult::kNeedMore);
}

TEST(WireFormatTest, HostileFramesAndPayloads) {
  std::string valid = EncodeChannelMessage({kMsgDownloadError, {false, true}});
  WireHeader header;
  std::string payload;
  // Arriving in pieces: nothing until it is whole.
  std::string buffer = valid.substr(0, 30);
  // Thirty bytes hold the 20-byte header but only part of the 36-byte payload, so nothing is taken
  // and the buffer stays as it was for the rest to be appended.
  EXPECT_EQ(TakeFrame(&buffer, &header, &payload), FrameResult::kNeedMore);
  buffer += valid.substr(30);
  EXPECT_EQ(TakeFrame(&buffer, &header, &payload), FrameResult::kFrame);

  std::string huge =
      Bytes({0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(TakeFrame(&huge, &header, &payload), FrameResult::kTooLarge);
  std::string odd =
      Bytes({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) +
      "abc";
  EXPECT_EQ(TakeFrame(&odd, &header, &payload), FrameResult::kMalformed);

  auto decode = [](const std::string& bytes) {
    std::string buffer = bytes;
    WireHeader header;
    std::string payload;
    EXPECT_EQ(TakeFrame(&buffer, &header, &payload), FrameResult::kFrame);
    return DecodeChannelMessage(payload);
  };
  std::string wrong_marker = valid;
  // The payload starts at 20 and the marker text at 24, after its length; offset 18 is the
  // marker's last character.
  wrong_marker[24 + 18] = 'C';
  EXPECT_FALSE(decode(wrong_marker));
  EXPECT_FALSE(
      decode(EncodeChannelMessage({static_cast<ChannelMessageCode>(10), {}})));
  EXPECT_FALSE(
      decode(EncodeChannelMessage({static_cast<ChannelMessageCode>(-1), {}})));
  EXPECT_FALSE(decode(
      EncodeChannelMessage({kMsgDownloadError, {false}})));  // One missing.
  EXPECT_FALSE(decode(EncodeChannelMessage({kMsgChecking, {}})));
  std::string lying_length =
      EncodeChannelMessage({kMsgChecking, {std::string("1.0")}});
  // Header 20, marker length 4, padded marker 20 and code 4 lead to the low byte of the version's
  // length field. Its new value is far more than the 4 bytes left.
  lying_length[20 + 4 + 20 + 4] = 100;  // The version claims 100 bytes.
  EXPECT_FALSE(decode(lying_length));
  // An empty hello has no process id to read.
  EXPECT_FALSE(DecodeHello(""));
}

}  // namespace
}  // namespace talvo
