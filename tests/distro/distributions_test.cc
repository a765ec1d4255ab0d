// The file users download, on the machines they have: what it asks of the
// dynamic linker, and the file itself run in minimal Debian 12 and 13 roots
// holding only what a desktop or a server brings (made by make_root.sh).
// Each run is chrooted into an overlay of the root, in a private mount
// namespace, so the cached root is never changed.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/test/child_process.h"
#include "base/test/wait_until.h"
#include "platform/gtk/test/virtual_display.h"
#include "platform/os/test/test_packages.h"
#include "updatechecker/net/test/test_servers.h"
#include "updatechecker/test/netinstaller_process_test.h"

namespace talvo {
namespace {

constexpr std::chrono::milliseconds kTimeout = base::kGenerousDeadline;

// The newest C library the file may ask for: Debian 12, Ubuntu 22.04 and
// RHEL 9 have it.
constexpr int kNewestGlibcMinor = 34;

// Libraries whose sonames every current distribution ships.
const std::set<std::string> kEverywhere = {
    "libc.so.6",        "libm.so.6",           "libstdc++.so.6",
    "libgcc_s.so.1",    "libcrypto.so.3",      "libssl.so.3",
    "libglib-2.0.so.0", "ld-linux-x86-64.so.2"};

// The file under test: TALVO_RELEASE_FILE, else what scripts/release.sh
// last made. Empty, with the test skipped, when neither is there.
std::filesystem::path ReleaseFile() {
  const char* named = getenv("TALVO_RELEASE_FILE");
  std::filesystem::path file = named && *named ? named : TALVO_DEFAULT_RELEASE;
  if (std::filesystem::exists(file))
    return file;
  if (named && *named)
    ADD_FAILURE() << "TALVO_RELEASE_FILE names no file: " << named;
  return {};
}

std::string Output(const std::vector<std::string>& argv) {
  base::ChildProcess child;
  if (!child.Start(argv, {}) || child.Wait(kTimeout) != 0)
    return std::string();
  return child.stdout_text();
}

std::vector<std::string> Matches(const std::string& text,
                                 const std::string& pattern) {
  std::vector<std::string> found;
  std::regex expression(pattern);
  for (std::sregex_iterator it(text.begin(), text.end(), expression), end;
       it != end; ++it)
    found.push_back((*it)[1]);
  return found;
}

// The C library versions |elf| asks for, by minor number.
std::set<int> GlibcMinors(const std::filesystem::path& elf) {
  std::set<int> minors;
  for (const std::string& minor :
       Matches(Output({"/usr/bin/objdump", "-T", elf.string()}),
               R"(\bGLIBC_2\.(\d+)\b)"))
    minors.insert(std::stoi(minor));
  return minors;
}

// The window's module travels inside the file as a second ELF image.
std::filesystem::path ExtractModule(const std::filesystem::path& file,
                                    const std::filesystem::path& dir) {
  std::string bytes;
  base::ReadFileToString(file, &bytes);
  const std::string magic(
      "\x7f"
      "ELF\x02\x01\x01",
      7);
  size_t at = bytes.find(magic, 1);
  if (at == std::string::npos)
    return {};
  auto module = dir / "module.so";
  std::ofstream(module, std::ios::binary) << bytes.substr(at);
  return module;
}

TEST(ReleaseFileTest, AsksOnlyForWhatEveryDistributionHas) {
  std::filesystem::path file = ReleaseFile();
  if (file.empty())
    GTEST_SKIP() << "no release file: run scripts/release.sh";
  std::vector<std::string> needed =
      Matches(Output({"/usr/bin/readelf", "-d", "-W", file.string()}),
              R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  ASSERT_FALSE(needed.empty());
  for (const std::string& library : needed)
    EXPECT_TRUE(kEverywhere.count(library)) << library;

  base::ScopedTempDir temp;
  std::filesystem::path module = ExtractModule(file, temp.path());
  ASSERT_FALSE(module.empty()) << "the window's module is not inside";
  for (const auto& elf : {file, module}) {
    std::set<int> minors = GlibcMinors(elf);
    ASSERT_FALSE(minors.empty()) << elf;
    EXPECT_LE(*minors.rbegin(), kNewestGlibcMinor) << elf;
  }
}

struct Machine {
  const char* suite;
  const char* kind;
};

void PrintTo(const Machine& machine, std::ostream* out) {
  *out << machine.suite << " " << machine.kind;
}

std::string MachineName(const ::testing::TestParamInfo<Machine>& info) {
  return std::string(info.param.suite) + "_" + info.param.kind;
}

class DistributionsTest : public NetInstallerProcessTest,
                          public ::testing::WithParamInterface<Machine> {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
      GTEST_SKIP() << "a chroot in a private namespace needs root";
    std::filesystem::path release = ReleaseFile();
    if (release.empty())
      GTEST_SKIP() << "no release file: run scripts/release.sh";
    root_ = MakeRoot();
    ASSERT_FALSE(root_.empty());
    program_ = temp_.path() / "zeph_netinstaller";
    std::filesystem::copy_file(release, program_);
    packages_ = platform::TestPackages::Get();
    ASSERT_TRUE(packages_);
    ASSERT_TRUE(ServeGoodOffer(&server_, &bytes_));
  }

  // The cached root, made now if an earlier run has not.
  std::filesystem::path MakeRoot() const {
    base::ChildProcess make;
    if (!make.Start({TALVO_SOURCE_DIR "/tests/distro/make_root.sh",
                     GetParam().suite, GetParam().kind},
                    {}))
      return {};
    if (make.Wait(std::chrono::minutes(30)) != 0) {
      ADD_FAILURE() << make.stderr_text();
      return {};
    }
    std::string path = make.stdout_text();
    while (!path.empty() && path.back() == '\n')
      path.pop_back();
    return path;
  }

  // |args| for the program inside the root. The test's folder is seen at
  // its own path there, so every path in the environment holds.
  std::vector<std::string> InRoot(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {
        "/usr/bin/unshare",
        "-m",
        "--propagation",
        "private",
        "/bin/sh",
        "-c",
        "r=$1; t=$2; shift 2; m=$t/.merged; "
        "mkdir -p \"$m\" \"$t/.upper\" \"$t/.work\" && "
        "mount -t overlay overlay "
        "-o \"lowerdir=$r,upperdir=$t/.upper,workdir=$t/.work\" \"$m\" && "
        "mkdir -p \"$m$t\" && mount --bind \"$t\" \"$m$t\" && "
        "mount -t proc proc \"$m/proc\" && mount --rbind /dev \"$m/dev\" "
        "|| exit 99; exec chroot \"$m\" \"$@\"",
        "sh",
        root_.string(),
        temp_.path().string(),
        program_.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
  }

  std::vector<std::string> RunEnv() const { return QuickRunEnv(packages_); }
  // Every request through |proxy| but for plain names and plain HTTP,
  // as a corporate script has it.
  std::vector<std::string> DesktopWithAutoConfig(const std::string& proxy) {
    return WithDesktopAutoConfig(
        RunEnv(),
        "function FindProxyForURL(url, host) {\n"
        "  if (isPlainHostName(host) || !shExpMatch(url, 'https://*'))\n"
        "    return 'DIRECT';\n"
        "  return 'PROXY " +
            proxy + "; DIRECT';\n}\n");
  }
  std::string HostSwitch() const {
    return "--host=" + server_.Url("/script/good");
  }

  std::filesystem::path root_;
  std::filesystem::path program_;
  const platform::TestPackages* packages_ = nullptr;
  TestHttpServer server_;
  std::vector<std::string> bytes_;
};

TEST_P(DistributionsTest, HelpAndAnUnattendedInstallation) {
  base::ChildProcess help;
  ASSERT_TRUE(help.Start(InRoot({"--help"}), RunEnv()));
  EXPECT_EQ(help.Wait(kTimeout), 0) << help.stderr_text();
  EXPECT_NE(help.stdout_text().find("--unattended"), std::string::npos)
      << help.stdout_text() << help.stderr_text();

  base::ChildProcess unattended;
  ASSERT_TRUE(
      unattended.Start(InRoot({"--unattended", HostSwitch()}), RunEnv()));
  EXPECT_EQ(unattended.Wait(kTimeout), 0) << unattended.stderr_text() << Log();
  EXPECT_EQ(Launched(), "0\n");
}

using DesktopDistributionsTest = DistributionsTest;

// "host:port" of an "http://host:port" URL.
std::string Authority(const std::string& url) {
  return url.substr(url.find("//") + 2);
}

// The proxy only an auto-config script names, evaluated with what the
// desktop has: the check and the download go through it. Then the window.
TEST_P(DesktopDistributionsTest, AutoConfigProxyAndTheWindow) {
  TestSquidProxy proxy;
  ASSERT_TRUE(proxy.Start("", "", ""));
  base::ChildProcess unattended;
  ASSERT_TRUE(unattended.Start(InRoot({"--unattended", HostSwitch()}),
                               DesktopWithAutoConfig(Authority(proxy.Url()))));
  EXPECT_EQ(unattended.Wait(kTimeout), 0) << unattended.stderr_text() << Log();
  EXPECT_EQ(Launched(), "0\n");
  EXPECT_TRUE(proxy.WaitForAccessLogLine(
      {"CONNECT", "127.0.0.1:" + std::to_string(server_.port())}, 20000))
      << Log();

  platform::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  std::vector<std::string> env = RunEnv();
  env.push_back(std::string("DISPLAY=") + getenv("DISPLAY"));
  base::ChildProcess window;
  ASSERT_TRUE(window.Start(InRoot({HostSwitch()}), env));
  ASSERT_TRUE(base::WaitUntil([&] {
    return display.CountWindows("Talvo Zeph Installer") == 1;
  })) << window.stderr_text()
      << Log();
  ASSERT_EQ(kill(window.pid(), SIGTERM), 0);
  EXPECT_EQ(window.Wait(kTimeout), 0) << window.stderr_text();
}

INSTANTIATE_TEST_SUITE_P(Debian,
                         DistributionsTest,
                         ::testing::Values(Machine{"bookworm", "server"},
                                           Machine{"bookworm", "desktop"},
                                           Machine{"trixie", "server"},
                                           Machine{"trixie", "desktop"}),
                         MachineName);
INSTANTIATE_TEST_SUITE_P(Debian,
                         DesktopDistributionsTest,
                         ::testing::Values(Machine{"bookworm", "desktop"},
                                           Machine{"trixie", "desktop"}),
                         MachineName);

}  // namespace
}  // namespace talvo
