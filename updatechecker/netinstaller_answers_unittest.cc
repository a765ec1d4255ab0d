// The real program answers at any moment: a quit request ends it at once
// whatever it waits for (a silent server, a stalled download, the package's
// installer), the window keeps answering while the server is asked, and
// neither a closed standard input nor long directory names stop it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/test/child_process.h"
#include "base/test/file_text.h"
#include "base/test/wait_until.h"
#include "platform/gtk/test/virtual_display.h"
#include "platform/os/test/test_packages.h"
#include "updatechecker/net/test/test_servers.h"
#include "updatechecker/test/netinstaller_process_test.h"

namespace talvo {
namespace {

using base::kGenerousDeadline;
using base::WaitUntil;

// How soon a quit ends the transfer under way, even on a loaded machine.
constexpr std::chrono::milliseconds kQuitReaction(100);

// |env| with NAME set to |value| (NAME=value), replacing any earlier entry.
std::vector<std::string> With(std::vector<std::string> env,
                              const std::string& entry) {
  std::string name = entry.substr(0, entry.find('=') + 1);
  std::erase_if(
      env, [&name](const std::string& e) { return e.rfind(name, 0) == 0; });
  env.push_back(entry);
  return env;
}

class NetInstallerAnswersTest : public NetInstallerProcessTest {
 protected:
  std::filesystem::path LogFile() const {
    return temp_.path() / "state" / "talvo" / "zeph_autoupdate.log";
  }
  // The monotonic milliseconds of the first log line holding |text|; -1
  // when there is none.
  int64_t LogTick(const std::string& text) const {
    std::string log = base::FileText(LogFile());
    size_t at = log.find(text);
    if (at == std::string::npos)
      return -1;
    // "[pid:tid:date/time:TICK:LEVEL:..."
    size_t line = log.rfind('\n', at);
    size_t start = line == std::string::npos ? 0 : line + 1;
    std::vector<std::string> fields;
    std::stringstream prefix(log.substr(start + 1, at - start - 1));
    for (std::string field; std::getline(prefix, field, ':');)
      fields.push_back(field);
    return fields.size() > 3 ? std::stoll(fields[3]) : -1;
  }
  bool LogHas(const std::string& text) const {
    return base::FileText(LogFile()).find(text) != std::string::npos;
  }
  size_t CountIn(const std::filesystem::path& dir,
                 const std::string& prefix) const {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      count += entry.path().filename().string().rfind(prefix, 0) == 0;
    return count;
  }
};

// Interrupt, terminate and hang-up end an unattended run at once and with
// code 1 (ended otherwise), whether it waits for a server that never
// answers, for the rest of a download, or for the package's installer; the
// working directory goes.
TEST_F(NetInstallerAnswersTest, QuitSignalsEndTheRunWhateverItWaitsFor) {
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  TestHttpServer server;
  std::vector<std::string> bytes;
  ASSERT_TRUE(ServePackages(&server, {"good"}, &bytes));
  const std::string& good = bytes[0];
  server.SetScript("stall", base::Value::array(
                                {{{"status", 200},
                                  {"body", Offer(std::string(200, 'x'),
                                                 server.Url("/stall/100"))}}}));
  server.SetScript(
      "good", base::Value::array(
                  {{{"status", 200},
                    {"body", Offer(good, server.Url("/files/good.exe"))}}}));
  auto launches = temp_.path() / "launches";
  auto bundle = TrustBundle(platform::TestPackages::Get());

  struct Case {
    int signal;
    const char* waiting_for;
    std::string host;
    std::function<bool()> waiting;
  } cases[] = {
      {SIGTERM, "a silent server", silent.Url("https"),
       [&] { return LogHas("[AU] Sending request to"); }},
      {SIGINT, "a silent server", silent.Url("https"),
       [&] { return LogHas("[AU] Sending request to"); }},
      {SIGHUP, "a silent server", silent.Url("https"),
       [&] { return LogHas("[AU] Sending request to"); }},
      {SIGTERM, "a stalled download", server.Url("/script/stall"),
       [&] { return LogHas("[AU] Downloaded "); }},
      {SIGINT, "the installer", server.Url("/script/good"),
       [&] { return std::filesystem::exists(launches); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.waiting_for) + " " + strsignal(c.signal));
    std::filesystem::remove(LogFile());
    std::filesystem::remove(launches);
    std::vector<std::string> env = PackageEnv(bundle, launches);
    env.push_back("TALVO_AU_ENABLE_LOGGING=1");
    env.push_back("TALVO_TEST_PACKAGE_HOLD=600");
    base::ChildProcess child;
    ASSERT_TRUE(child.Start(
        {TALVO_NETINSTALLER_PATH, "--unattended", "--host=" + c.host}, env));
    ASSERT_TRUE(WaitUntil(c.waiting)) << child.stderr_text();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t killed_ms = now.tv_sec * 1000 + now.tv_nsec / 1000000;
    ASSERT_EQ(kill(child.pid(), c.signal), 0);
    EXPECT_EQ(child.Wait(kGenerousDeadline), 1) << child.stderr_text();
    // A transfer under way is woken, not left to notice within a second.
    if (c.host == silent.Url("https")) {
      int64_t aborted_ms = LogTick("[AU] Send Request status: 42");
      ASSERT_GE(aborted_ms, 0) << base::FileText(LogFile());
      EXPECT_LT(aborted_ms - killed_ms, kQuitReaction.count());
    }
    EXPECT_EQ(WorkingDirCount(), 0u);
  }
  // The installer was left to finish its work, and the log says so.
  EXPECT_TRUE(LogHas(
      "[AU] The run is ending while the installer runs; it is left to finish"));
}

// With standard input closed and no display, the console reads the end of
// its input and quits, instead of taking one of its own descriptors for
// the user's answer.
TEST_F(NetInstallerAnswersTest, ClosedStandardInputQuitsTheConsole) {
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  base::ChildProcess child;
  child.set_stdin_closed(true);
  ASSERT_TRUE(child.Start(
      {TALVO_NETINSTALLER_PATH, "--host=" + silent.Url("https")}, Env()));
  EXPECT_EQ(child.Wait(kGenerousDeadline), 0) << child.stderr_text();
  EXPECT_NE(child.stdout_text().find("Press Enter to install"),
            std::string::npos);
  EXPECT_EQ(child.stdout_text().find("Checking for the latest version"),
            std::string::npos);
  EXPECT_EQ(WorkingDirCount(), 0u);
}

// The channel's socket lives in the runtime or temporary directory; a long
// or unusable one must not stop the run, and a directory made for the
// socket alone goes with the run.
TEST_F(NetInstallerAnswersTest, LongOrUnusableDirectoriesDoNotStopTheRun) {
  TestHttpServer server;
  ASSERT_TRUE(server.Start());
  server.SetScript("none", base::Value::array(
                               {{{"status", 200}, {"body", "<autoupdate/>"}}}));
  auto long_runtime =
      temp_.path() / std::string(60, 'r') / std::string(60, 'u');
  std::filesystem::create_directories(long_runtime);
  std::filesystem::permissions(long_runtime, std::filesystem::perms::owner_all);
  auto long_temp = temp_.path() / std::string(60, 't') / std::string(60, 'm');
  std::filesystem::create_directories(long_temp);
  // Another user's (or anything's) "talvo-UID": the socket needs a
  // directory of its own.
  auto taken_temp = temp_.path() / "taken";
  std::filesystem::create_directories(taken_temp);
  std::ofstream(taken_temp / ("talvo-" + std::to_string(geteuid())))
      << "not a directory";

  // A missing temporary directory falls back to the machine's /tmp: that
  // run gets a /tmp of its own in a private mount namespace, with the
  // test's folders bound back in, so that nothing of it stays.
  const bool can_mount =
      geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0;
  const std::vector<std::string> own_tmp = {
      "/usr/bin/unshare", "-m", "/bin/sh", "-c",
      "a=$1; b=$2; c=$3; shift 3; mount --bind /tmp /mnt && "
      "mount -t tmpfs tmpfs /tmp || exit 99; for d in \"$a\" \"$b\" \"$c\"; "
      "do case $d in /tmp/*) mkdir -p \"$d\" && "
      "mount --bind \"/mnt${d#/tmp}\" \"$d\" || exit 99;; esac; done; "
      "exec \"$@\"",
      "sh", temp_.path().string(),
      TestCertificates::Get()->ca_cert.parent_path().string(),
      // The program itself, when its build lies in /tmp.
      std::filesystem::path(TALVO_NETINSTALLER_PATH).parent_path().string()};

  struct Case {
    const char* name;
    std::vector<std::string> env;
    std::filesystem::path temp;
    bool own_tmp = false;
  } cases[] = {
      {"long runtime directory",
       {"XDG_RUNTIME_DIR=" + long_runtime.string()},
       temp_.path()},
      {"long temporary directory", {"TMPDIR=" + long_temp.string()}, long_temp},
      {"missing temporary directory",
       {"TMPDIR=" + (temp_.path() / "missing").string()},
       "",
       true},
      {"taken private directory",
       {"TMPDIR=" + taken_temp.string()},
       taken_temp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> env = Env();
    for (const std::string& entry : c.env)
      env = With(env, entry);
    std::vector<std::string> argv;
    if (c.own_tmp) {
      if (!can_mount)
        continue;
      argv = own_tmp;
    }
    argv.insert(argv.end(), {TALVO_NETINSTALLER_PATH, "--unattended",
                             "--host=" + server.Url("/script/none")});
    base::ChildProcess child;
    ASSERT_TRUE(child.Start(argv, env));
    EXPECT_EQ(child.Wait(kGenerousDeadline), 2)
        << child.stdout_text() << child.stderr_text();
    if (c.temp.empty())
      continue;
    EXPECT_EQ(CountIn(c.temp, "scoped_dir"), 0u);
    EXPECT_EQ(CountIn(c.temp, "talvo-pipe-"), 0u);
  }
}

// The window's thread never waits for the server: while the check hangs on
// a silent server the close box still asks, Yes ends the run, and a quit
// signal while the question is open takes the question with it.
TEST_F(NetInstallerAnswersTest, TheWindowAnswersWhileTheServerIsSilent) {
  platform::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  const std::string title = "Talvo Zeph Installer";
  for (bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "signal" : "Yes");
    std::filesystem::remove(LogFile());
    std::vector<std::string> env =
        With(Env(), "DISPLAY=" + std::string(getenv("DISPLAY")));
    env.push_back("LC_ALL=en_US.UTF-8");
    env.push_back("TALVO_AU_ENABLE_LOGGING=1");
    base::ChildProcess child;
    ASSERT_TRUE(child.Start(
        {TALVO_NETINSTALLER_PATH, "--host=" + silent.Url("https")}, env));
    ASSERT_TRUE(WaitUntil([&] { return display.CountWindows(title) == 1; }))
        << child.stderr_text();
    display.MovePointer(640, 512);
    ASSERT_TRUE(display.WaitUntilSettled());
    display.PressKey("Return");
    ASSERT_TRUE(WaitUntil([&] { return LogHas("[AU] Sending request to"); }));
    ASSERT_TRUE(display.RequestClose(title));
    ASSERT_TRUE(WaitUntil([&] { return display.CountWindows(title) == 2; }));
    if (by_signal)
      ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    else
      display.PressKeyUntil(
          "y", [&] { return display.CountWindows(title) == 0; }, /*alt=*/true);
    EXPECT_EQ(child.Wait(kGenerousDeadline), 0) << child.stderr_text();
    EXPECT_EQ(display.CountWindows(title), 0);
    EXPECT_EQ(WorkingDirCount(), 0u);
  }
}

// A server's header with a carriage return, a C1 control and a
// right-to-left override reaches the log escaped, on its own line.
TEST_F(NetInstallerAnswersTest, ServerHeadersCannotForgeALogLine) {
  TestHttpServer server;
  ASSERT_TRUE(server.Start());
  server.SetScript(
      "hostile", base::Value::array({{{"status", 200},
                                      {"body", "<autoupdate/>"},
                                      {"headers",
                                       {{"X-Note",
                                         "a\r[1:2:0101/000000:3:ERROR:x.cc(1)] "
                                         "forged\xc2\x9b"
                                         "2J\xe2\x80\xae"
                                         "gpj.exe"}}}}}));
  std::vector<std::string> env = Env();
  env.push_back("TALVO_AU_ENABLE_LOGGING=1");
  base::ChildProcess child;
  ASSERT_TRUE(child.Start({TALVO_NETINSTALLER_PATH, "--unattended",
                           "--host=" + server.Url("/script/hostile")},
                          env));
  EXPECT_EQ(child.Wait(kGenerousDeadline), 2);
  std::string log;
  ASSERT_EQ(base::ReadFileToString(LogFile(), &log), base::ReadFileResult::kOk);
  EXPECT_NE(
      log.find(
          "X-Note: a\\x0d[1:2:0101/000000:3:ERROR:x.cc(1)] forged\\xc2\\x9b"
          "2J"
          "\\xe2\\x80\\xae"
          "gpj.exe"),
      std::string::npos);
  EXPECT_EQ(log.find('\r'), std::string::npos);
  EXPECT_EQ(log.find("\xe2\x80\xae"), std::string::npos);
  EXPECT_EQ(log.find("\xc2\x9b"), std::string::npos);
  // Every line starts with the program's own prefix.
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(line.rfind("[" + std::to_string(child.pid()) + ":", 0), 0u)
        << line;
}

// With a display, a second copy says so in a box of its own, in the user's
// language; the run ends when the box is dismissed.
TEST_F(NetInstallerAnswersTest, ASecondCopyWithAWindowSaysSoInABox) {
  base::ChildProcess first;
  ASSERT_TRUE(first.Start({TALVO_NETINSTALLER_PATH}, Env()));
  ASSERT_TRUE(first.WaitForOutput("Press Enter to install", kGenerousDeadline));
  platform::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  std::vector<std::string> env =
      With(Env(), "DISPLAY=" + std::string(getenv("DISPLAY")));
  env.push_back("LC_ALL=fr_FR.UTF-8");
  base::ChildProcess second;
  ASSERT_TRUE(second.Start({TALVO_NETINSTALLER_PATH}, env));
  const std::string title = "Programme d'installation de Talvo Zeph";
  ASSERT_TRUE(WaitUntil([&] { return display.CountWindows(title) == 1; }))
      << second.stderr_text();
  EXPECT_TRUE(WaitUntil(
      [&] { return LogHas("[AU] Another instance holds the lock"); }));
  display.MovePointer(640, 512);
  EXPECT_TRUE(display.PressKeyUntil(
      "Return", [&] { return display.CountWindows(title) == 0; }));
  EXPECT_EQ(second.Wait(kGenerousDeadline), 0)
      << second.stderr_text() << second.stdout_text() << [&] {
           std::string log;
           base::ReadFileToString(LogFile(), &log);
           return log;
         }();
  EXPECT_EQ(display.CountWindows(title), 0);
  first.CloseStdin();
  EXPECT_EQ(first.Wait(kGenerousDeadline), 0);
}

}  // namespace
}  // namespace talvo
