// The orchestrator driving the real update check against the loopback server.
#include <gtest/gtest.h>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/test/mock_time_message_loop.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "updatechecker/autoupdatechecker.h"
#include "updatechecker/net/network_impl.h"
#include "updatechecker/net/test/test_servers.h"
#include "updatechecker/protocol/checker.h"
#include "updatechecker/test/orchestrator_fakes.h"

namespace talvo {
namespace {

TEST(AutoupdateCheckerRealCheckTest,
     OrchestratorRepeatsTheRealCheckOnItsSchedule) {
  TestHttpServer server;
  ASSERT_TRUE(server.Start());
  // SSL_CERT_FILE points at the test CA for as long as |trust| lives, so the loopback server's
  // certificate is accepted.
  base::ScopedEnv trust("SSL_CERT_FILE",
                        TestCertificates::Get()->ca_cert.c_str());
  base::ScopedTempDir dir;
  // The "down" script answers with status 500 and an empty body; every check the server receives
  // fails with it.
  server.SetScript(
      "down", base::Value::array({base::Value{{"status", 500}, {"body", ""}}}));
  std::string host = "--host=" + server.Url("/script/down");
  std::string profile = "--profile=" + dir.path().string();
  std::vector<const char*> argv{"prog", host.c_str(), profile.c_str(),
                                "--version=0.0.0.0", "--nometrics"};
  base::CommandLine::ResetForTesting();
  base::CommandLine::Init(static_cast<int>(argv.size()), argv.data());
  // Storage and its mutex live in the temporary directory, so the test uses its own registry hive.
  GlobalStorage storage(platform::CreateUserRegistryAt(dir.path() / "hive"),
                        std::make_unique<platform::NamedMutex>(
                            "tauc_registry_mutex", dir.path()));
  ScheduledTaskPreferences preferences;

  auto runner = std::make_shared<base::MockTimeTaskRunner>();
  EventLog log(runner.get());
  TalvoAutoupdateChecker::Collaborators parts;
  parts.network = std::make_unique<NetworkImpl>();
  parts.make_update_check = [&](Network* network) {
    auto checker = std::make_unique<Checker>(network, &storage, &preferences);
    // The fixed random amount of 500 makes the schedule exact. The gaps of 2500, 4500 and 8500 ms
    // between checks are 2000, 4000 and 8000 plus 500.
    checker->SetRandForTesting([] { return 500; });
    checker->InitFromCommandLine();
    return checker;
  };
  parts.make_preparer = [&log](Network*, PreparerDelegate* delegate) {
    return std::make_unique<FakePreparer>(&log, delegate);
  };
  parts.make_main_loop = [runner] {
    return std::make_unique<base::MockTimeMessageLoop>(runner);
  };
  parts.ipc_thread = std::make_unique<FakeChannelEnd>("IPCThread", &log);
  parts.ui_thread = std::make_unique<FakeChannelEnd>("UIThread", &log);
  TalvoAutoupdateChecker orchestrator(std::move(parts));
  orchestrator.CheckForUpdate();
  // Runs virtual time until no delayed task is left; nothing waits in real time.
  while (runner->RunNextDelayed()) {
  }
  // Four checks, then one failure report carrying the server's 500 status, all at the time of the
  // last check.
  EXPECT_EQ(log.events(), (std::vector<std::string>{
                              "@0 msg 2(\"\")", "@2500 msg 2(\"\")",
                              "@7000 msg 2(\"\")", "@15500 msg 2(\"\")",
                              "@15500 msg 1(4,500,0,\"\")", "@15500 msg 9"}));
  // The server saw exactly one request per check.
  EXPECT_EQ(server.Requests().size(), 4u);
  // Global logging and the command line are reset so later tests start from their defaults.
  logging::ResetLoggingForTesting();
  base::CommandLine::ResetForTesting();
}

}  // namespace
}  // namespace talvo
