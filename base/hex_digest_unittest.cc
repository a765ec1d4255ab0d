/*
 * Checks the hex digests against fixed expected values and that piecewise SHA-256 matches the
 * one-shot result. This includes data read from a file, a peek in the middle and the hasher's
 * state after finishing.
 */
#include "base/hex_digest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/test/scoped_temp_dir.h"

namespace base {
namespace {

TEST(HexDigestTest, KnownVectors) {
  EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Sha256Hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HexDigestTest, StreamingSha256MatchesOneShotAcrossPieceSizes) {
  std::string data;
  for (int i = 0; i < 100000; ++i)
    data.push_back(static_cast<char>(i * 31));
  // Piece sizes 1 and 7 cross the 64-byte block boundaries unevenly, and 100000 feeds everything
  // at once.
  for (size_t piece : {1u, 7u, 4096u, 100000u}) {
    Sha256Hasher hasher;
    for (size_t offset = 0; offset < data.size(); offset += piece) {
      size_t size = std::min(piece, data.size() - offset);
      ASSERT_TRUE(hasher.Update(data.data() + offset, size));
    }
    EXPECT_EQ(hasher.FinishHex(), Sha256Hex(data)) << piece;
  }
}

TEST(HexDigestTest, FileDigestMatchesOneShotAfterEarlierPieces) {
  base::ScopedTempDir dir;
  std::string data;
  // 600000 bytes exceed one 256 KiB piece (262144 bytes), so the file arrives in three pieces
  // after the "head" bytes.
  for (int i = 0; i < 600000; ++i)
    data.push_back(static_cast<char>(i * 13));
  std::ofstream(dir.path() / "f", std::ios::binary) << data;
  Sha256Hasher hasher;
  ASSERT_TRUE(hasher.Update("head", 4));
  ASSERT_TRUE(hasher.UpdateFromFile(dir.path() / "f"));
  EXPECT_EQ(hasher.FinishHex(), Sha256Hex("head" + data));
  Sha256Hasher missing;
  EXPECT_FALSE(missing.UpdateFromFile(dir.path() / "missing"));
  EXPECT_FALSE(Sha256Hasher().UpdateFromFile(dir.path()));  // A directory.
}

TEST(HexDigestTest, APeekLeavesTheHasherGoing) {
  Sha256Hasher hasher;
  ASSERT_TRUE(hasher.Update("part one", 8));
  EXPECT_EQ(hasher.PeekHex(), Sha256Hex("part one"));
  ASSERT_TRUE(hasher.Update(", part two", 10));
  EXPECT_EQ(hasher.FinishHex(), Sha256Hex("part one, part two"));
}

TEST(HexDigestTest, FinishedHasherRefusesMoreData) {
  Sha256Hasher hasher;
  EXPECT_EQ(hasher.FinishHex(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Once FinishHex has run, Update fails and both reads give empty text.
  EXPECT_FALSE(hasher.Update("x", 1));
  EXPECT_EQ(hasher.FinishHex(), "");
  EXPECT_EQ(hasher.PeekHex(), "");
}

}  // namespace
}  // namespace base
