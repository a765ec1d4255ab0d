/*
 * Tests Sha256 against OpenSSL's one-shot digest: known vectors, every way of cutting the input,
 * two streams updated together, copies, and spent digests. Each test runs twice, once with the SHA
 * instructions and once with OpenSSL's digest, and SetUp switches the setting before any digest is
 * made.
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/hex_digest.h"
#include "base/sha256_blocks.h"

namespace base {
namespace {

// Gives deterministic bytes that differ with the seed, so two streams of equal length still hash
// differently.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
  return bytes;
}

std::string OneShot(const std::vector<uint8_t>& bytes) {
  return Sha256Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                    bytes.size()));
}

// Every case runs with the processor's SHA instructions (where it has them)
// and with OpenSSL's digest, against OpenSSL's one-shot digest.
class Sha256Test : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // Skips the run because the block functions may be called only where the instructions exist.
    if (GetParam() && !HasSha256Instructions())
      GTEST_SKIP() << "This processor has no SHA instructions";
    Sha256::UseShaInstructionsForTesting(GetParam());
  }
  // Puts the setting back to true for the tests that follow.
  void TearDown() override { Sha256::UseShaInstructionsForTesting(true); }
};

TEST_P(Sha256Test, KnownVectors) {
  struct Case {
    std::string input;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the last block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const Case& c : cases) {
    Sha256 sha;
    ASSERT_TRUE(sha.Update(c.input.data(), c.input.size()));
    EXPECT_EQ(HexEncodeLower(sha.Finish()), c.digest) << c.input;
  }
}

TEST_P(Sha256Test, AnySplitGivesTheOneShotDigest) {
  // 55 bytes leave room for the padding byte and the 8-byte length in the last block (55 + 9 =
  // 64), while 63 does not; 119 and 120 straddle the same edge one block on, and 100003 ends
  // mid-block.
  for (size_t size : {55u, 63u, 64u, 65u, 119u, 120u, 128u, 100003u}) {
    std::vector<uint8_t> bytes = Pattern(size, static_cast<uint32_t>(size));
    // Pieces of 1 and 7 keep the partial block busy, 65 crosses block edges at shifting offsets,
    // and 200000 hands over everything in one call.
    for (size_t piece : {1u, 7u, 64u, 65u, 4096u, 200000u}) {
      Sha256 sha;
      for (size_t at = 0; at < size; at += piece)
        ASSERT_TRUE(sha.Update(bytes.data() + at, std::min(piece, size - at)));
      EXPECT_EQ(HexEncodeLower(sha.Finish()), OneShot(bytes))
          << size << "/" << piece;
    }
  }
}

// The two streams differ in length, in how far each is into a block and in
// how they are cut, as a file's checksum and its Authenticode hash do.
TEST_P(Sha256Test, TwoStreamsSideBySideGiveTheirOwnDigests) {
  struct Case {
    size_t first_size, second_size, first_piece, second_piece;
  } cases[] = {
      {0, 0, 1, 1},         {64, 64, 64, 64},
      {1000, 988, 100, 99}, {70000, 3, 4096, 1},
      {3, 70000, 1, 4096},  {262144, 262132, 65536, 65533},
      {129, 130, 129, 130}, {100000, 100000, 7, 4093},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> first = Pattern(c.first_size, 1);
    std::vector<uint8_t> second = Pattern(c.second_size, 2);
    Sha256 first_sha, second_sha;
    size_t a = 0, b = 0;
    // When one stream runs out its take is zero, so UpdateBoth must cope with an empty side; the
    // {0, 0} case never enters the loop and checks two empty digests.
    while (a < first.size() || b < second.size()) {
      size_t take_a = std::min(c.first_piece, first.size() - a);
      size_t take_b = std::min(c.second_piece, second.size() - b);
      ASSERT_TRUE(Sha256::UpdateBoth(first_sha, first.data() + a, take_a,
                                     second_sha, second.data() + b, take_b));
      a += take_a;
      b += take_b;
    }
    EXPECT_EQ(HexEncodeLower(first_sha.Finish()), OneShot(first))
        << c.first_size;
    EXPECT_EQ(HexEncodeLower(second_sha.Finish()), OneShot(second))
        << c.second_size;
  }
}

TEST_P(Sha256Test, ACopyGoesOnAloneAndAFinishedDigestIsSpent) {
  std::vector<uint8_t> bytes = Pattern(300, 3);
  Sha256 sha;
  ASSERT_TRUE(sha.Update(bytes.data(), 100));
  // Copied 36 bytes past the last whole block (100 - 64), so the copy needs the partial block as
  // well as the state.
  Sha256 copy(sha);
  EXPECT_EQ(HexEncodeLower(copy.Finish()),
            OneShot(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100)));
  ASSERT_TRUE(sha.Update(bytes.data() + 100, 200));
  EXPECT_EQ(HexEncodeLower(sha.Finish()), OneShot(bytes));
  // Once a digest is finished, Update fails and Finish gives no digest, which the test expects
  // HexEncodeLower to show as an empty string; a copy of a spent digest is spent too.
  EXPECT_FALSE(sha.Update(bytes.data(), 1));
  EXPECT_EQ(HexEncodeLower(sha.Finish()), "");
  EXPECT_EQ(HexEncodeLower(Sha256(sha).Finish()), "");
}

INSTANTIATE_TEST_SUITE_P(Engines,
                         Sha256Test,
                         testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "ShaInstructions" : "OpenSsl";
                         });

}  // namespace
}  // namespace base
