#include "updatechecker/netinstaller_main.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "base/command_line.h"
#include "base/file_util.h"
#include "base/path_util.h"
#include "base/test/child_process.h"
#include "base/test/scoped_temp_dir.h"
#include "base/test/wait_until.h"
#include "platform/gtk/test/virtual_display.h"
#include "platform/os/exclusive_file.h"
#include "platform/os/test/test_packages.h"
#include "platform/os/user_registry.h"
#include "updatechecker/net/test/test_servers.h"
#include "updatechecker/run_helpers.h"
#include "updatechecker/test/netinstaller_process_test.h"

namespace talvo {
namespace {

// Every wait is for a state; on a loaded machine it may take long.
constexpr std::chrono::milliseconds kTimeout = base::kGenerousDeadline;
const char kPrompt[] = "Press Enter to install";

TEST(NetInstallerSwitchesTest, ForgedSwitchesReplaceTheCallers) {
  const char* argv[] = {
      "zeph",      "--version=9.9.9.9", "--pipeid=caller", "--profile=/caller",
      "--lang=de", "--producttype=beta"};
  base::CommandLine command_line(6, argv);
  AppendNetInstallerSwitches(&command_line, "/tmp/scoped_dirXYZ");
  EXPECT_EQ(command_line.GetSwitchValueASCII("version"), "0.0.0.0");
  EXPECT_EQ(command_line.GetSwitchValueASCII("pipeid"),
            MakePipeId("/tmp/scoped_dirXYZ", "netinstaller"));
  EXPECT_EQ(command_line.GetSwitchValuePath("profile"), "/tmp/scoped_dirXYZ");
  EXPECT_EQ(command_line.GetSwitchValuePath("downloaddir"),
            "/tmp/scoped_dirXYZ");
  EXPECT_TRUE(command_line.HasSwitch("nometrics"));
  EXPECT_EQ(command_line.GetSwitchValueASCII("producttype"), "");
  EXPECT_EQ(command_line.GetSwitchValueASCII("lang"), "de");
}

class NetInstallerMainTest : public NetInstallerProcessTest {
 protected:
  // /script/down offers a package whose two mirrors fail every time.
  static void SetBothMirrorsFailScript(TestHttpServer* server) {
    server->SetScript(
        "down", base::Value::array(
                    {{{"status", 200},
                      {"body", Offer("", server->Url("/status/503"),
                                     server->Url("/status/502"), "2.0", "p.exe",
                                     " size=\"9\" checksum=\"ab\"")}}}));
  }
  // Runs |argv| with the built-in server out of reach until the check
  // begins, then interrupts it: the run ends as cancelled.
  void RunToTheCheckAndInterrupt(const std::vector<std::string>& argv,
                                 base::ChildProcess* child) {
    std::vector<std::string> env = Env();
    env.push_back("https_proxy=http://127.0.0.1:9");
    ASSERT_TRUE(child->Start(argv, env));
    ASSERT_TRUE(
        child->WaitForOutput("Checking for the latest version...", kTimeout))
        << child->stdout_text();
    kill(child->pid(), SIGTERM);
    EXPECT_EQ(child->Wait(kTimeout), 1);
  }
};

TEST_F(NetInstallerMainTest, PrintYourVersionPrintsOnlyTheVersion) {
  base::ChildProcess child;
  ASSERT_TRUE(
      child.Start({TALVO_NETINSTALLER_PATH, "--printyourversion"}, Env()));
  EXPECT_EQ(child.Wait(kTimeout), 0);
  EXPECT_EQ(child.stdout_text(), "1.2.2459.0");
  EXPECT_EQ(WorkingDirCount(), 0u);
}

// A second copy says, in the user's language, that the installer is already
// running, and ends at once; unattended, with its own exit code.
TEST_F(NetInstallerMainTest, HelpPrintsTheUsageAndStartsNothing) {
  for (const char* help : {"--help", "-h"}) {
    base::ChildProcess child;
    ASSERT_TRUE(child.Start({TALVO_NETINSTALLER_PATH, help}, Env()));
    EXPECT_EQ(child.Wait(kTimeout), 0) << help;
    const std::string& out = child.stdout_text();
    for (const char* part :
         {"Usage: zeph_netinstaller", "--unattended", "--host=URL",
          "Exit codes with --unattended (without it, always 0):\n  0  "
          "installed",
          "/state/talvo/zeph_autoupdate.log"})
      EXPECT_NE(out.find(part), std::string::npos) << help << ": " << out;
    EXPECT_EQ(child.stderr_text(), "") << help;
    EXPECT_EQ(WorkingDirCount(), 0u) << help;
  }
}

// A --host value that cannot be used and a switch the program does not
// know are said, in the log and on the terminal, before the run goes on
// with the built-in server; an interrupt then says the installation was
// cancelled.
TEST_F(NetInstallerMainTest, AnUnusedHostIsToldAndAnInterruptIsACancel) {
  base::ChildProcess child;
  ASSERT_NO_FATAL_FAILURE(RunToTheCheckAndInterrupt(
      {TALVO_NETINSTALLER_PATH, "--unattended", "--host=not a url",
       "--unatended", "--all-user=1"},
      &child));
  const std::string warning =
      "The --host value \"not a url\" is not a valid URL; the built-in "
      "update server ";
  EXPECT_NE(child.stderr_text().find(warning), std::string::npos)
      << child.stderr_text();
  EXPECT_NE(child.stdout_text().find("\nInstallation cancelled.\n"),
            std::string::npos)
      << child.stdout_text();
  std::string log;
  base::ReadFileToString(
      temp_.path() / "state" / "talvo" / "zeph_autoupdate.log", &log);
  EXPECT_NE(log.find("ERROR"), std::string::npos);
  EXPECT_NE(log.find("[AU] " + warning), std::string::npos) << log;
  const std::string unknown =
      "Unknown switches are ignored: --all-user, --unatended\n";
  EXPECT_NE(child.stderr_text().find(unknown), std::string::npos)
      << child.stderr_text();
  EXPECT_NE(log.find("[AU] " + unknown), std::string::npos) << log;
}

// With both streams on one terminal the warnings come first: the HTTP
// library that reading --host needs is still loading while the run starts
// its parts, and the front end's first line must wait for them.
TEST_F(NetInstallerMainTest, StartupWarningsComeBeforeTheFirstLine) {
  base::ChildProcess child;
  ASSERT_NO_FATAL_FAILURE(RunToTheCheckAndInterrupt(
      {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>&1", TALVO_NETINSTALLER_PATH,
       "--unattended", "--host=not a url", "--unatended"},
      &child));
  EXPECT_EQ(child.stdout_text().rfind(
                "Unknown switches are ignored: --unatended\n"
                "The --host value \"not a url\" is not a valid URL; ",
                0),
            0u)
      << child.stdout_text();
}

TEST_F(NetInstallerMainTest, SecondInstanceFromTheSamePathEndsAtOnce) {
  base::ChildProcess first;
  ASSERT_TRUE(first.Start({TALVO_NETINSTALLER_PATH}, Env()));
  ASSERT_TRUE(first.WaitForOutput(kPrompt, kTimeout)) << first.stderr_text();
  EXPECT_EQ(WorkingDirCount(), 1u);

  struct Case {
    std::vector<std::string> args;
    const char* locale;
    int exit_code;
    const char* line;
  } cases[] = {
      {{}, "en_US.UTF-8", 0, "The Talvo Zeph installer is already running.\n"},
      {{"--unattended"},
       "de_DE.UTF-8",
       7,
       "Das Talvo Zeph-Installationsprogramm wird bereits "
       "ausgef\xc3\xbchrt.\n"},
      // What the switches got wrong comes first, as in any run.
      {{"--unattended", "--unatended"},
       "en_US.UTF-8",
       7,
       "Unknown switches are ignored: --unatended\n"
       "The Talvo Zeph installer is already running.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> argv = {TALVO_NETINSTALLER_PATH};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::vector<std::string> env = Env();
    env.push_back(std::string("LC_ALL=") + c.locale);
    base::ChildProcess second;
    ASSERT_TRUE(second.Start(argv, env));
    // It ends without waiting for input and removes its directory; the
    // user reads one plain line, the log the details.
    EXPECT_EQ(second.Wait(kTimeout), c.exit_code);
    EXPECT_EQ(second.stderr_text(), c.line);
    EXPECT_EQ(second.stdout_text().find(kPrompt), std::string::npos);
    EXPECT_EQ(WorkingDirCount(), 1u);
    std::string log;
    base::ReadFileToString(
        temp_.path() / "state" / "talvo" / "zeph_autoupdate.log", &log);
    EXPECT_NE(log.find("[AU] Another instance holds the lock"),
              std::string::npos);
  }

  first.CloseStdin();
  EXPECT_EQ(first.Wait(kTimeout), 0);
  EXPECT_EQ(WorkingDirCount(), 0u);
}

TEST_F(NetInstallerMainTest, CopiesAtDifferentPathsBothRun) {
  // Dots in the directories must not make the two paths share a lock.
  auto copy_a = temp_.path() / ".local" / "zeph-1.2" / "setup";
  auto copy_b = temp_.path() / ".local" / "zeph-1.3" / "setup";
  for (const auto& copy : {copy_a, copy_b}) {
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy_file(TALVO_NETINSTALLER_PATH, copy);
  }

  base::ChildProcess first, second;
  ASSERT_TRUE(first.Start({copy_a.string()}, Env()));
  ASSERT_TRUE(first.WaitForOutput(kPrompt, kTimeout));
  ASSERT_TRUE(second.Start({copy_b.string()}, Env()));
  EXPECT_TRUE(second.WaitForOutput(kPrompt, kTimeout)) << second.stderr_text();
  EXPECT_EQ(WorkingDirCount(), 2u);
  first.CloseStdin();
  second.CloseStdin();
  EXPECT_EQ(first.Wait(kTimeout), 0);
  EXPECT_EQ(second.Wait(kTimeout), 0);
  EXPECT_EQ(WorkingDirCount(), 0u);
}

// Another local user plants and holds the lock file where a shared
// temporary directory would have it, and may also squat the name of our
// private directory there: neither stops the run.
TEST_F(NetInstallerMainTest, LocksPlantedByAnotherUserDoNotStopTheRun) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(chmod(temp_.path().c_str(), 01777), 0);
  std::filesystem::path shared_lock =
      temp_.path() / base::FlattenPath(TALVO_NETINSTALLER_PATH);
  shared_lock.replace_extension();
  shared_lock += ".download.lock";
  const std::string squatted =
      (temp_.path() / ("talvo-" + std::to_string(geteuid()))).string();

  for (bool squat : {false, true}) {
    SCOPED_TRACE(squat ? "private directory squatted" : "shared lock planted");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t planter = fork();
    ASSERT_GE(planter, 0);
    if (planter == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0)
        _exit(1);
      int fd = open(shared_lock.c_str(), O_RDWR | O_CREAT, 0644);
      if (fd < 0 || flock(fd, LOCK_EX | LOCK_NB) != 0)
        _exit(1);
      if (squat && mkdir(squatted.c_str(), 0777) != 0)
        _exit(1);
      if (write(ready[1], "r", 1) != 1)
        _exit(1);
      pause();
      _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the planter could not plant";
    close(ready[0]);

    base::ChildProcess run;
    ASSERT_TRUE(run.Start({TALVO_NETINSTALLER_PATH}, Env()));
    EXPECT_TRUE(run.WaitForOutput(kPrompt, kTimeout)) << run.stderr_text();
    run.CloseStdin();
    EXPECT_EQ(run.Wait(kTimeout), 0);
    kill(planter, SIGKILL);
    waitpid(planter, nullptr, 0);
    std::filesystem::remove_all(squatted);
  }
}

// Ctrl-C, a closed terminal or kill end the run the way quitting does: the
// process returns and its working directory is gone.
TEST_F(NetInstallerMainTest, QuitSignalsEndTheRunAndRemoveTheWorkingDirectory) {
  TestHttpServer server;
  ASSERT_TRUE(server.Start());
  server.SetScript("down",
                   base::Value::array({{{"status", 500}, {"body", ""}}}));
  struct Case {
    int signal;
    bool during_check;
  } cases[] = {{SIGTERM, true}, {SIGINT, false}, {SIGHUP, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    base::ChildProcess child;
    ASSERT_TRUE(child.Start(
        {TALVO_NETINSTALLER_PATH, "--host=" + server.Url("/script/down")},
        Env()));
    ASSERT_TRUE(child.WaitForOutput(kPrompt, kTimeout));
    EXPECT_EQ(WorkingDirCount(), 1u);
    if (c.during_check) {
      ASSERT_TRUE(child.WriteStdin("\n"));
      ASSERT_TRUE(
          child.WaitForOutput("Checking for the latest version...", kTimeout));
    }
    ASSERT_EQ(kill(child.pid(), c.signal), 0);
    EXPECT_EQ(child.Wait(kTimeout), 0) << child.stderr_text();
    EXPECT_EQ(WorkingDirCount(), 0u);
  }
}

// A version with a carriage return and a line feed must not print a line
// of its own choosing on the console.
TEST_F(NetInstallerMainTest, ServerTextCannotForgeAConsoleLine) {
  TestHttpServer server;
  ASSERT_TRUE(server.Start());
  server.SetScript(
      "forged",
      base::Value::array(
          {{{"status", 200},
            {"body",
             "<autoupdate><product><files><name>Talvo Zeph</name>"
             "<version>1.0&#13;Talvo Zeph has been installed.&#10;&#x202e;"
             "</version><download><primary size=\"9\" checksum=\"ab\" "
             "filename=\"z.exe\">" +
                 server.Url("/stall/100") +
                 "</primary></download></files></product></autoupdate>"}}}));
  base::ChildProcess child;
  ASSERT_TRUE(child.Start(
      {TALVO_NETINSTALLER_PATH, "--host=" + server.Url("/script/forged")},
      Env()));
  ASSERT_TRUE(child.WaitForOutput(kPrompt, kTimeout));
  ASSERT_TRUE(child.WriteStdin("\n"));
  ASSERT_TRUE(child.WaitForOutput("has been installed....\n", kTimeout))
      << child.stdout_text();
  // The package's server stalls; the quit must not wait for its limit.
  kill(child.pid(), SIGTERM);
  EXPECT_EQ(child.Wait(kTimeout), 0);
  const std::string out = child.stdout_text();
  EXPECT_NE(
      out.find(
          "Downloading Talvo Zeph 1.0 Talvo Zeph has been installed....\n"),
      std::string::npos)
      << out;
  EXPECT_EQ(out.find('\r'), std::string::npos);
  EXPECT_EQ(out.find("\nTalvo Zeph has been installed."), std::string::npos)
      << out;
  EXPECT_EQ(out.find("\xe2\x80\xae"), std::string::npos);
}

// The whole installation through the real program: the server offers a
// signed package, the run downloads, verifies and starts it, and ends.
TEST_F(NetInstallerMainTest, AcceptedRunAsksTheServerAndActsOnItsAnswer) {
  const platform::TestPackages* packages = platform::TestPackages::Get();
  ASSERT_TRUE(packages);
  auto files = temp_.path() / "files";
  std::filesystem::create_directories(files);
  std::filesystem::copy_file(packages->Package("good"),
                             files / "zeph_setup.exe");
  std::string package_bytes;
  base::ReadFileToString(files / "zeph_setup.exe", &package_bytes);
  auto bundle = TrustBundle(packages);
  auto launches = temp_.path() / "launches";

  TestHttpServer server;
  TestHttpServer::Options options;
  options.files_dir = files;
  ASSERT_TRUE(server.Start(options));
  server.SetScript("none", base::Value::array(
                               {{{"status", 200}, {"body", "<autoupdate/>"}}}));
  server.SetScript(
      "package",
      base::Value::array(
          {{{"status", 200},
            {"body", Offer(package_bytes, server.Url("/files/zeph_setup.exe"),
                           "", "1.2.3.4", "zeph_setup.exe")}}}));
  struct Case {
    const char* script;
    std::vector<std::string> lines;
  } cases[] = {
      {"none",
       {"Checking for the latest version...",
        "An error occurred while attempting to install Talvo Zeph!"}},
      {"package",
       {"Downloading Talvo Zeph 1.2.3.4...", "Installing...",
        "Talvo Zeph has been installed."}},
  };
  for (const auto& c : cases) {
    base::ChildProcess child;
    std::vector<std::string> env = PackageEnv(bundle, launches);
    env.push_back("DISPLAY=");  // The text console.
    ASSERT_TRUE(child.Start(
        {TALVO_NETINSTALLER_PATH, "--host=" + server.Url("/script/") + c.script,
         "--version=7.7.7.7", "--lang=pt-BR"},
        env));
    ASSERT_TRUE(child.WaitForOutput(kPrompt, kTimeout));
    ASSERT_TRUE(child.WriteStdin("\n"));
    for (const auto& line : c.lines)
      EXPECT_TRUE(child.WaitForOutput(line, kTimeout))
          << child.stdout_text() << child.stderr_text();
    // The run ends by itself once the outcome is shown.
    EXPECT_EQ(child.Wait(kTimeout), 0);
  }
  EXPECT_EQ(WorkingDirCount(), 0u);
  // Started once, for the current user, not as the default browser.
  std::string launched;
  base::ReadFileToString(launches, &launched);
  EXPECT_EQ(launched, "0\n");

  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[2]["path"], "/files/zeph_setup.exe");
  // The forged version and the window's language (the caller's "lang" until
  // the installer window offers a choice) reach the server.
  EXPECT_EQ(requests[0]["body"],
            "<?xml version=\"1.0\"?>\n"
            "<autoupdate schema-version=\"2.1\" type=\"automatic\"><system>"
            "<platform opsys=\"Windows\" opsys-version=\"10\" arch=\"i386\" "
            "package=\"EXE\"/>"
            "</system><product installer-settings-ro=\"1\" name=\"Talvo Halcyn "
            "Developer\" "
            "version=\"0.0.0.0\" language=\"pt-BR\" edition=\"\" "
            "tracking=\"\"/></autoupdate>\n");
  // Each run counted its attempt in the user's registry.
  std::string attempts;
  platform::CreateUserRegistryAt(temp_.path() / "config" / "talvo" /
                                 "registry" / "HKEY_CURRENT_USER")
      ->QueryValue("Software\\Talvo Software", "ATTEMPTS", &attempts);
  EXPECT_EQ(attempts, "2");
}

}  // namespace
}  // namespace talvo

namespace talvo {
namespace {

// Scripted installs: no window, the choices from the switches, and an exit
// code that tells the outcome.
TEST_F(NetInstallerMainTest, UnattendedRunsEndWithTheirOutcomesCode) {
  const platform::TestPackages* packages = platform::TestPackages::Get();
  ASSERT_TRUE(packages);
  auto files = temp_.path() / "files";
  std::filesystem::create_directories(files);
  for (const char* name : {"good", "ltd"})
    std::filesystem::copy_file(packages->Package(name),
                               files / (std::string(name) + ".exe"));
  auto bundle = TrustBundle(packages);
  TestHttpServer server;
  TestHttpServer::Options options;
  options.files_dir = files;
  ASSERT_TRUE(server.Start(options));
  // Both mirrors serve |file|, under two names.
  auto offer = [&](const std::string& file) {
    std::string bytes;
    base::ReadFileToString(files / file, &bytes);
    return Offer(bytes, server.Url("/files/" + file),
                 server.Url("/files/" + file));
  };
  server.SetScript(
      "good",
      base::Value::array({{{"status", 200}, {"body", offer("good.exe")}}}));
  server.SetScript("ltd", base::Value::array(
                              {{{"status", 200}, {"body", offer("ltd.exe")}}}));
  server.SetScript("none", base::Value::array(
                               {{{"status", 200}, {"body", "<autoupdate/>"}}}));
  server.SetScript(
      "busy", base::Value::array(
                  {{{"status", 200},
                    {"body", "<autoupdate><retry>1</retry></autoupdate>"}}}));
  SetBothMirrorsFailScript(&server);
  struct Case {
    const char* script;
    std::vector<std::string> switches;
    const char* installer_exit;
    int exit_code;
    // The last word, but for where the log is: the headline and the cause.
    const char* line;
    const char* launches;
  } cases[] = {
      {"good",
       {"--all-users", "--make-default"},
       "0",
       0,
       "Talvo Zeph has been installed.",
       "2 [--make-vazedu-default] [--system-level]\n"},
      {"good", {}, "0", 0, "for the current user.", "0\n"},
      {"none",
       {},
       "0",
       2,
       "An error occurred while attempting to install Talvo Zeph!\n"
       "The server offers no package for this computer.",
       ""},
      {"busy",
       {},
       "0",
       3,
       "An error occurred while attempting to install Talvo Zeph!",
       ""},
      {"ltd",
       {},
       "0",
       5,
       "The package is corrupted.\n"
       "The package is not signed by Talvo Software AS.",
       ""},
      {"good",
       {},
       "7",
       6,
       "The package is corrupted.\n"
       "The package's installer ended with code 7.",
       "0\n0\n"},
      {"down",
       {},
       "0",
       4,
       "Failed to download Talvo Zeph.\n"
       "The server answered with an error (502).",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " exit " + c.installer_exit);
    auto launches = temp_.path() / "launches";
    std::filesystem::remove(launches);
    std::vector<std::string> env = PackageEnv(bundle, launches);
    env.push_back("DISPLAY=");
    env.push_back(std::string("TALVO_TEST_PACKAGE_EXIT=") + c.installer_exit);
    // Six failed attempts take milliseconds instead of minutes.
    env.push_back("TALVO_RETRY_BASE_MS_FOR_TESTING=1");
    std::vector<std::string> argv = {
        TALVO_NETINSTALLER_PATH, "--unattended",
        "--host=" + server.Url("/script/") + c.script};
    argv.insert(argv.end(), c.switches.begin(), c.switches.end());
    base::ChildProcess child;
    ASSERT_TRUE(child.Start(argv, env));
    child.CloseStdin();  // Nothing is read.
    EXPECT_EQ(child.Wait(kTimeout), c.exit_code)
        << child.stdout_text() << child.stderr_text();
    const std::string out = child.stdout_text();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    // A failure is the last word but for where the log is.
    if (c.exit_code != 0) {
      std::string rest = out.substr(out.rfind(c.line) + strlen(c.line));
      EXPECT_TRUE(rest == "\n" ||
                  (rest.starts_with("\nThe installation log is in ") &&
                   std::count(rest.begin(), rest.end(), '\n') == 2))
          << out;
      // A script that reads only the errors reads the same.
      EXPECT_NE(child.stderr_text().find(std::string(c.line) + "\n"),
                std::string::npos)
          << child.stderr_text();
    }
    EXPECT_EQ(out.find(kPrompt), std::string::npos);
    // Three attempts on each mirror: two retries on the first, the switch
    // to the second, and two retries there.
    size_t retries = 0;
    for (size_t at = out.find("trying again"); at != std::string::npos;
         at = out.find("trying again", at + 1))
      ++retries;
    EXPECT_EQ(retries, c.exit_code == 4 ? 5u : 0u) << out;
    std::string launched;
    base::ReadFileToString(launches, &launched);
    EXPECT_EQ(launched, c.launches);
  }
  EXPECT_EQ(WorkingDirCount(), 0u);
}

// The log outlives the run's working directory, and an error says where.
TEST_F(NetInstallerMainTest, TheLogSurvivesTheRun) {
  TestHttpServer server;
  ASSERT_TRUE(ServeNoUpdate(&server));
  auto log = temp_.path() / "state" / "talvo" / "zeph_autoupdate.log";
  for (const char* logging : {"--enablelogging", "--v=0"}) {
    base::ChildProcess child;
    ASSERT_TRUE(child.Start({TALVO_NETINSTALLER_PATH, "--unattended", logging,
                             "--host=" + server.Url("/script/none")},
                            Env()));
    EXPECT_EQ(child.Wait(kTimeout), 2);
    EXPECT_NE(
        child.stdout_text().find("The installation log is in " + log.string()),
        std::string::npos)
        << child.stdout_text();
  }
  EXPECT_EQ(WorkingDirCount(), 0u);
  std::string text;
  ASSERT_EQ(base::ReadFileToString(log, &text), base::ReadFileResult::kOk);
  // Both runs appended; the first one verbosely.
  EXPECT_NE(text.find("[AU] Send request start"), std::string::npos);
  struct stat info {};
  ASSERT_EQ(stat(log.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A read-only home: the log goes where it outlives the run, the messages
// name that file, and each refusal in the log names its real cause.
TEST_F(NetInstallerMainTest, AReadOnlyHomeKeepsTheLogElsewhere) {
  if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "mounts in a private namespace need root";
  TestHttpServer server;
  ASSERT_TRUE(ServeNoUpdate(&server));
  std::vector<std::string> home;
  for (const char* folder : {"state", "cache", "config"}) {
    home.push_back((temp_.path() / folder).string());
    std::filesystem::create_directories(home.back());
  }
  const std::filesystem::path log = temp_.path() /
                                    ("talvo-" + std::to_string(geteuid())) /
                                    "zeph_autoupdate.log";
  const std::string read_only =
      "for f in \"$1\" \"$2\" \"$3\"; do mount --bind \"$f\" \"$f\" && "
      "mount -o remount,bind,ro \"$f\" || exit 99; done; shift 3; "
      "exec \"$@\"";
  for (const char* what : {"--help", "--unattended"}) {
    SCOPED_TRACE(what);
    base::ChildProcess child;
    ASSERT_TRUE(
        child.Start({"/usr/bin/unshare", "-m", "/bin/sh", "-c", read_only, "sh",
                     home[0], home[1], home[2], TALVO_NETINSTALLER_PATH, what,
                     "--host=" + server.Url("/script/none")},
                    Env()));
    child.CloseStdin();
    EXPECT_EQ(child.Wait(kTimeout), std::string(what) == "--help" ? 0 : 2)
        << child.stderr_text();
    EXPECT_NE(child.stdout_text().find(log.string()), std::string::npos)
        << child.stdout_text();
  }
  std::string text;
  ASSERT_EQ(base::ReadFileToString(log, &text), base::ReadFileResult::kOk);
  EXPECT_NE(text.find("[AU] The log is not kept in " + home[0] +
                      "/talvo: it cannot be made: Read-only file system"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("[AU] The download cache \"" + home[1] +
                      "/talvo\" is not used: it cannot be made: Read-only "
                      "file system"),
            std::string::npos);
  EXPECT_EQ(text.find("No such file or directory"), std::string::npos) << text;
  EXPECT_EQ(WorkingDirCount(), 0u);
}

// The run says the installation begins before the package's installer
// says anything, into the one stream they share.
TEST_F(NetInstallerMainTest, InstallingIsToldBeforeTheInstallerSpeaks) {
  const platform::TestPackages* packages = platform::TestPackages::Get();
  ASSERT_TRUE(packages);
  TestHttpServer server;
  std::vector<std::string> bytes;
  ASSERT_TRUE(ServeGoodOffer(&server, &bytes));
  std::vector<std::string> env = QuickRunEnv(packages);
  env.push_back("TALVO_TEST_PACKAGE_SAY=the package's installer speaks");
  base::ChildProcess child;
  ASSERT_TRUE(child.Start({TALVO_NETINSTALLER_PATH, "--unattended",
                           "--host=" + server.Url("/script/good")},
                          env));
  child.CloseStdin();
  EXPECT_EQ(child.Wait(kTimeout), 0) << child.stderr_text();
  const std::string& out = child.stdout_text();
  size_t installing = out.find("Installing...");
  size_t spoke = out.find("the package's installer speaks");
  ASSERT_NE(spoke, std::string::npos) << out;
  EXPECT_LT(installing, spoke) << out;
}

// A run killed outright leaves its working directory and its channel's
// socket; the next run removes them, and nothing of a run it cannot prove
// gone: a live one's, or one not yet marked in use.
TEST_F(NetInstallerMainTest, AKilledRunsLeftoversGoWithTheNextRun) {
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  const std::filesystem::path sockets =
      temp_.path() / ("talvo-" + std::to_string(geteuid()));
  auto channel_sockets = [&] {
    size_t count = 0;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(sockets, error))
      count += entry.is_socket();
    return count;
  };
  base::ChildProcess killed;
  ASSERT_TRUE(killed.Start({TALVO_NETINSTALLER_PATH, "--unattended",
                            "--host=" + silent.Url("https")},
                           Env()));
  ASSERT_TRUE(base::WaitUntil(
      [&] { return WorkingDirCount() == 1 && channel_sockets() == 1; }));
  ASSERT_EQ(kill(killed.pid(), SIGKILL), 0);
  killed.Wait(kTimeout);
  ASSERT_EQ(WorkingDirCount(), 1u);

  const std::filesystem::path live = temp_.path() / "scoped_dirLive";
  const std::filesystem::path unmarked = temp_.path() / "scoped_dirNew";
  std::filesystem::create_directories(live);
  std::filesystem::create_directories(unmarked);
  platform::ExclusiveFile held;
  ASSERT_EQ(held.Open(live / ".in_use"),
            platform::ExclusiveFile::Result::kOpened);

  TestHttpServer server;
  ASSERT_TRUE(ServeNoUpdate(&server));
  base::ChildProcess next;
  ASSERT_TRUE(next.Start({TALVO_NETINSTALLER_PATH, "--unattended",
                          "--host=" + server.Url("/script/none")},
                         Env()));
  EXPECT_EQ(next.Wait(kTimeout), 2) << next.stderr_text();
  EXPECT_EQ(WorkingDirCount(), 2u);
  EXPECT_TRUE(std::filesystem::exists(live / ".in_use"));
  EXPECT_TRUE(std::filesystem::exists(unmarked));
  EXPECT_EQ(channel_sockets(), 0u);
}

// A state folder on a full disk: the log goes elsewhere, as for a
// read-only home, and the file the messages name holds the run's lines.
TEST_F(NetInstallerMainTest, AFullLogDiskKeepsTheLogElsewhere) {
  if (geteuid() != 0 || std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "mounts in a private namespace need root";
  TestHttpServer server;
  ASSERT_TRUE(ServeNoUpdate(&server));
  const std::filesystem::path state = temp_.path() / "state";
  std::filesystem::create_directories(state);
  const std::filesystem::path log = temp_.path() /
                                    ("talvo-" + std::to_string(geteuid())) /
                                    "zeph_autoupdate.log";
  base::ChildProcess child;
  ASSERT_TRUE(child.Start(
      {"/usr/bin/unshare", "-m", "/bin/sh", "-c",
       "s=$1; shift; mount -t tmpfs -o size=256k tmpfs \"$s\" || exit 99; "
       "cat /dev/zero > \"$s/filler\" 2>/dev/null; exec \"$@\"",
       "sh", state.string(), TALVO_NETINSTALLER_PATH, "--unattended",
       "--host=" + server.Url("/script/none")},
      Env()));
  child.CloseStdin();
  EXPECT_EQ(child.Wait(kTimeout), 2) << child.stderr_text();
  EXPECT_NE(child.stdout_text().find(log.string()), std::string::npos)
      << child.stdout_text();
  std::string text;
  ASSERT_EQ(base::ReadFileToString(log, &text), base::ReadFileResult::kOk);
  EXPECT_NE(text.find("[AU] The log is not kept in " + state.string() +
                      "/talvo: its disk is full"),
            std::string::npos)
      << text;
}

// The whole installation through the real program's window on a virtual
// display, driven by keys and the close box as a user would.
// A display that is named but cannot be opened (a stale Wayland session,
// an X server that refuses) gives the text console, which says so; a window
// whose toolkit then fails says that and ends the run at once, however
// the two ends of the channel meet.
TEST_F(NetInstallerMainTest, ADisplayThatCannotBeOpenedGivesTheConsole) {
  const std::filesystem::path dead = temp_.path() / "wayland-dead";
  {
    // A socket left by a compositor that is gone: nothing listens.
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path, dead.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)),
              0);
    close(fd);
  }
  const struct {
    const char* what;
    std::vector<std::string> env;
  } kCases[] = {
      {"dead Wayland socket", {"WAYLAND_DISPLAY=" + dead.string()}},
      {"missing Wayland socket",
       {"WAYLAND_DISPLAY=wayland-none",
        "XDG_RUNTIME_DIR=" + temp_.path().string()}},
      {"X server that refuses", {"DISPLAY=:237"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> env = Env();
    env.insert(env.end(), c.env.begin(), c.env.end());
    base::ChildProcess child;
    ASSERT_TRUE(child.Start({TALVO_NETINSTALLER_PATH}, env));
    EXPECT_TRUE(child.WaitForOutput(
        "The display could not be opened, so the installer runs in this "
        "terminal.\n",
        kTimeout))
        << child.stdout_text() << child.stderr_text();
    ASSERT_TRUE(child.WaitForOutput(kPrompt, kTimeout));
    child.CloseStdin();
    EXPECT_EQ(child.Wait(kTimeout), 0);
    EXPECT_NE(child.stdout_text().find("Installation cancelled."),
              std::string::npos);
  }

  platform::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  std::vector<std::string> env = Env();
  std::erase_if(
      env, [](const std::string& e) { return e.rfind("DISPLAY=", 0) == 0; });
  // The display opens, but the toolkit refuses it.
  env.push_back("GDK_BACKEND=none");
  for (int run = 0; run < 5; ++run) {
    SCOPED_TRACE(run);
    base::ChildProcess child;
    ASSERT_TRUE(child.Start({TALVO_NETINSTALLER_PATH}, env));
    EXPECT_EQ(child.Wait(kTimeout), 0);
    EXPECT_NE(
        child.stderr_text().find("The installer window could not be opened."),
        std::string::npos)
        << child.stderr_text();
    EXPECT_EQ(child.stderr_text().find("could not connect"), std::string::npos);
  }
  EXPECT_EQ(WorkingDirCount(), 0u);
}

// A download-only run ends in every front end once the package is in the
// cache, telling the user so, and starts nothing.
TEST_F(NetInstallerMainTest, ADownloadOnlyRunEndsWithThePackageReady) {
  platform::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  TestHttpServer server;
  std::vector<std::string> served;
  ASSERT_TRUE(ServePackages(&server, {"good"}, &served));
  auto bundle = TrustBundle(platform::TestPackages::Get());
  auto launches = temp_.path() / "launches";
  server.SetScript(
      "good",
      base::Value::array(
          {{{"status", 200},
            {"body", Offer(served[0], server.Url("/files/good.exe"))}}}));
  const std::string host = "--host=" + server.Url("/script/good");
  const std::string ready =
      "Talvo Zeph has been downloaded and checked. Run the installer again to "
      "install it.";
  const std::string title = "Talvo Zeph Installer";
  enum class FrontEnd { kUnattended, kConsole, kWindow };
  for (FrontEnd front_end :
       {FrontEnd::kUnattended, FrontEnd::kConsole, FrontEnd::kWindow}) {
    SCOPED_TRACE(static_cast<int>(front_end));
    std::vector<std::string> env = PackageEnv(bundle, launches);
    env.push_back("LC_ALL=en_US.UTF-8");
    std::vector<std::string> argv = {TALVO_NETINSTALLER_PATH, host,
                                     "--downloadonly"};
    if (front_end != FrontEnd::kWindow)
      env.push_back("DISPLAY=");
    if (front_end == FrontEnd::kUnattended)
      argv.push_back("--unattended");
    base::ChildProcess child;
    ASSERT_TRUE(child.Start(argv, env));
    switch (front_end) {
      case FrontEnd::kUnattended:
        child.CloseStdin();
        break;
      case FrontEnd::kConsole:
        ASSERT_TRUE(child.WaitForOutput(kPrompt, kTimeout));
        ASSERT_TRUE(child.WriteStdin("\n"));
        break;
      case FrontEnd::kWindow:
        ASSERT_TRUE(
            base::WaitUntil([&] { return display.CountWindows(title) == 1; }));
        display.MovePointer(640, 512);
        ASSERT_TRUE(display.WaitUntilSettled());
        display.PressKey("Return");
        // The window and its notice; dismissing it ends the run.
        ASSERT_TRUE(
            base::WaitUntil([&] { return display.CountWindows(title) == 2; }));
        EXPECT_TRUE(display.PressKeyUntil(
            "Return", [&] { return display.CountWindows(title) == 0; }, false));
        break;
    }
    EXPECT_EQ(child.Wait(kTimeout), 0) << child.stderr_text();
    if (front_end != FrontEnd::kWindow) {
      EXPECT_NE(child.stdout_text().find(ready), std::string::npos)
          << child.stdout_text();
    }
  }
  std::string launched;
  base::ReadFileToString(launches, &launched);
  EXPECT_EQ(launched, "");
  // Kept for the run that installs it.
  EXPECT_TRUE(std::filesystem::exists(temp_.path() / "cache" / "talvo" /
                                      "downloads" / base::Sha256Hex(served[0]) /
                                      "2.0_p.exe"));
  EXPECT_EQ(WorkingDirCount(), 0u);
}

TEST_F(NetInstallerMainTest, TheWindowInstallsAsksBeforeClosingAndShowsErrors) {
  platform::VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  TestHttpServer server;
  std::vector<std::string> served;
  ASSERT_TRUE(ServePackages(&server, {"good", "ltd"}, &served));
  const std::string& bytes = served[0];
  const std::string& ltd_bytes = served[1];
  auto bundle = TrustBundle(platform::TestPackages::Get());
  server.SetScript(
      "good",
      base::Value::array({{{"status", 200},
                           {"body", Offer(bytes, server.Url("/files/good.exe"),
                                          "", "2.0", "z.exe")}}}));
  server.SetScript("none", base::Value::array(
                               {{{"status", 200}, {"body", "<autoupdate/>"}}}));
  server.SetScript(
      "busy", base::Value::array(
                  {{{"status", 200},
                    {"body", "<autoupdate><retry>1</retry></autoupdate>"}}}));
  // A package signed by the wrong name, on both mirrors.
  server.SetScript("ltd",
                   base::Value::array(
                       {{{"status", 200},
                         {"body", Offer(ltd_bytes, server.Url("/files/ltd.exe"),
                                        server.Url("/files/ltd.exe"))}}}));
  SetBothMirrorsFailScript(&server);
  auto log = temp_.path() / "state" / "talvo" / "zeph_autoupdate.log";
  auto log_count = [&log](const std::string& text) {
    std::string content;
    base::ReadFileToString(log, &content);
    size_t count = 0;
    for (size_t at = content.find(text); at != std::string::npos;
         at = content.find(text, at + 1))
      ++count;
    return count;
  };
  const std::string title = "Talvo Zeph Installer";
  auto launches = temp_.path() / "launches";

  auto run = [&](const std::string& script, const std::function<void()>& act) {
    std::vector<std::string> env = PackageEnv(bundle, launches);
    env.push_back("LC_ALL=en_US.UTF-8");
    env.push_back("TALVO_RETRY_BASE_MS_FOR_TESTING=1");
    base::ChildProcess child;
    EXPECT_TRUE(child.Start(
        {TALVO_NETINSTALLER_PATH, "--host=" + server.Url("/script/" + script)},
        env));
    EXPECT_TRUE(base::WaitUntil([&] {
      return display.CountWindows(title) == 1;
    })) << child.stderr_text();
    display.MovePointer(640, 512);
    // Keys sent before the window is painted may be lost.
    EXPECT_TRUE(display.WaitUntilSettled());
    act();
    auto code = child.Wait(kTimeout);
    EXPECT_EQ(code, 0) << child.stderr_text();
  };
  auto wait_for_windows = [&](int count) {
    return base::WaitUntil(
        [&] { return display.CountWindows(title) == count; });
  };
  // Dismisses the box on top; the run then ends and takes its window along.
  auto dismiss = [&](const char* key, bool alt) {
    EXPECT_TRUE(display.PressKeyUntil(
        key, [&] { return display.CountWindows(title) == 0; }, alt));
  };

  // Accept with Enter: the package is fetched, checked and started.
  run("good", [&] { display.PressKey("Return"); });
  std::string launched;
  base::ReadFileToString(launches, &launched);
  EXPECT_EQ(launched, "0\n");

  // For all users, chosen on the options page with the keyboard.
  run("good", [&] {
    ASSERT_TRUE(display.PressKeyAndWaitForChange("o", /*alt=*/true));
    ASSERT_TRUE(display.PressKeyAndWaitForChange("i", /*alt=*/true));
    ASSERT_TRUE(display.PressKeyAndWaitForChange("Up"));
    ASSERT_TRUE(display.PressKeyAndWaitForChange("b", /*alt=*/true));
    display.PressKey("Return");
  });
  base::ReadFileToString(launches, &launched);
  EXPECT_EQ(launched, "0\n1 [--system-level]\n");

  // No update: an error box; dismissing it ends the run.
  run("none", [&] {
    display.PressKey("Return");
    ASSERT_TRUE(wait_for_windows(2));  // The window and its error box.
    dismiss("Return", false);
  });

  // A check that keeps failing, a download that fails on both mirrors, and
  // a package refused on both: each ends in its error box, nothing starts.
  for (const char* script : {"busy", "down", "ltd"}) {
    run(script, [&] {
      display.PressKey("Return");
      ASSERT_TRUE(wait_for_windows(2));
      dismiss("Return", false);
    });
  }
  EXPECT_GT(log_count("GOT RETRY FROM SERVER"), 0u);
  EXPECT_EQ(log_count("[UI] Showing the error box 37048"), 2u);
  EXPECT_EQ(log_count("[UI] Showing the error box 37046"), 1u);
  EXPECT_EQ(log_count("Next retry will be done in"), 6u);
  EXPECT_EQ(log_count("[UI] Showing the error box 37047"), 1u);
  EXPECT_EQ(
      log_count("[AU] Package preparation failed at \"Checking signature...\""),
      2u);

  // Closing asks first; Yes ends the run.
  run("good", [&] {
    ASSERT_TRUE(display.RequestClose(title));
    ASSERT_TRUE(wait_for_windows(2));
    dismiss("y", /*alt=*/true);
  });
  base::ReadFileToString(launches, &launched);
  EXPECT_EQ(launched, "0\n1 [--system-level]\n");  // Nothing more was started.
  EXPECT_EQ(WorkingDirCount(), 0u);
}

}  // namespace
}  // namespace talvo
