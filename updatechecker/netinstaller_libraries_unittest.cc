// The real program on machines that lack the toolkit or an optional
// library, as a server, a container or a small desktop may: each library is
// hidden in a private mount namespace by binding an empty file over it.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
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

const std::vector<std::string> kToolkit = {
    "libgtk-3.so.0",     "libgdk-3.so.0",
    "libpango-1.0.so.0", "libpangocairo-1.0.so.0",
    "libcairo.so.2",     "libatk-1.0.so.0",
    "libX11.so.6",       "libgdk_pixbuf-2.0.so.0"};
const char kPacEngine[] = "libduktape.so.207";
const char kSecret[] = "libsecret-1.so.0";
const char kGio[] = "libgio-2.0.so.0";
const char kCurl[] = "libcurl.so.4";
const char kXml[] = "libxml2.so.2";

// What the program's own file names as the libraries it needs to start.
std::vector<std::string> NeededLibraries(const std::string& program) {
  base::ChildProcess readelf;
  if (!readelf.Start({"/usr/bin/readelf", "-d", "-W", program}, {}) ||
      readelf.Wait(kTimeout) != 0)
    return {};
  std::vector<std::string> needed;
  std::regex line(R"(\(NEEDED\)\s+Shared library: \[([^\]]+)\])");
  const std::string text = readelf.stdout_text();
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end;
       ++it)
    needed.push_back((*it)[1]);
  return needed;
}

class NetInstallerLibrariesTest : public NetInstallerProcessTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
      GTEST_SKIP() << "mounts in a private namespace need root";
    packages_ = platform::TestPackages::Get();
    ASSERT_TRUE(packages_);
    ASSERT_TRUE(ServeGoodOffer(&server_, &bytes_));
    empty_ = temp_.path() / "empty";
    std::ofstream(empty_).close();
  }

  // The file the dynamic linker opens for |soname|, through every link.
  static std::string LibraryFile(const std::string& soname) {
    base::ChildProcess ldconfig;
    if (!ldconfig.Start({"/sbin/ldconfig", "-p"}, {}) ||
        ldconfig.Wait(kTimeout) != 0)
      return std::string();
    std::regex entry("\\t" +
                     std::regex_replace(soname, std::regex("\\."), "\\.") +
                     R"( \(libc6,x86-64[^)]*\) => (\S+))");
    std::smatch match;
    const std::string text = ldconfig.stdout_text();
    if (!std::regex_search(text, match, entry))
      return std::string();
    std::error_code error;
    return std::filesystem::canonical(match[1].str(), error).string();
  }

  // |command| in a private mount namespace where |sonames| are empty files,
  // or |stand_in| where one is given.
  std::vector<std::string> Hiding(const std::vector<std::string>& sonames,
                                  const std::vector<std::string>& command,
                                  const std::string& stand_in = {}) {
    std::vector<std::string> argv = {
        "/usr/bin/unshare",
        "-m",
        "/bin/sh",
        "-c",
        "e=$1; n=$2; shift 2; while [ $n -gt 0 ]; do "
        "mount --bind \"$e\" \"$1\" || exit 99; shift; n=$((n-1)); done; "
        "exec \"$@\"",
        "sh",
        stand_in.empty() ? empty_.string() : stand_in,
        std::to_string(sonames.size())};
    for (const std::string& soname : sonames) {
      std::string file = LibraryFile(soname);
      EXPECT_FALSE(file.empty()) << soname << " is not installed here";
      argv.push_back(file);
    }
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
  }

  std::vector<std::string> RunEnv() const { return QuickRunEnv(packages_); }
  // Whether one line of the log holds |start| and then |library|, which
  // the loader names by its path or its name.
  bool LogHasLine(const std::string& start, const std::string& library) const {
    std::string log = Log();
    for (size_t at = log.find(start); at != std::string::npos;
         at = log.find(start, at + 1)) {
      size_t end = log.find('\n', at);
      if (log.substr(at, end - at).find(library) != std::string::npos)
        return true;
    }
    return false;
  }
  // The run's environment on a GNOME desktop whose proxy settings name an
  // auto-config script that sends every request to a dead proxy.
  std::vector<std::string> DesktopWithDeadAutoConfig() {
    return WithDesktopAutoConfig(
        RunEnv(),
        "function FindProxyForURL(url, host) { return \"PROXY 127.0.0.1:" +
            std::to_string(PickFreePort()) + "\"; }\n");
  }
  // |argv| with a display named: the run says it uses the terminal, ends
  // when its input does, and logs why, naming |cause|.
  void ExpectTerminalInstead(const std::vector<std::string>& argv,
                             const std::string& cause) {
    std::vector<std::string> env = RunEnv();
    env.push_back("DISPLAY=:237");
    base::ChildProcess console;
    ASSERT_TRUE(console.Start(argv, env));
    EXPECT_TRUE(console.WaitForOutput(
        "The libraries the window needs are not installed, so the installer "
        "runs in this terminal.\n",
        kTimeout))
        << console.stdout_text() << console.stderr_text();
    console.CloseStdin();
    EXPECT_EQ(console.Wait(kTimeout), 0) << console.stderr_text();
    EXPECT_TRUE(LogHasLine(
        "[AU] The installer window's libraries cannot be loaded: ", cause))
        << Log();
  }
  std::string HostSwitch() const {
    return "--host=" + server_.Url("/script/good");
  }

  const platform::TestPackages* packages_ = nullptr;
  TestHttpServer server_;
  std::vector<std::string> bytes_;
  std::filesystem::path empty_;
};

TEST(NetInstallerNeededLibrariesTest, NeitherTheToolkitNorOptionalLibraries) {
  std::vector<std::string> needed = NeededLibraries(TALVO_NETINSTALLER_PATH);
  ASSERT_FALSE(needed.empty());
  std::regex loaded_on_demand(
      "lib(gtk|gdk|pango|cairo|atk|harfbuzz|X|xcb|wayland|epoxy|fontconfig|"
      "freetype|duktape|secret|gio|gobject|curl|xml2|icu|idn2|unistring|re2)."
      "*");
  for (const std::string& library : needed)
    EXPECT_FALSE(std::regex_match(library, loaded_on_demand)) << library;
}

// A server or a container: no toolkit, no auto-config engine, no keyring
// client. An unattended run installs; a run with a display named but no
// toolkit says why it uses the terminal.
TEST_F(NetInstallerLibrariesTest, InstallsWithoutTheToolkitOrOptionalOnes) {
  std::vector<std::string> hidden = kToolkit;
  hidden.push_back(kPacEngine);
  hidden.push_back(kSecret);
  base::ChildProcess unattended;
  ASSERT_TRUE(unattended.Start(
      Hiding(hidden, {TALVO_NETINSTALLER_PATH, "--unattended", HostSwitch()}),
      RunEnv()));
  EXPECT_EQ(unattended.Wait(kTimeout), 0) << unattended.stderr_text();
  EXPECT_EQ(Launched(), "0\n");

  ExpectTerminalInstead(
      Hiding(kToolkit, {TALVO_NETINSTALLER_PATH, HostSwitch()}), "libgtk-3");
  EXPECT_EQ(Launched(), "0\n");
}

// A toolkit older than the window's module, lacking functions it calls:
// the module is refused as it loads, so the run says so and goes on in the
// terminal instead of stopping at the first missing call.
TEST_F(NetInstallerLibrariesTest, AToolkitLackingFunctionsFallsBackAtOnce) {
  ExpectTerminalInstead(
      Hiding({kToolkit[0]}, {TALVO_NETINSTALLER_PATH, HostSwitch()},
             TALVO_TOOLKIT_WITHOUT_FUNCTIONS),
      "gtk_");
}

// An auto-config script whose proxy is dead: evaluated, it fails the run;
// without the engine, the evaluation fails as a broken script's does and
// the request goes direct.
TEST_F(NetInstallerLibrariesTest, AutoConfigWithoutItsEngineGoesDirect) {
  std::vector<std::string> env = DesktopWithDeadAutoConfig();

  base::ChildProcess with_engine;
  ASSERT_TRUE(with_engine.Start(
      {TALVO_NETINSTALLER_PATH, "--unattended", HostSwitch()}, env));
  EXPECT_NE(with_engine.Wait(kTimeout), 0) << with_engine.stderr_text();
  EXPECT_EQ(Launched(), "");

  base::ChildProcess without;
  ASSERT_TRUE(without.Start(
      Hiding({kPacEngine},
             {TALVO_NETINSTALLER_PATH, "--unattended", HostSwitch()}),
      env));
  EXPECT_EQ(without.Wait(kTimeout), 0) << without.stderr_text();
  EXPECT_EQ(Launched(), "0\n");
  EXPECT_TRUE(LogHasLine(
      "[AU] The proxy auto-config script cannot be evaluated: ", kPacEngine))
      << Log();
}

// The same desktop without GIO: its settings cannot be read, so the run
// knows of no proxy and goes direct.
TEST_F(NetInstallerLibrariesTest, DesktopSettingsWithoutGioGoDirect) {
  base::ChildProcess child;
  ASSERT_TRUE(child.Start(
      Hiding({kGio}, {TALVO_NETINSTALLER_PATH, "--unattended", HostSwitch()}),
      DesktopWithDeadAutoConfig()));
  EXPECT_EQ(child.Wait(kTimeout), 0) << child.stderr_text();
  EXPECT_EQ(Launched(), "0\n");
  EXPECT_TRUE(
      LogHasLine("[AU] The desktop's proxy settings cannot be read: ", kGio))
      << Log();
}

// Without libcurl or libxml2 no check can be made: the run says why in the
// log and ends as a failed check does, having fetched nothing. Without
// libcurl a window still comes up, since it is loaded only for the check.
TEST_F(NetInstallerLibrariesTest, WithoutTheHttpOrXmlLibraryNothingIsFetched) {
  const char kNoCurl[] = "[AU] No URL can be read and no request made: ";
  struct Case {
    const char* soname;
    const char* line;
  } cases[] = {
      {kCurl, kNoCurl},
      {kXml, "[AU] No request can be written and no answer read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soname);
    std::filesystem::remove(LogFile());
    base::ChildProcess unattended;
    ASSERT_TRUE(unattended.Start(
        Hiding({c.soname},
               {TALVO_NETINSTALLER_PATH, "--unattended", HostSwitch()}),
        RunEnv()));
    EXPECT_EQ(unattended.Wait(kTimeout), 3) << unattended.stderr_text();
    EXPECT_EQ(Launched(), "");
    EXPECT_TRUE(LogHasLine(c.line, c.soname)) << Log();
  }

  std::filesystem::remove(LogFile());
  platform::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  base::ChildProcess window;
  ASSERT_TRUE(window.Start(
      Hiding({kCurl}, {TALVO_NETINSTALLER_PATH, HostSwitch()}), RunEnv()));
  ASSERT_TRUE(base::WaitUntil([&] {
    return display.CountWindows("Talvo Zeph Installer") == 1;
  })) << window.stderr_text();
  ASSERT_EQ(kill(window.pid(), SIGTERM), 0);
  EXPECT_EQ(window.Wait(kTimeout), 0) << window.stderr_text();
  EXPECT_TRUE(LogHasLine(kNoCurl, kCurl)) << Log();
}

// The window's start leaves libcurl and its libraries alone: it is loaded
// for the check, after the user accepts.
TEST_F(NetInstallerLibrariesTest, TheWindowComesUpBeforeTheHttpLibrary) {
  platform::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  base::ChildProcess window;
  ASSERT_TRUE(window.Start({TALVO_NETINSTALLER_PATH, HostSwitch()}, RunEnv()));
  ASSERT_TRUE(base::WaitUntil([&] {
    return display.CountWindows("Talvo Zeph Installer") == 1;
  })) << window.stderr_text();
  std::ifstream maps_file("/proc/" + std::to_string(window.pid()) + "/maps");
  std::string maps((std::istreambuf_iterator<char>(maps_file)),
                   std::istreambuf_iterator<char>());
  ASSERT_NE(maps.find("libgtk-3"), std::string::npos);
  EXPECT_EQ(maps.find(kCurl), std::string::npos);
  ASSERT_EQ(kill(window.pid(), SIGTERM), 0);
  EXPECT_EQ(window.Wait(kTimeout), 0) << window.stderr_text();
}

// A proxy that asks for a sign-in, on a machine without the keyring's
// client: the dialog asks, the answer is used, nothing is saved.
TEST_F(NetInstallerLibrariesTest, SignsInToAProxyWithoutTheKeyring) {
  platform::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  TestSquidProxy proxy;
  ASSERT_TRUE(proxy.Start("alice", "secret", "TalvoTestRealm"));
  std::vector<std::string> env = RunEnv();
  env.push_back("https_proxy=" + proxy.Url());
  env.push_back("no_proxy=");
  base::ChildProcess child;
  ASSERT_TRUE(child.Start(
      Hiding({kSecret}, {TALVO_NETINSTALLER_PATH, HostSwitch()}), env));
  const std::string title = "Talvo Zeph Installer";
  ASSERT_TRUE(base::WaitUntil([&] { return display.CountWindows(title) == 1; }))
      << child.stderr_text();
  display.MovePointer(640, 512);
  ASSERT_TRUE(display.WaitUntilSettled());
  display.PressKey("Return");
  // Nothing is saved, so the check and the download each ask: the sign-in
  // dialog over the window, answered from the keyboard.
  for (const char* request : {"check", "download"}) {
    SCOPED_TRACE(request);
    ASSERT_TRUE(base::WaitUntil([&] {
      return display.CountWindows(title) == 2;
    })) << child.stderr_text();
    ASSERT_TRUE(display.WaitUntilTopWindowSettled(title));
    for (const char* key : {"a", "l", "i", "c", "e", "Tab", "s", "e", "c", "r",
                            "e", "t", "Return"})
      display.PressKey(key);
    ASSERT_TRUE(
        base::WaitUntil([&] { return display.CountWindows(title) != 2; }));
  }
  EXPECT_EQ(child.Wait(kTimeout), 0) << child.stderr_text();
  EXPECT_EQ(Launched(), "0\n");
  EXPECT_TRUE(proxy.WaitForAccessLogLine({"CONNECT", "alice"}, 20000));
  EXPECT_TRUE(
      LogHasLine("[AU] Proxy credentials are neither read nor "
                 "saved, and the sign-in offers no \"Remember\": ",
                 kSecret))
      << Log();
}

}  // namespace
}  // namespace talvo
