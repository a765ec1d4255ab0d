// The real program against a loopback server: a download cut short by a
// quit, a confirmed close or a kill resumes on the next run from the user's
// download cache, and what lies in the cache is never trusted unchecked.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <regex>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/hex_digest.h"
#include "base/test/child_process.h"
#include "base/test/wait_until.h"
#include "platform/gtk/test/virtual_display.h"
#include "updatechecker/test/netinstaller_process_test.h"

namespace talvo {
namespace {

constexpr std::chrono::milliseconds kTimeout = base::kGenerousDeadline;

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  return static_cast<bool>(file);
}

class NetInstallerResumeTest : public NetInstallerProcessTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(ServePackages(&server_, {"good", "ltd"}, &bytes_));
    bundle_ = TrustBundle(platform::TestPackages::Get());
    launches_ = temp_.path() / "launches";
  }

  std::filesystem::path CacheRoot() const {
    return temp_.path() / "cache" / "talvo" / "downloads";
  }
  std::filesystem::path CachedFile(const std::string& bytes) const {
    return CacheRoot() / base::Sha256Hex(bytes) / "2.0_p.exe";
  }
  uint64_t SizeOf(const std::filesystem::path& path) const {
    std::error_code error;
    uint64_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
  }
  std::vector<std::string> RunEnv() const {
    std::vector<std::string> env = PackageEnv(bundle_, launches_);
    env.push_back("TALVO_RETRY_BASE_MS_FOR_TESTING=1");
    return env;
  }
  // Offers |bytes| from |path| of the server under the script |name|.
  std::string Script(const std::string& name,
                     const std::string& bytes,
                     const std::string& path) {
    std::string url = server_.Url(path);
    // As the answer's XML writes it.
    for (size_t at = url.find('&'); at != std::string::npos;
         at = url.find('&', at + 1))
      url.insert(at + 1, "amp;");
    server_.SetScript(
        name,
        base::Value::array({{{"status", 200}, {"body", Offer(bytes, url)}}}));
    return "--host=" + server_.Url("/script/" + name);
  }
  // An unattended run to its end; its exit code.
  std::optional<int> RunUnattended(const std::string& host,
                                   std::vector<std::string> env = {}) {
    if (env.empty())
      env = RunEnv();
    env.push_back("DISPLAY=");
    base::ChildProcess child;
    EXPECT_TRUE(
        child.Start({TALVO_NETINSTALLER_PATH, "--unattended", host}, env));
    child.CloseStdin();
    std::optional<int> code = child.Wait(kTimeout);
    last_out_ = child.stdout_text();
    return code;
  }
  // Every path under the test's folder, for a failure's message.
  std::string Tree() const {
    std::string tree;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(temp_.path()))
      tree += entry.path().string() + " " +
              std::to_string(SizeOf(entry.path())) + "\n";
    return tree;
  }
  std::string Launched() const {
    std::string launched;
    base::ReadFileToString(launches_, &launched);
    return launched;
  }

  TestHttpServer server_;
  std::vector<std::string> bytes_;
  std::filesystem::path bundle_;
  std::filesystem::path launches_;
  std::string last_out_;
};

// The first run stalls at 40 % and is ended the way the case says; the
// second asks only for the rest, from where the first run's file ends, and
// installs with one launch.
TEST_F(NetInstallerResumeTest, AnInterruptedDownloadResumesOnTheNextRun) {
  const std::string& good = bytes_[0];
  const uint64_t stall_at = good.size() * 4 / 10;
  enum class Quit { kTerminate, kCloseBox, kKill };
  for (Quit quit : {Quit::kTerminate, Quit::kCloseBox, Quit::kKill}) {
    SCOPED_TRACE(static_cast<int>(quit));
    std::filesystem::remove(launches_);
    std::string path = "/files/good.exe?stall=" + std::to_string(stall_at) +
                       "&run=" + std::to_string(static_cast<int>(quit));
    std::string host = Script("stall", good, path);
    {
      std::unique_ptr<platform::VirtualDisplay> display;
      std::vector<std::string> env = RunEnv();
      if (quit == Quit::kCloseBox) {
        display = std::make_unique<platform::VirtualDisplay>();
        ASSERT_TRUE(display->ok());
        env.push_back("LC_ALL=en_US.UTF-8");
      } else {
        env.push_back("DISPLAY=");
      }
      std::vector<std::string> argv = {TALVO_NETINSTALLER_PATH, host};
      if (!display)
        argv.push_back("--unattended");
      base::ChildProcess child;
      ASSERT_TRUE(child.Start(argv, env));
      const std::string title = "Talvo Zeph Installer";
      if (display) {
        ASSERT_TRUE(
            base::WaitUntil([&] { return display->CountWindows(title) == 1; }));
        display->MovePointer(640, 512);
        ASSERT_TRUE(display->WaitUntilSettled());
        display->PressKey("Return");
      }
      // The bytes before the stall are on disk, in the cache.
      ASSERT_TRUE(base::WaitUntil([&] {
        return SizeOf(CachedFile(good)) == stall_at;
      })) << SizeOf(CachedFile(good))
          << " " << Tree();
      switch (quit) {
        case Quit::kTerminate:
          kill(child.pid(), SIGTERM);
          EXPECT_EQ(child.Wait(kTimeout), 1);
          EXPECT_NE(child.stdout_text().find("Installation cancelled."),
                    std::string::npos);
          break;
        case Quit::kCloseBox:
          ASSERT_TRUE(display->RequestClose(title));
          ASSERT_TRUE(base::WaitUntil(
              [&] { return display->CountWindows(title) == 2; }));
          EXPECT_TRUE(display->PressKeyUntil(
              "y", [&] { return display->CountWindows(title) == 0; }, true));
          EXPECT_EQ(child.Wait(kTimeout), 0);
          break;
        case Quit::kKill:
          kill(child.pid(), SIGKILL);
          EXPECT_FALSE(child.Wait(kTimeout));
          break;
      }
    }
    EXPECT_EQ(SizeOf(CachedFile(good)), stall_at);

    EXPECT_EQ(RunUnattended(host), 0) << last_out_;
    std::vector<std::string> ranges = server_.RangesAsked(path);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0], "");
    EXPECT_TRUE(
        ranges[1].starts_with("bytes=" + std::to_string(stall_at) + "-"))
        << ranges[1];
    EXPECT_EQ(Launched(), "0\n");
    // An installed package is not kept.
    EXPECT_FALSE(std::filesystem::exists(CachedFile(good).parent_path()));
  }
}

// A server that ignores Range answers the resume with the whole package:
// the run takes it from its first byte and installs, rather than append it
// to the part and wedge the cache.
TEST_F(NetInstallerResumeTest, AServerThatIgnoresRangesSendsItWhole) {
  const std::string& good = bytes_[0];
  const uint64_t stall_at = good.size() * 35 / 100;
  {
    std::vector<std::string> env = RunEnv();
    env.push_back("DISPLAY=");
    base::ChildProcess child;
    ASSERT_TRUE(child.Start(
        {TALVO_NETINSTALLER_PATH, "--unattended",
         Script("stall35", good,
                "/files/good.exe?stall=" + std::to_string(stall_at))},
        env));
    ASSERT_TRUE(base::WaitUntil([&] {
      return SizeOf(CachedFile(good)) == stall_at;
    })) << Tree();
    kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.Wait(kTimeout), 1);
  }
  const std::string whole = "/files/good.exe?norange=1";
  EXPECT_EQ(RunUnattended(Script("norange", good, whole)), 0) << last_out_;
  std::vector<std::string> ranges = server_.RangesAsked(whole);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_TRUE(ranges[0].starts_with("bytes=" + std::to_string(stall_at) + "-"))
      << ranges[0];
  EXPECT_EQ(Launched(), "0\n");
}

TEST_F(NetInstallerResumeTest, WhatTheCacheHoldsIsCheckedBeforeUse) {
  const std::string& good = bytes_[0];
  const std::string& ltd = bytes_[1];
  const std::string path = "/files/good.exe";
  std::string host = Script("good", good, path);

  // Wrong bytes of the full size: the checksum refuses them and the whole
  // package comes again.
  std::filesystem::create_directories(CachedFile(good).parent_path());
  std::string wrong(good.size(), 'x');
  ASSERT_TRUE(WriteFile(CachedFile(good), wrong));
  EXPECT_EQ(RunUnattended(host), 0) << last_out_;
  EXPECT_EQ(server_.RangesAsked(path), std::vector<std::string>{""});
  EXPECT_EQ(Launched(), "0\n");

  // The package of another signer, put where the good one's bytes should
  // be: its checksum is not the offered one, so it is never launched.
  std::filesystem::remove(launches_);
  server_.SetScript(
      "ltd",
      base::Value::array({{{"status", 200},
                           {"body", Offer(ltd, server_.Url("/files/ltd.exe"),
                                          server_.Url("/files/ltd.exe"))}}}));
  std::string ltd_host = "--host=" + server_.Url("/script/ltd");
  std::filesystem::create_directories(CachedFile(ltd).parent_path());
  ASSERT_TRUE(WriteFile(CachedFile(ltd), ltd));
  EXPECT_EQ(RunUnattended(ltd_host), 5) << last_out_;
  EXPECT_EQ(Launched(), "");
  EXPECT_FALSE(std::filesystem::exists(CachedFile(ltd)));
}

TEST_F(NetInstallerResumeTest, ANewChecksumStartsAFreshDownload) {
  const std::string& good = bytes_[0];
  // A part of an older package, which the answer no longer names.
  std::string old_bytes = good;
  old_bytes[old_bytes.size() / 2] ^= 1;
  std::filesystem::path old_part = CachedFile(old_bytes);
  std::filesystem::create_directories(old_part.parent_path());
  ASSERT_TRUE(WriteFile(old_part, old_bytes.substr(0, 100)));

  const std::string path = "/files/good.exe";
  EXPECT_EQ(RunUnattended(Script("good", good, path)), 0) << last_out_;
  EXPECT_EQ(server_.RangesAsked(path), std::vector<std::string>{""});
  // Left alone, to age out.
  EXPECT_EQ(SizeOf(old_part), 100u);
}

TEST_F(NetInstallerResumeTest, ACacheThatIsNotTheUsersOwnIsNotUsed) {
  const std::string& good = bytes_[0];
  const std::string path = "/files/good.exe";
  std::string host = Script("good", good, path);
  // The cache folder is a link to somewhere else: nothing is written there
  // and the download goes into the working directory.
  auto elsewhere = temp_.path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directories(CacheRoot().parent_path());
  std::filesystem::create_directory_symlink(elsewhere, CacheRoot());
  EXPECT_EQ(RunUnattended(host), 0) << last_out_;
  EXPECT_EQ(Launched(), "0\n");
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  std::string log;
  base::ReadFileToString(
      temp_.path() / "state" / "talvo" / "zeph_autoupdate.log", &log);
  EXPECT_NE(log.find("is not used: it is a symbolic link"), std::string::npos)
      << log;

  if (geteuid() != 0)
    GTEST_SKIP() << "a folder of another user needs root";
  std::filesystem::remove(CacheRoot());
  std::filesystem::remove(launches_);
  std::filesystem::create_directories(CachedFile(good).parent_path());
  ASSERT_EQ(chown(CachedFile(good).parent_path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(RunUnattended(host), 0) << last_out_;
  EXPECT_EQ(Launched(), "0\n");
  EXPECT_FALSE(std::filesystem::exists(CachedFile(good)));
}

// The working directory on another mount than the cache: a bind mount of
// the cache's own file system (systemd's PrivateTmp, many containers),
// which shares its device number yet refuses a rename across, and a /tmp in
// memory. Either way the package is downloaded once and launched from
// beside it in the cache.
TEST_F(NetInstallerResumeTest, AWorkingDirectoryOnAnotherMountInstalls) {
  if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "mounts in a private namespace need root";
  const std::string& good = bytes_[0];
  const std::string path = "/files/good.exe";
  std::string host = Script("good", good, path);
  const std::filesystem::path source = temp_.path() / "tmp_source";
  const std::filesystem::path tmp = temp_.path() / "tmp";
  std::filesystem::create_directories(source);
  std::filesystem::create_directories(tmp);
  const struct {
    const char* name;
    const char* mount;
  } kCases[] = {
      {"bind mount", "mount --bind \"$1\" \"$2\""},
      {"tmpfs", "mount -t tmpfs tmpfs \"$2\""},
  };
  const std::filesystem::path log_path =
      temp_.path() / "state" / "talvo" / "zeph_autoupdate.log";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(launches_);
    std::filesystem::remove(log_path);
    size_t asked_before = server_.RangesAsked(path).size();
    std::vector<std::string> env = RunEnv();
    env.push_back("DISPLAY=");
    env.push_back("TMPDIR=" + tmp.string());
    base::ChildProcess child;
    ASSERT_TRUE(
        child.Start({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                     std::string(c.mount) + " && shift 2 && exec \"$@\"", "sh",
                     source.string(), tmp.string(), TALVO_NETINSTALLER_PATH,
                     "--unattended", host},
                    env));
    child.CloseStdin();
    EXPECT_EQ(child.Wait(kTimeout), 0)
        << child.stdout_text() << child.stderr_text();
    EXPECT_EQ(Launched(), "0\n");
    EXPECT_EQ(server_.RangesAsked(path).size(), asked_before + 1);
    std::string log;
    base::ReadFileToString(log_path, &log);
    EXPECT_EQ(log.find("Couldn't move"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(CachedFile(good).parent_path()));
  }
}

// A disk that fills up fails the download with its cause; what was written
// stays, and the next run resumes from there.
TEST_F(NetInstallerResumeTest, AFullDiskKeepsThePartForTheNextRun) {
  const std::string& good = bytes_[0];
  const std::string path = "/files/good.exe";
  std::string host = Script("good", good, path);
  std::vector<std::string> env = RunEnv();
  env.push_back("DISPLAY=");
  base::ChildProcess child;
  ASSERT_TRUE(child.Start({"/usr/bin/prlimit", "--fsize=1024", "--",
                           TALVO_NETINSTALLER_PATH, "--unattended", host},
                          env));
  child.CloseStdin();
  EXPECT_EQ(child.Wait(kTimeout), 4);
  EXPECT_NE(child.stdout_text().find("The package could not be saved."),
            std::string::npos)
      << child.stdout_text();
  EXPECT_EQ(SizeOf(CachedFile(good)), 1024u);
  EXPECT_EQ(Launched(), "");

  EXPECT_EQ(RunUnattended(host), 0) << last_out_;
  std::vector<std::string> ranges = server_.RangesAsked(path);
  ASSERT_FALSE(ranges.empty());
  EXPECT_TRUE(ranges.back().starts_with("bytes=1024-")) << ranges.back();
  EXPECT_EQ(Launched(), "0\n");
}

// A cache whose disk lacks room for the rest of the package: the run ends
// at once, before asking the mirror, naming the amounts and the folder. A
// part that could fit once space is freed stays; one larger than the whole
// disk is deleted.
TEST_F(NetInstallerResumeTest, ADiskWithoutRoomIsToldAtOnce) {
  if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "mounts in a private namespace need root";
  const std::string& good = bytes_[0];
  const std::string sum = base::Sha256Hex(good);
  ASSERT_TRUE(WriteFile(temp_.path() / "part", good.substr(0, 1500)));
  struct Case {
    const char* disk;  // The tmpfs's size.
    int filler_kib;    // Taken before the run.
    int offered_kib;   // The size the answer gives.
    bool kept;
  } cases[] = {
      {"1m", 1000, 512, true},
      {"64k", 0, 10240, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disk);
    std::string path = "/files/good.exe";
    std::string attributes = " size=\"" + std::to_string(c.offered_kib * 1024) +
                             "\" checksum=\"" + sum + "\"";
    server_.SetScript(
        "full",
        base::Value::array({{{"status", 200},
                             {"body", Offer(good, server_.Url(path), "", "2.0",
                                            "p.exe", attributes)}}}));
    std::filesystem::create_directories(temp_.path() / "cache");
    std::vector<std::string> env = RunEnv();
    env.push_back("DISPLAY=");
    base::ChildProcess child;
    ASSERT_TRUE(child.Start(
        {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
         "c=$1; f=$2; p=$3; d=$4; shift 4; "
         "mount -t tmpfs -o size=$d tmpfs \"$c\" && "
         "mkdir -p \"$c/talvo/downloads/" +
             sum + "\" && cp \"$p\" \"$c/talvo/downloads/" + sum +
             "/2.0_p.exe\" && "
             "head -c \"${f}K\" /dev/zero > \"$c/filler\" || exit 99; "
             "exec \"$@\"",
         "sh", (temp_.path() / "cache").string(), std::to_string(c.filler_kib),
         (temp_.path() / "part").string(), c.disk, TALVO_NETINSTALLER_PATH,
         "--unattended", "--host=" + server_.Url("/script/full")},
        env));
    child.CloseStdin();
    EXPECT_EQ(child.Wait(kTimeout), 4) << child.stderr_text();
    std::string out = child.stdout_text();
    std::string folder = (CacheRoot() / sum).string();
    EXPECT_TRUE(std::regex_search(
        out,
        std::regex("The package needs [0-9.]+ (MB|kB) more, but only "
                   "[0-9.]+ kB is free in " +
                   std::regex_replace(folder, std::regex("[.+]"), "\\\\$&") +
                   "\\.")))
        << out;
    EXPECT_EQ(out.find("is kept there") != std::string::npos, c.kept) << out;
    EXPECT_TRUE(server_.RangesAsked(path).empty());
    std::string log;
    base::ReadFileToString(
        temp_.path() / "state" / "talvo" / "zeph_autoupdate.log", &log);
    EXPECT_EQ(log.find("Next retry"), std::string::npos) << log;
    EXPECT_EQ(log.find("the part received is deleted") != std::string::npos,
              !c.kept)
        << log;
    EXPECT_EQ(Launched(), "");
  }
}

}  // namespace
}  // namespace talvo
