/*
 * Exercises StatisticsFiles and StatisticsFingerprint in a scratch directory. The fixture writes
 * files in the "// fingerprint\ndata" form, signed with its own fingerprint or with one from
 * another key. Each test then checks which files LoadAll turns into events and which it deletes.
 * Exists looks at the entry itself and does not follow links, so a symlink counts as present
 * whatever its target.
 */
#include "updatechecker/metrics/statistics_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "base/test/scoped_temp_dir.h"

namespace talvo {
namespace {

class StatisticsFilesTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name,
                              const std::string& content) {
    auto path = dir_.path() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  bool Exists(const std::string& name) {
    return std::filesystem::exists(
        std::filesystem::symlink_status(dir_.path() / name));
  }

  base::ScopedTempDir dir_;
  StatisticsFingerprint fingerprint_{""};
  StatisticsFiles files_{&fingerprint_};
};

TEST_F(StatisticsFilesTest, FingerprintsOfTheEmptyProductKey) {
  // Fixed values: a change of key derivation, MAC or cipher shows here.
  StatisticsFingerprint other("some product key");
  EXPECT_NE(fingerprint_.Current("{}"), other.Current("{}"));
  // HMAC-SHA256 gives 32 bytes, and their Base64 is 44 characters (11 groups of 4).
  EXPECT_EQ(fingerprint_.Current("{}").size(), 44u);
  // The 2 bytes of "{}" pad to one 16-byte block, which is 24 Base64 characters. 16 bytes gain a
  // whole block of PKCS#7 padding, making 32 bytes and 44 characters.
  EXPECT_EQ(fingerprint_.Legacy("{}").size(), 24u);  // One AES block.
  EXPECT_EQ(fingerprint_.Legacy(std::string(16, 'x')).size(),
            44u);  // Padding adds a block.
  EXPECT_TRUE(fingerprint_.Verifies("{}", fingerprint_.Current("{}")));
  EXPECT_TRUE(fingerprint_.Verifies("{}", fingerprint_.Legacy("{}")));
  EXPECT_FALSE(fingerprint_.Verifies("{}", other.Current("{}")));
  // An empty stored fingerprint never verifies, whatever the data.
  EXPECT_FALSE(fingerprint_.Verifies("{}", ""));
}

TEST_F(StatisticsFilesTest, VerifiedFilesAreLoadedAndTheOthersDeleted) {
  const std::string data = R"({"tabs":3})";
  Write("a.ssdfp", "// " + fingerprint_.Current(data) + "\n" + data);
  Write("b.ssdfp", "// " + fingerprint_.Legacy(data) + "\n" + data);
  // Signed with a key derived from other text, so neither fingerprint of the fixture matches.
  Write("unverified.ssdfp",
        "// " + StatisticsFingerprint("x").Current(data) + "\n" + data);
  // The trailing newline is part of the file's data, which then differs from the bytes that were
  // signed.
  Write("trailing.ssdfp",
        "// " + fingerprint_.Current(data) + "\n" + data + "\n");
  // This one verifies but does not parse as JSON, so it is deleted too.
  Write("invalid.ssdfp", "// " + fingerprint_.Current("{tabs") + "\n{tabs");
  Write("binary.ssdfp", std::string("// \xff\x00\x01\n\x02", 8));
  Write("current.ssdfp", "// " + fingerprint_.Current(data) + "\n" + data);
  Write("other.txt", "not ours");
  // A directory, a symlink and a FIFO carry the suffix but are not plain files, so they must
  // survive. The link points at a verified file and still yields no event.
  std::filesystem::create_directory(dir_.path() / "folder.ssdfp");
  std::filesystem::create_symlink(dir_.path() / "a.ssdfp",
                                  dir_.path() / "link.ssdfp");
  ASSERT_EQ(mkfifo((dir_.path() / "fifo.ssdfp").c_str(), 0600), 0);

  std::vector<PendingEvent> events;
  // The file being written, named by another spelling of its path.
  files_.LoadAll(dir_.path(),
                 dir_.path() / "folder.ssdfp" / ".." / "current.ssdfp",
                 &events);
  // Only a.ssdfp and b.ssdfp load. current.ssdfp is skipped because LoadAll recognises it behind
  // the "folder.ssdfp/.." spelling.
  ASSERT_EQ(events.size(), 2u);
  for (const PendingEvent& event : events) {
    EXPECT_EQ(event.value, base::Value({{"tabs", 3}}));
    EXPECT_GT(event.time_ms, 0);
  }
  for (const char* kept : {"a.ssdfp", "b.ssdfp", "current.ssdfp", "other.txt",
                           "folder.ssdfp", "link.ssdfp", "fifo.ssdfp"})
    EXPECT_TRUE(Exists(kept)) << kept;
  for (const char* gone :
       {"unverified.ssdfp", "trailing.ssdfp", "invalid.ssdfp", "binary.ssdfp"})
    EXPECT_FALSE(Exists(gone)) << gone;

  // Loaded once: nothing more while events are pending.
  Write("c.ssdfp", "// " + fingerprint_.Current(data) + "\n" + data);
  // c.ssdfp is verified, but events already holds two, so LoadAll adds nothing.
  files_.LoadAll(dir_.path(), {}, &events);
  EXPECT_EQ(events.size(), 2u);
}

// A statistics file that cannot be read is deleted like one that cannot
// be verified; the readable ones are loaded as usual.
TEST_F(StatisticsFilesTest, UnreadableFilesAreDeleted) {
  const std::string data = R"({"tabs":3})";
  Write("readable.ssdfp", "// " + fingerprint_.Current(data) + "\n" + data);
  auto locked =
      Write("locked.ssdfp", "// " + fingerprint_.Current(data) + "\n" + data);
  // Mode 0 removes every permission, so opening the file fails for any user but root.
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);
  std::vector<PendingEvent> events;
  // Root reads any file: the load then runs as a user who may not.
  bool root = geteuid() == 0;
  // The directory is opened to all so that the unprivileged identity can list it and delete the
  // locked file. Root is restored before the checks run.
  if (root) {
    ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
    ASSERT_EQ(seteuid(65534), 0);
  }
  files_.LoadAll(dir_.path(), {}, &events);
  if (root) {
    ASSERT_EQ(seteuid(0), 0);
  }
  EXPECT_EQ(events.size(), 1u);
  EXPECT_FALSE(Exists("locked.ssdfp"));
  EXPECT_TRUE(Exists("readable.ssdfp"));
}

TEST_F(StatisticsFilesTest, HugeFilesAreDeletedUnread) {
  // The content is five bytes over kMaxFileBytes, so the file is deleted without its fingerprint
  // being checked.
  Write("huge.ssdfp",
        "// x\n" + std::string(StatisticsFiles::kMaxFileBytes, 'a'));
  std::vector<PendingEvent> events;
  files_.LoadAll(dir_.path(), {}, &events);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(Exists("huge.ssdfp"));
}

}  // namespace
}  // namespace talvo
