// The real program, unattended, against every fault the network, the server,
// the package and the machine can throw at it. Each run must end with the
// right code and log line, launch nothing unverified and leave no file
// outside its own directories.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/test/child_process.h"
#include "platform/os/test/mutex_holder.h"
#include "platform/os/test/test_packages.h"
#include "platform/os/user_registry.h"
#include "updatechecker/net/test/test_servers.h"
#include "updatechecker/test/netinstaller_process_test.h"

namespace talvo {
namespace {

constexpr std::chrono::milliseconds kTimeout(60000);
const char kInstalled[] = "Talvo Zeph has been installed.";
const char kDownloadFailed[] = "Failed to download Talvo Zeph.";
const char kCorrupted[] = "The package is corrupted.";
const char kCheckFailed[] =
    "An error occurred while attempting to install Talvo Zeph!";

struct Outcome {
  int exit_code;
  const char* console_line;
  const char* log_line;  // A line of the log holds this (when not empty).
  bool launched;
};

class NetInstallerFaultTest : public NetInstallerProcessTest {
 protected:
  void SetUp() override {
    packages_ = platform::TestPackages::Get();
    ASSERT_TRUE(packages_);
    files_ = temp_.path() / "files";
    std::filesystem::create_directories(files_);
    for (const char* name : {"good", "unsigned", "rogue", "expired", "noeku"})
      std::filesystem::copy_file(packages_->Package(name),
                                 files_ / (std::string(name) + ".exe"));
    base::ReadFileToString(files_ / "good.exe", &good_);
    bundle_ = TrustBundle(packages_);
    TestHttpServer::Options options;
    options.files_dir = files_;
    ASSERT_TRUE(server_.Start(options));
  }

  // Every path below the test folder.
  std::set<std::filesystem::path> Tree() const {
    std::set<std::filesystem::path> paths;
    for (const auto& entry :
         std::filesystem::recursive_directory_iterator(temp_.path()))
      paths.insert(entry.path());
    return paths;
  }

  // Runs the program unattended against the server's /script/|name|, which
  // answers |answers|, and checks what it did.
  void RunAndCheck(const std::string& name,
                   const base::Value& answers,
                   const Outcome& expected,
                   const std::vector<std::string>& extra_env = {},
                   const std::vector<std::string>& argv_prefix = {}) {
    SCOPED_TRACE(name);
    server_.SetScript(name, answers);
    RunHostAndCheck(server_.Url("/script/" + name), expected, extra_env,
                    argv_prefix);
  }

  void RunHostAndCheck(const std::string& host,
                       const Outcome& expected,
                       const std::vector<std::string>& extra_env = {},
                       const std::vector<std::string>& argv_prefix = {}) {
    auto launches = temp_.path() / "launches";
    auto log = temp_.path() / "state" / "talvo" / "zeph_autoupdate.log";
    std::filesystem::remove(launches);
    std::filesystem::remove(log);
    std::set<std::filesystem::path> before = Tree();

    std::vector<std::string> env = PackageEnv(bundle_, launches);
    env.push_back("DISPLAY=");
    env.push_back("TALVO_RETRY_BASE_MS_FOR_TESTING=1");
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<std::string> argv = argv_prefix;
    argv.insert(argv.end(),
                {TALVO_NETINSTALLER_PATH, "--unattended", "--host=" + host});
    base::ChildProcess child;
    ASSERT_TRUE(child.Start(argv, env));
    child.CloseStdin();
    // A crash or a hang has no exit code.
    EXPECT_EQ(child.Wait(kTimeout), expected.exit_code)
        << child.stdout_text() << child.stderr_text();
    last_peak_rss_kib_ = child.peak_rss_kib();
    EXPECT_NE(child.stdout_text().find(expected.console_line),
              std::string::npos)
        << child.stdout_text();

    std::string log_text;
    base::ReadFileToString(log, &log_text);
    if (*expected.log_line) {
      EXPECT_NE(log_text.find(expected.log_line), std::string::npos)
          << log_text;
    }
    EXPECT_EQ(log_text.find("FATAL"), std::string::npos) << log_text;

    std::string launched;
    base::ReadFileToString(launches, &launched);
    EXPECT_EQ(launched, expected.launched ? "0\n" : "");

    // The working directory is gone; what is new lies only where the log,
    // the registry, the download cache, the lock files and the test's
    // launch record belong.
    EXPECT_EQ(WorkingDirCount(), 0u);
    const std::filesystem::path allowed[] = {
        temp_.path() / "state", temp_.path() / "config", temp_.path() / "cache",
        launches, temp_.path() / ("talvo-" + std::to_string(getuid()))};
    for (const auto& path : Tree()) {
      if (before.count(path))
        continue;
      bool inside = false;
      for (const auto& root : allowed) {
        auto relative = path.lexically_relative(root);
        inside |= !relative.empty() && *relative.begin() != "..";
      }
      EXPECT_TRUE(inside) << "unexpected file " << path;
    }
  }

  static base::Value Answer(const std::string& body, int status = 200) {
    return base::Value::array({{{"status", status}, {"body", body}}});
  }

  const platform::TestPackages* packages_ = nullptr;
  std::filesystem::path files_;
  std::filesystem::path bundle_;
  std::string good_;
  long last_peak_rss_kib_ = 0;
  TestHttpServer server_;
};

// A connection cut at each tenth of the package: the next attempt resumes
// where the bytes stopped, and the whole package installs.
TEST_F(NetInstallerFaultTest, DroppedConnectionsResumeAtEachTenth) {
  for (size_t tenth = 0; tenth < 10; ++tenth) {
    size_t offset = good_.size() * tenth / 10;
    std::string path = "/files/good.exe?drop=" + std::to_string(offset);
    RunAndCheck("drop" + std::to_string(tenth),
                Answer(Offer(good_, server_.Url(path))),
                {0, kInstalled, "[AU] Couldn't connect to: ", true});
    std::vector<std::string> ranges = server_.RangesAsked(path);
    // The resumed range ends at the size, one past the last byte, as the
    // download has always asked.
    // Nothing received is nothing to resume: the next attempt starts anew.
    std::vector<std::string> expected = {
        "", offset == 0 ? ""
                        : "bytes=" + std::to_string(offset) + "-" +
                              std::to_string(good_.size())};
    EXPECT_EQ(ranges, expected) << "tenth " << tenth;
  }
}

TEST_F(NetInstallerFaultTest, StalledTransferIsCutAndResumed) {
  std::string path =
      "/files/good.exe?stall=" + std::to_string(good_.size() / 2);
  RunAndCheck("stall", Answer(Offer(good_, server_.Url(path))),
              {0, kInstalled, "[AU] Couldn't connect to: ", true},
              {"TALVO_STALL_LIMIT_MS_FOR_TESTING=300"});
}

// A mirror that sends a byte now and then cannot hold the run: each
// attempt on it stalls, and the fallback mirror installs.
TEST_F(NetInstallerFaultTest, ATricklingMirrorGivesWayToTheFallback) {
  RunAndCheck("trickle",
              Answer(Offer(good_, server_.Url("/trickle/100000/100"),
                           server_.Url("/files/good.exe"))),
              {0, kInstalled, "No download progress made within timeout", true},
              {"TALVO_STALL_LIMIT_MS_FOR_TESTING=300"});
}

// Each way a server's certificate can be refused is told with its cause;
// a wrong date names the computer's.
TEST_F(NetInstallerFaultTest, EachCertificateFailureNamesItsCause) {
  const struct {
    const char* kind;
    const char* cause;
  } cases[] = {
      {"expired",
       "The server's certificate has expired, or the computer's date is "
       "wrong (it is set to 20"},
      {"not_yet_valid",
       "The server's certificate is not valid yet, or the computer's date "
       "is wrong (it is set to 20"},
      {"other_host", "The server's certificate belongs to another server."},
      {"self_signed", "The server's certificate is not trusted."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::filesystem::path dir = temp_.path() / "certificates" / c.kind;
    std::filesystem::create_directories(dir);
    TestHttpServer::Options options;
    options.cert = TestCertificates::Get()->MakeFaulty(c.kind, dir);
    ASSERT_FALSE(options.cert.empty());
    TestHttpServer server;
    ASSERT_TRUE(server.Start(options));
    RunHostAndCheck(server.Url("/echo"),
                    {3, c.cause, "[AU] The request to ", false});
  }
}

// Bytes the server gets wrong never reach a launch.
TEST_F(NetInstallerFaultTest, WrongBytesAndServerStormsFailCleanly) {
  std::string corrupt = server_.Url("/files/good.exe?corrupt=1000");
  RunAndCheck("corrupt", Answer(Offer(good_, corrupt, corrupt)),
              {4, kDownloadFailed, "[AU] Wrong checksum! Expected: ", false});
  // The server sends more than the answer promised.
  std::string shorter = good_.substr(0, good_.size() - 10);
  RunAndCheck("longer", Answer(Offer(shorter, server_.Url("/files/good.exe"))),
              {4, kDownloadFailed,
               "[AU] The server sent more than the expected", false});
  RunAndCheck("download_5xx",
              Answer(Offer(good_, server_.Url("/status/500"),
                           server_.Url("/status/503"))),
              {4, kDownloadFailed, " replied with 503", false});
  RunAndCheck(
      "check_5xx", Answer("overloaded", 503),
      {3, kCheckFailed, "[AU] The autoupdate server replied with 503", false});
  RunAndCheck("download_loop",
              Answer(Offer(good_, server_.Url("/loop"), server_.Url("/loop"))),
              {4, kDownloadFailed, "[AU] Couldn't connect to: ", false});
  // libcurl gives up after its redirect limit (47).
  RunHostAndCheck(server_.Url("/loop"),
                  {3, kCheckFailed, "[AU] Send Request status: 47", false});
}

// The parser's messages are kept only as far as the log shows them: a
// 15 MiB answer of errors costs its body and not a byte per message. The
// optimised program peaks about 24 MiB above a one-error answer (it was
// 330 MiB when every message was kept); AddressSanitizer's allocator
// about 115 MiB.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kFloodMemoryKib = 160 * 1024;
#else
constexpr long kFloodMemoryKib = 64 * 1024;
#endif

TEST_F(NetInstallerFaultTest, AFloodOfParserErrorsIsKeptSmall) {
  // Freed memory goes back at once, so the peak is what is live.
  const std::vector<std::string> env = {"ASAN_OPTIONS=quarantine_size_mb=0"};
  const Outcome refused = {3, kCheckFailed, "occured on update checking",
                           false};
  RunAndCheck("one_error", Answer("<a>\x01</a>"), refused, env);
  const long one_error = last_peak_rss_kib_;
  std::string flood = "<autoupdate>";
  const std::string line = "<a>\x01</a>\n";
  flood.reserve(15 << 20);
  while (flood.size() + line.size() <= (15u << 20))
    flood += line;
  RunAndCheck("flood", Answer(flood),
              {3, kCheckFailed, "... output too large", false}, env);
  EXPECT_LT(last_peak_rss_kib_ - one_error, kFloodMemoryKib)
      << one_error << " KiB, then " << last_peak_rss_kib_ << " KiB";
}

// Answers built to exhaust or trick the reader: they are refused quickly and
// name no file outside the package directory.
TEST_F(NetInstallerFaultTest, HostileAnswersAreRefused) {
  // 20 MiB that is not XML, past the answer's size limit.
  RunHostAndCheck(server_.Url("/bytes/20971520"),
                  {3, kCheckFailed, "occured on update checking", false});
  std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY a \"aaaaaaaaaaaaaaaa\">";
  for (char level = 'b'; level <= 'k'; ++level) {
    std::string previous(1, static_cast<char>(level - 1));
    laughs += std::string("<!ENTITY ") + level + " \"" + [&] {
      std::string ten;
      for (int i = 0; i < 10; ++i)
        ten += "&" + previous + ";";
      return ten;
    }() + "\">";
  }
  laughs +=
      "]><autoupdate><product><files><name>&k;</name></files></product></"
      "autoupdate>";
  RunAndCheck("laughs", Answer(laughs),
              {3, kCheckFailed, "occured on update checking", false});
  RunAndCheck(
      "external",
      Answer("<?xml version=\"1.0\"?><!DOCTYPE a [<!ENTITY x SYSTEM \"file://" +
             (files_ / "good.exe").string() + "\">]>" +
             Offer(good_, server_.Url("/files/good.exe"), "", "&x;")),
      {3, kCheckFailed, "occured on update checking", false});
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "<a>";
  RunAndCheck("deep", Answer("<autoupdate>" + deep),
              {3, kCheckFailed, "occured on update checking", false});

  const std::string url = server_.Url("/files/good.exe");
  const std::string escape =
      "../../../evil_" + std::to_string(getpid()) + ".exe";
  struct Case {
    const char* name;
    std::string version;
    std::string file_name;
  } cases[] = {
      {"dotdot_file", "2.0", escape},
      {"absolute_file", "2.0", temp_.path().string() + "/evil.exe"},
      {"dotdot_version", "../../../2.0", "p.exe"},
      {"backslash_version", "..\\..\\2.0", "p.exe"},
      {"dot_file", "", "."},
  };
  for (const Case& c : cases) {
    RunAndCheck(
        c.name,
        Answer(Offer(good_, url, url, c.version, c.file_name, "", c.file_name)),
        {4, kDownloadFailed, "could name a file outside the package directory",
         false});
  }
  // A name no file system takes.
  const std::string long_name(300, 'n');
  RunAndCheck(
      "long_file",
      Answer(Offer(good_, url, url, "2.0", long_name, "", long_name)),
      {4, kDownloadFailed, "[AU] Coudn't create/open target file", false});
  EXPECT_FALSE(
      std::filesystem::exists(temp_.path().parent_path() /
                              ("evil_" + std::to_string(getpid()) + ".exe")));
}

TEST_F(NetInstallerFaultTest, PackagesNotSignedByUsAreNeverLaunched) {
  struct Case {
    const char* package;
    const char* log_line;
  } cases[] = {
      {"unsigned",
       "[AU] The package's signature is not valid: the file is not signed"},
      {"rogue",
       "[AU] The package's signature is not valid: the signer is not trusted"},
      {"expired", "certificate has expired"},
      {"noeku", "does not allow code signing"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    base::ReadFileToString(files_ / (std::string(c.package) + ".exe"), &bytes);
    std::string url = server_.Url("/files/" + std::string(c.package) + ".exe");
    RunAndCheck(c.package, Answer(Offer(bytes, url, url)),
                {5, kCorrupted, c.log_line, false});
  }
}

// Another process holds the global storage for the whole run: the attempt
// counter is skipped, the installation goes on.
TEST_F(NetInstallerFaultTest, BusyGlobalStorageDoesNotStopTheInstallation) {
  auto lock_dir = temp_.path() / ("talvo-" + std::to_string(getuid()));
  std::filesystem::create_directory(lock_dir);
  std::filesystem::permissions(lock_dir, std::filesystem::perms::owner_all);
  platform::MutexHolderProcess holder;
  ASSERT_TRUE(holder.Hold("tauc_registry_mutex", lock_dir));
  RunAndCheck("busy_storage",
              Answer(Offer(good_, server_.Url("/files/good.exe"))),
              {0, kInstalled, "", true});
  std::string attempts;
  EXPECT_EQ(platform::CreateUserRegistryAt(temp_.path() / "config" / "talvo" /
                                           "registry" / "HKEY_CURRENT_USER")
                ->QueryValue("Software\\Talvo Software", "ATTEMPTS", &attempts)
                .status,
            platform::UserRegistry::Status::kNotFound);
}

// The connection between the checker and the front end breaks right after
// each kind of message of an installation (checking, download started,
// progress, finished, ready, end of transmission): the ends find each other
// again and the run ends as it would have.
TEST_F(NetInstallerFaultTest, ChannelBreaksMidRunAndTheEndsReconnect) {
  for (int code : {2, 3, 4, 6, 8, 9}) {
    RunAndCheck("break" + std::to_string(code),
                Answer(Offer(good_, server_.Url("/files/good.exe"))),
                {0, kInstalled, "", true},
                {"TALVO_CHANNEL_BREAK_FOR_TESTING=" + std::to_string(code)});
  }
}

// The disk fills up while the package arrives.
TEST_F(NetInstallerFaultTest, FullDiskFailsTheDownload) {
  RunAndCheck(
      "full_disk",
      Answer(Offer(good_, server_.Url("/files/good.exe"),
                   server_.Url("/files/good.exe"))),
      {4, kDownloadFailed, "[AU] Couldn't write the package in ", false}, {},
      {"/usr/bin/prlimit", "--fsize=2048", "--"});
}

}  // namespace
}  // namespace talvo
