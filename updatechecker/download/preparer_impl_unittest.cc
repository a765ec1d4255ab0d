/*
 * Runs PreparerImpl against a local HTTPS test server and a temporary download directory, checking
 * the file it leaves, the Range header of each request, and the calls and failures the recording
 * delegate saw. The fixture starts the server, points SSL_CERT_FILE at the test CA, and
 * initializes the preparer from a command line naming the temporary directory. Tests seed files
 * before calling Download to stand for what an earlier run left: parts to resume, complete
 * packages, and packages in the ready folder. One test mounts a tiny tmpfs to make a write fail
 * midway.
 */
#include "updatechecker/download/preparer_impl.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <utility>

#include "base/command_line.h"
#include "base/file_util.h"
#include "base/hex_digest.h"
#include "base/logging.h"
#include "base/test/file_text.h"
#include "base/test/log_capture.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "updatechecker/download/test/recording_preparer_delegate.h"
#include "updatechecker/net/network_impl.h"
#include "updatechecker/net/test/test_servers.h"

namespace talvo {
namespace {

using base::FileText;

// The bytes the test server's /bytes, /norange and /always206 paths send.
std::string Pattern(size_t size) {
  // Byte i is i modulo 251, so Pattern(1000).substr(0, 400) is exactly the first 400 bytes a full
  // transfer would write, which lets a seeded part be resumed and then compared against
  // Pattern(size).
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class PreparerDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    // The test server's certificate chains to a test CA; pointing SSL_CERT_FILE at it lets the
    // network code accept the HTTPS connection, and holding it in a member keeps the variable set
    // for the whole test.
    trust_ = std::make_unique<base::ScopedEnv>(
        "SSL_CERT_FILE", TestCertificates::Get()->ca_cert.c_str());
    // InitFromCommandLine reads the download directory from the --downloaddir switch, so the
    // command line must be built before it runs; ResetForTesting clears the previous test's
    // switches first.
    std::string dir = "--downloaddir=" + dir_.path().string();
    const char* argv[] = {"prog", dir.c_str()};
    base::CommandLine::ResetForTesting();
    base::CommandLine::Init(2, argv);
    preparer_.InitFromCommandLine();
  }
  // Undoes the global state the tests change: the command line, and the log verbosity the resume
  // test raises.
  void TearDown() override {
    base::CommandLine::ResetForTesting();
    logging::ResetLoggingForTesting();
  }

  // Builds a mirror for a test-server path; with no checksum given it uses the SHA-256 hex of
  // Pattern(size), the bytes /bytes/<size> sends, so the download verifies. Passing a checksum
  // tests a mismatch or avoids building a huge pattern.
  MirrorDescription Mirror(const std::string& path,
                           uint32_t size,
                           const std::string& name,
                           std::string checksum = "") {
    MirrorDescription mirror;
    mirror.url = base::Url(server_.Url(path));
    mirror.size = size;
    mirror.file_name = name;
    mirror.checksum =
        checksum.empty() ? base::Sha256Hex(Pattern(size)) : checksum;
    return mirror;
  }
  PackageDescription Package(MirrorDescription primary,
                             MirrorDescription fallback = MirrorDescription()) {
    PackageDescription package;
    package.name = "Talvo Zeph";
    package.version = "1.2.3";
    package.primary = std::move(primary);
    package.fallback = std::move(fallback);
    return package;
  }
  // The Range header of each request, "-" without one.
  std::vector<std::string> Ranges() {
    std::vector<std::string> ranges;
    // Requests are listed in the order the server received them, so the result holds one Range per
    // attempt, in order.
    for (const auto& request : server_.Requests()) {
      std::string range = "-";
      // Each header is a name/value pair; a later Range header would overwrite an earlier one.
      for (const auto& header : request["headers"])
        if (header[0] == "Range")
          range = header[1];
      ranges.push_back(range);
    }
    return ranges;
  }

  TestHttpServer server_;
  std::unique_ptr<base::ScopedEnv> trust_;
  base::ScopedTempDir dir_;
  NetworkImpl network_;
  RecordingPreparerDelegate delegate_;
  // Declared after network_ and delegate_ because it keeps pointers to them: members are built in
  // declaration order and destroyed in reverse, so the preparer never outlives them.
  PreparerImpl preparer_{&network_, &delegate_};
};

// A fresh 300000-byte download: one request without Range, a file named <version>_<name> in the
// download directory, progress reported more than once and ending at 100, and exactly one
// started/finished pair.
TEST_F(PreparerDownloadTest, FreshDownloadIsVerifiedWhileItArrives) {
  // The checksum in upper case matches all the same.
  std::string upper = base::Sha256Hex(Pattern(300000));
  for (char& c : upper)
    c = static_cast<char>(toupper(c));
  std::filesystem::path path;
  EXPECT_EQ(preparer_.Download(
                Package(Mirror("/bytes/300000", 300000, "pkg.exe", upper)),
                &path, false),
            Preparer::kDownloaded);
  EXPECT_EQ(path, dir_.path() / "1.2.3_pkg.exe");
  EXPECT_EQ(FileText(path), Pattern(300000));
  EXPECT_EQ(delegate_.events,
            (std::vector<std::string>{"started", "finished"}));
  EXPECT_GT(delegate_.progress_calls, 1);
  EXPECT_EQ(delegate_.last_progress, 100);
  EXPECT_EQ(Ranges(), std::vector<std::string>{"-"});
}

// A 400-byte part that matches the package's first 400 bytes is resumed: the only request asks for
// bytes=400-1000 and the finished file equals the whole pattern.
TEST_F(PreparerDownloadTest, PartialFileIsResumedWithARange) {
  std::ofstream(dir_.path() / "1.2.3_pkg.exe", std::ios::binary)
      << Pattern(1000).substr(0, 400);
  // Verbosity 3 lets the message reporting the part's size be captured.
  logging::SetVlogVerbosity(3);
  base::LogCapture capture;
  std::filesystem::path path;
  EXPECT_EQ(preparer_.Download(Package(Mirror("/bytes/1000", 1000, "pkg.exe")),
                               &path, false),
            Preparer::kDownloaded);
  EXPECT_EQ(FileText(path), Pattern(1000));
  EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=400-1000"});
  EXPECT_EQ(capture.Count(
                "[AU] The partial package is already there: 400 out of 1000"),
            1u);
}

// A complete, matching package in the ready folder is returned where it lies without any request;
// the delegate still sees started and finished.
TEST_F(PreparerDownloadTest, CompleteFileInReadyNeedsNoRequest) {
  std::filesystem::create_directories(dir_.path() / "ready");
  std::ofstream(dir_.path() / "ready" / "1.2.3_pkg.exe", std::ios::binary)
      << Pattern(1000);
  std::filesystem::path path;
  EXPECT_EQ(preparer_.Download(Package(Mirror("/bytes/1000", 1000, "pkg.exe")),
                               &path, false),
            Preparer::kDownloaded);
  EXPECT_EQ(path, dir_.path() / "ready" / "1.2.3_pkg.exe");
  EXPECT_EQ(delegate_.events,
            (std::vector<std::string>{"started", "finished"}));
  EXPECT_TRUE(server_.Requests().empty());
}

// What lies in "ready" is launched without a signer check: a partial file
// there is not resumed in place but fetched anew beside it.
TEST_F(PreparerDownloadTest, PartialFileInReadyIsNotResumedThere) {
  std::filesystem::create_directories(dir_.path() / "ready");
  std::ofstream(dir_.path() / "ready" / "1.2.3_pkg.exe", std::ios::binary)
      << Pattern(1000).substr(0, 400);
  std::filesystem::path path;
  EXPECT_EQ(preparer_.Download(Package(Mirror("/bytes/1000", 1000, "pkg.exe")),
                               &path, false),
            Preparer::kDownloaded);
  EXPECT_EQ(path, dir_.path() / "1.2.3_pkg.exe");
  EXPECT_FALSE(
      std::filesystem::exists(dir_.path() / "ready" / "1.2.3_pkg.exe"));
  // No Range was sent: nothing of the part in ready was reused.
  EXPECT_EQ(Ranges(), std::vector<std::string>{"-"});
}

// The primary mirror's part misses 90 bytes and the fallback's only 10, so even with use_fallback
// false the fallback's part is the one resumed, from byte 90.
TEST_F(PreparerDownloadTest, FallbackMissingFewerBytesIsResumed) {
  std::ofstream(dir_.path() / "1.2.3_p.exe", std::ios::binary)
      << Pattern(100).substr(0, 10);
  std::ofstream(dir_.path() / "1.2.3_f.exe", std::ios::binary)
      << Pattern(100).substr(0, 90);
  std::filesystem::path path;
  EXPECT_EQ(preparer_.Download(Package(Mirror("/bytes/100", 100, "p.exe"),
                                       Mirror("/bytes/100", 100, "f.exe")),
                               &path, false),
            Preparer::kDownloaded);
  EXPECT_EQ(path, dir_.path() / "1.2.3_f.exe");
  EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=90-100"});
}

// Every failed attempt is reported once, with the mirror used, and leaves
// nothing that could pass for the package.
TEST_F(PreparerDownloadTest, FailedAttempts) {
  // Each case gives the URL the server answers, the size and checksum the mirror declares, whether
  // it is the fallback, and log text the failure must produce; left_at_most bounds the file the
  // attempt leaves.
  struct Case {
    const char* what;
    std::string partial;  // Present before the attempt.
    std::string url;
    uint32_t size;
    std::string checksum;
    bool fallback;
    std::string log;
    size_t left_at_most;  // Bytes of the file left behind.
  } cases[] = {
      {"206 to a fresh request", "", "/always206/1000", 1000, "", false,
       "replied with 206Expected: 200", 1000},
      {"206 that does not continue the part", Pattern(1000).substr(0, 400),
       "/always206/1000", 1000, "", true,
       "does not continue the partial package at byte 400", 0},
      {"server ignoring the size", "", "/norange/5000", 1000, "", false,
       "sent more than the expected 1000 bytes", 1000},
      {"checksum mismatch", "", "/bytes/1000", 1000, std::string(64, 'a'),
       false, "[AU] Wrong checksum! Expected: " + std::string(64, 'a'), 0},
      {"3 GiB mirror", "", "/bytes/1000", 3221225472u, std::string(64, 'b'),
       false, "[AU] Wrong checksum!", 0},
      {"unreachable", "", "/status/404", 1000, "", true,
       "replied with 404Expected: 200", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty directory, so a part left by one case cannot be resumed by
    // the next.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    auto file = dir_.path() / "1.2.3_pkg.exe";
    if (!c.partial.empty())
      std::ofstream(file, std::ios::binary) << c.partial;
    delegate_.events.clear();
    // The 3 GiB case passes a checksum, so Mirror never builds a 3221225472-byte pattern.
    MirrorDescription mirror = Mirror(c.url, c.size, "pkg.exe", c.checksum);
    base::LogCapture capture;
    std::filesystem::path path;
    // A fallback case puts the mirror in the fallback slot behind an empty primary and asks for
    // the fallback, so the error must come as error(fallback).
    PackageDescription package =
        c.fallback ? Package(MirrorDescription(), mirror) : Package(mirror);
    EXPECT_EQ(preparer_.Download(package, &path, c.fallback),
              Preparer::kErrorReported);
    EXPECT_EQ(delegate_.events, (std::vector<std::string>{
                                    "started", c.fallback ? "error(fallback)"
                                                          : "error(primary)"}));
    EXPECT_GE(capture.Count(c.log), 1u)
        << ::testing::PrintToString(capture.messages());
    // file_size fails when the attempt left no file, which passes; a file that remains must be no
    // larger than left_at_most, which is 0 where the part had to go.
    std::error_code error;
    auto left = std::filesystem::file_size(file, error);
    if (!error) {
      EXPECT_LE(left, c.left_at_most);
    }
    // Progress must never pass 100 percent, even when the server sends 5000 bytes for a 1000-byte
    // mirror.
    EXPECT_LE(delegate_.last_progress, 100);
  }
}

// A server that ignores Range answers a resume with the whole file: it is
// taken from its first byte, never appended to the part.
TEST_F(PreparerDownloadTest, AWholeAnswerToAResumeStartsTheFileAfresh) {
  // The part holds 'x' bytes, not the pattern; had the whole-file answer been appended to it, the
  // result would not equal Pattern(1000).
  auto file = dir_.path() / "1.2.3_pkg.exe";
  std::ofstream(file, std::ios::binary) << std::string(400, 'x');
  std::filesystem::path path;
  EXPECT_EQ(
      preparer_.Download(Package(Mirror("/norange/1000", 1000, "pkg.exe")),
                         &path, false),
      Preparer::kDownloaded);
  EXPECT_EQ(FileText(path), Pattern(1000));
  EXPECT_EQ(Ranges(), std::vector<std::string>{"bytes=400-1000"});
  // Progress is counted from byte 0 again, so it ends at exactly 100.
  EXPECT_EQ(delegate_.last_progress, 100);
}

// A resume that fails the same way from the same byte twice in a row cannot
// get anywhere: the part goes and the next attempt starts afresh.
TEST_F(PreparerDownloadTest, APartThatFailsTwiceTheSameWayIsDiscarded) {
  auto file = dir_.path() / "1.2.3_pkg.exe";
  std::ofstream(file, std::ios::binary) << Pattern(1000).substr(0, 400);
  // /status/500 fails every attempt, each time from byte 400 and the same way.
  PackageDescription broken = Package(Mirror("/status/500", 1000, "pkg.exe"));
  std::filesystem::path path;
  base::LogCapture capture;
  // The first failure keeps the part for a later resume.
  EXPECT_EQ(preparer_.Download(broken, &path, false), Preparer::kErrorReported);
  EXPECT_EQ(std::filesystem::file_size(file), 400u);
  // The second identical failure from the same byte makes the preparer delete the part; this
  // relies on preparer_ remembering the last failed resume between Download calls.
  EXPECT_EQ(preparer_.Download(broken, &path, false), Preparer::kErrorReported);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(capture.Count("failed twice in a row the same way"), 1u);
  // A working mirror now starts afresh, so its request carries no Range.
  EXPECT_EQ(preparer_.Download(Package(Mirror("/bytes/1000", 1000, "pkg.exe")),
                               &path, false),
            Preparer::kDownloaded);
  EXPECT_EQ(Ranges(), (std::vector<std::string>{"bytes=400-1000",
                                                "bytes=400-1000", "-"}));
}

// A file already of full size that fails the checksum is deleted rather than resumed, so the
// request carries no Range.
TEST_F(PreparerDownloadTest, FullSizeMismatchingFileIsDeletedAndFetchedAgain) {
  std::ofstream(dir_.path() / "1.2.3_pkg.exe", std::ios::binary)
      << std::string(1000, 'x');
  std::filesystem::path path;
  EXPECT_EQ(preparer_.Download(Package(Mirror("/bytes/1000", 1000, "pkg.exe")),
                               &path, false),
            Preparer::kDownloaded);
  EXPECT_EQ(Ranges(), std::vector<std::string>{"-"});
  EXPECT_EQ(FileText(path), Pattern(1000));
}

// Each hostile file name must be refused with a log line quoting it, and the sibling directory
// outside the download directory must never appear.
TEST_F(PreparerDownloadTest, HostileNamesAndVersionsWriteNothingOutside) {
  auto outside = dir_.path().parent_path() /
                 (dir_.path().filename().string() + "_outside");
  // A relative climb, an absolute path, and a climb written with backslashes.
  for (const std::string& name :
       {"../" + outside.filename().string(), outside.string(),
        std::string("a\\..\\..\\b")}) {
    delegate_.events.clear();
    base::LogCapture capture;
    std::filesystem::path path;
    EXPECT_EQ(preparer_.Download(Package(Mirror("/bytes/1000", 1000, name)),
                                 &path, false),
              Preparer::kErrorReported);
    EXPECT_EQ(delegate_.events,
              (std::vector<std::string>{"started", "error(primary)"}));
    EXPECT_EQ(
        capture.Count("\"" + name +
                      "\" could name a file outside the package directory"),
        1u);
    EXPECT_FALSE(std::filesystem::exists(outside));
  }
  // A hostile version is refused too; by the end no request was made at all and the download
  // directory is still empty.
  PackageDescription package = Package(Mirror("/bytes/1000", 1000, "pkg.exe"));
  package.version = "../../..";
  std::filesystem::path path;
  EXPECT_EQ(preparer_.Download(package, &path, false),
            Preparer::kErrorReported);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// Without --downloaddir there is nowhere to download: Download answers kNoLocation before
// reporting anything, so the delegate sees not even started. A separate preparer is built because
// preparer_ was initialized in SetUp.
TEST_F(PreparerDownloadTest, NoDownloadDirectoryIsNoLocation) {
  base::CommandLine::ResetForTesting();
  const char* argv[] = {"prog"};
  base::CommandLine::Init(1, argv);
  PreparerImpl preparer(&network_, &delegate_);
  preparer.InitFromCommandLine();
  std::filesystem::path path;
  EXPECT_EQ(preparer.Download(Package(Mirror("/bytes/10", 10, "p.exe")), &path,
                              false),
            Preparer::kNoLocation);
  EXPECT_TRUE(delegate_.events.empty());
}

// The disk fills up while the package arrives: the write's ENOSPC is the
// disk's fault, named with the space missing, and the part stays for a run
// after space is freed.
TEST_F(PreparerDownloadTest, ADiskThatFillsUpMidwayIsALocalFailure) {
  // Needs root: unshare gives the test its own mount namespace, and making / private keeps the
  // tmpfs mount below from showing outside it.
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "a private mount needs root";
  // A 1 MiB tmpfs over the download directory, small enough to fill on purpose.
  ASSERT_EQ(mount("tmpfs", dir_.path().c_str(), "tmpfs", 0, "size=1m"), 0);
  bool filled = false;
  // On the first progress call with bytes received, fills the tmpfs with a filler file until a
  // write fails; std::exchange returns the old flag, so this runs only once.
  delegate_.on_progress = [&] {
    if (delegate_.last_received == 0 || std::exchange(filled, true))
      return;
    std::ofstream filler(dir_.path() / "filler", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  };
  std::filesystem::path path;
  EXPECT_EQ(
      preparer_.Download(Package(Mirror("/bytes/600000", 600000, "pkg.exe")),
                         &path, false),
      Preparer::kErrorReported);
  // Exactly one failure, classified kDiskFull for the download directory, with the part kept.
  ASSERT_EQ(delegate_.failures.size(), 1u);
  const DownloadFailure& failure = delegate_.failures[0];
  EXPECT_EQ(failure.kind, DownloadFailure::Kind::kDiskFull);
  EXPECT_EQ(failure.space.folder, dir_.path().string());
  EXPECT_TRUE(failure.space.part_kept);
  // The bytes still missing, 600000 minus kept, must be no more than what the failure says is
  // needed, and the space available must fall short of it.
  uint64_t kept = std::filesystem::file_size(dir_.path() / "1.2.3_pkg.exe");
  EXPECT_GT(kept, 0u);
  // A piece may have been written in part before the disk filled.
  EXPECT_LE(600000u - kept, failure.space.needed);
  EXPECT_LT(failure.space.available, failure.space.needed);
  // Unmounting the tmpfs drops the filler and the part with it.
  ASSERT_EQ(umount(dir_.path().c_str()), 0);
}

}  // namespace
}  // namespace talvo
