/*
 * Tests the update checker's orchestrator with scripted fakes in place of the network, the update
 * check, the preparer, the main loop and both channel ends. Every fake writes to one EventLog
 * stamped with the MockTimeTaskRunner's virtual time, so each test states a run as a list of
 * "@<ms> event" strings and compares it whole. The fixture's factories store raw pointers to the
 * fakes they build, which lets a test script results before a run and read state after it, while
 * the checker owns the objects. Tests that loop over cases call SetUp and TearDown themselves, so
 * each case gets a fresh runner, log, command line and checker.
 */
#include "updatechecker/autoupdatechecker.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <algorithm>

#include "base/command_line.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/test/log_capture.h"
#include "base/test/mock_time_message_loop.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/os/program_location.h"
#include "updatechecker/net/result_codes.h"
#include "updatechecker/protocol/check_retry_policy.h"
#include "updatechecker/run_helpers.h"
#include "updatechecker/test/orchestrator_fakes.h"

namespace talvo {
namespace {

using Events = std::vector<std::string>;

// Both mirrors carry the same file name, hash and size. With |valid_fallback| false, the
// fallback's URL does not parse, which the tests use to see a download end after the primary's
// attempts.
PackageDescription MakePackage(bool valid_fallback) {
  PackageDescription package;
  package.name = "Zeph";
  package.version = "1.2.3.4";
  package.primary = {"zeph.exe", base::Url("https://a.example/zeph.exe"),
                     "ab12", 100};
  package.fallback = {
      "zeph.exe",
      base::Url(valid_fallback ? "https://b.example/zeph.exe" : "not a url"),
      "ab12", 100};
  return package;
}

class AutoupdateCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log is made after the runner because it reads its times from it; the command line starts
    // as just "prog".
    runner_ = std::make_shared<base::MockTimeTaskRunner>();
    log_ = std::make_unique<EventLog>(runner_.get());
    InitCommandLine({});
  }

  void TearDown() override {
    // The checker goes first, while the logging and command line it may still use are in place.
    // Both globals are then reset for the next case or test.
    checker_.reset();
    logging::ResetLoggingForTesting();
    base::CommandLine::ResetForTesting();
  }

  void InitCommandLine(std::vector<std::string> args) {
    // Resetting first lets a second call within one test replace the earlier switches.
    base::CommandLine::ResetForTesting();
    std::vector<const char*> argv{"prog"};
    for (auto& arg : args)
      argv.push_back(arg.c_str());
    base::CommandLine::Init(static_cast<int>(argv.size()), argv.data());
  }

  // |rand_value| is what the checker gets as its random delay; the default 0 keeps every schedule
  // exact. The pointers kept below are set inside the factories, and tests use check_ and
  // preparer_ straight after this call, so they rely on the constructor calling both factories.
  void CreateChecker(int64_t rand_value = 0) {
    TalvoAutoupdateChecker::Collaborators parts;
    auto network = std::make_unique<FakeNetwork>();
    network_ = network.get();
    parts.network = std::move(network);
    parts.make_update_check = [this](Network*) {
      auto check = std::make_unique<FakeUpdateCheck>(log_.get());
      check_ = check.get();
      return check;
    };
    parts.make_preparer = [this](Network*, PreparerDelegate* delegate) {
      auto preparer = std::make_unique<FakePreparer>(log_.get(), delegate);
      preparer_ = preparer.get();
      return preparer;
    };
    parts.make_main_loop = [this] {
      auto loop = std::make_unique<base::MockTimeMessageLoop>(runner_);
      loop_ = loop.get();
      return loop;
    };
    auto ipc = std::make_unique<FakeChannelEnd>("IPCThread", log_.get());
    ipc_ = ipc.get();
    parts.ipc_thread = std::move(ipc);
    auto ui = std::make_unique<FakeChannelEnd>("UIThread", log_.get());
    ui_ = ui.get();
    parts.ui_thread = std::move(ui);
    parts.rand_delay_ms = [rand_value] { return rand_value; };
    // The checker reads the same virtual clock that stamps the log.
    parts.now_ms = [this] { return runner_->NowMs(); };
    checker_ = std::make_unique<TalvoAutoupdateChecker>(std::move(parts));
  }

  // Runs virtual time until nothing is left to do.
  void RunAll() {
    while (runner_->RunNextDelayed()) {
    }
  }

  std::shared_ptr<base::MockTimeTaskRunner> runner_;
  std::unique_ptr<EventLog> log_;
  std::unique_ptr<TalvoAutoupdateChecker> checker_;
  // These are owned by |checker_| and are valid only until it is reset or replaced.
  FakeNetwork* network_ = nullptr;
  FakeUpdateCheck* check_ = nullptr;
  FakePreparer* preparer_ = nullptr;
  base::MockTimeMessageLoop* loop_ = nullptr;
  FakeChannelEnd* ipc_ = nullptr;
  FakeChannelEnd* ui_ = nullptr;
};

TEST_F(AutoupdateCheckerTest, RetryLaterRepeatsTheCheckAfterTheDelay) {
  struct Case {
    int64_t check_delay;
    int64_t spacing;
  } cases[] = {{0, kCheckRetryPolicy.default_delay_ms}, {60000, 60000}};
  for (const auto& c : cases) {
    SetUp();
    CreateChecker();
    // Three busy answers, then success: checks at 0, s, 2s and 3s for spacing s, and the closing
    // messages at 3s, which is 180000 in the second case.
    check_->results = {AU_BUSY, AU_BUSY, AU_BUSY, AU_OK};
    check_->retry_delay = c.check_delay;
    checker_->CheckForUpdate();
    RunAll();
    Events expected;
    for (int i = 0; i < 4; ++i) {
      std::string at = "@" + std::to_string(i * c.spacing);
      expected.push_back(at + " msg 2(\"\")");
      expected.push_back(at + " check");
    }
    std::string end = "@" + std::to_string(3 * c.spacing);
    expected.push_back(end + " msg 0(\"\")");
    expected.push_back(end + " msg 9");
    EXPECT_EQ(log_->events(), expected) << c.check_delay;
    TearDown();
  }
}

TEST_F(AutoupdateCheckerTest, CheckEndsWithoutDownload) {
  struct Case {
    int result;
    const char* request_type;
    Events messages;
  } cases[] = {
      {AU_OK, "manual", {"@0 msg 0(\"manual\")", "@0 msg 9"}},
      {AU_OK, "", {"@0 msg 0(\"\")", "@0 msg 9"}},
      {AU_ERROR, "manual", {"@0 msg 1(11,0,0,\"\")", "@0 msg 9"}},
      {AU_ABORTED, "", {"@0 msg 1(11,0,0,\"\")", "@0 msg 9"}},
  };
  for (const auto& c : cases) {
    SetUp();
    // Only a nonempty request type becomes a switch. It reappears in the success message, while
    // error and aborted results report the same code with no request type.
    if (*c.request_type)
      InitCommandLine({std::string("--requesttype=") + c.request_type});
    CreateChecker();
    check_->results = {c.result};
    base::LogCapture capture;
    logging::SetVlogVerbosity(3);
    checker_->CheckForUpdate();
    RunAll();
    Events expected{"@0 msg 2(\"\")", "@0 check"};
    expected.insert(expected.end(), c.messages.begin(), c.messages.end());
    EXPECT_EQ(log_->events(), expected);
    // The no-update line is logged once whatever the result, errors included.
    EXPECT_EQ(capture.Count("[AU] No update is available"), 1u);
    TearDown();
  }
}

TEST_F(AutoupdateCheckerTest, FullDownloadScheduleWhenBothMirrorsFail) {
  // Delays double from 6000 ms: 6000, 12000, 24000 and so on. With rand 1000 each wait is one
  // second longer, so attempts fall at 0, 7000, 7000+13000=20000, 45000, 94000 and 191000, and the
  // logged delays carry the same extra second.
  struct Case {
    int64_t rand;
    std::vector<int64_t> attempt_times;
    std::vector<int64_t> logged_delays;
  } cases[] = {
      {0,
       {0, 6000, 18000, 42000, 90000, 186000},
       {6000, 12000, 24000, 48000, 96000, 192000}},
      {1000,
       {0, 7000, 20000, 45000, 94000, 191000},
       {7000, 13000, 25000, 49000, 97000, 193000}},
  };
  for (const auto& c : cases) {
    SetUp();
    CreateChecker(c.rand);
    check_->package = MakePackage(/*valid_fallback=*/true);
    base::LogCapture capture;
    checker_->CheckForUpdate();
    RunAll();

    Events expected{"@0 msg 2(\"\")", "@0 check", "@0 msg 2(\"1.2.3.4\")"};
    for (size_t i = 0; i < c.attempt_times.size(); ++i) {
      std::string at = "@" + std::to_string(c.attempt_times[i]);
      // The first three attempts use the primary and the last three the fallback.
      bool fallback = i >= 3;
      expected.push_back(
          at + (fallback ? " download fallback" : " download primary"));
      // Every attempt but the last is followed by a report whose second flag tells whether the
      // next attempt goes to the fallback, and whose last field is the wait. The last attempt ends
      // the run.
      if (i + 1 < c.attempt_times.size()) {
        bool next_on_fallback = i + 1 >= 3;
        // The wait until the next attempt goes to the front end.
        expected.push_back(
            at + " msg 5(true," + (next_on_fallback ? "true" : "false") +
            ",0,0,0,\"\"," +
            std::to_string(c.attempt_times[i + 1] - c.attempt_times[i]) + ")");
      } else {
        expected.push_back(at + " msg 5(false,true,0,0,0,\"\")");
        expected.push_back(at + " msg 9");
      }
    }
    EXPECT_EQ(log_->events(), expected) << "rand " << c.rand;

    std::vector<std::string> errors;
    for (const auto& message : capture.messages()) {
      if (message.find("download error occured") != std::string::npos)
        errors.push_back(message);
    }
    ASSERT_EQ(errors.size(), 6u);
    // The per-URL count starts again at 1 on the fallback, yet the logged delay keeps doubling
    // across the switch: the fourth is 48000, not 6000. The sixth line still names a next delay,
    // though no attempt follows.
    int counts[] = {1, 2, 3, 1, 2, 3};
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(
          errors[i],
          "[AU] The update download error occured " +
              std::to_string(counts[i]) +
              " time(s) for the current url. Next retry will be done in " +
              std::to_string(c.logged_delays[i]) + " ms.");
    }
    TearDown();
  }
}

TEST_F(AutoupdateCheckerTest,
       WithoutValidFallbackTheThirdFailureEndsTheDownload) {
  CreateChecker();
  check_->package = MakePackage(/*valid_fallback=*/false);
  checker_->CheckForUpdate();
  RunAll();
  // Three primary attempts come at 0, 6000 and 18000. The unusable fallback is never tried, so the
  // third failure ends the run with the count at 3.
  EXPECT_EQ(
      log_->events(),
      (Events{"@0 msg 2(\"\")", "@0 check", "@0 msg 2(\"1.2.3.4\")",
              "@0 download primary", "@0 msg 5(true,false,0,0,0,\"\",6000)",
              "@6000 download primary",
              "@6000 msg 5(true,false,0,0,0,\"\",12000)",
              "@18000 download primary", "@18000 msg 5(false,true,0,0,0,\"\")",
              "@18000 msg 9"}));
  EXPECT_EQ(checker_->download_error_count(), 3);
}

TEST_F(AutoupdateCheckerTest,
       DownloadOnlyRetriesWithoutDelayAndSkipsPreparation) {
  InitCommandLine({"--downloadonly"});
  CreateChecker();
  // Reads --downloadonly into the checker; whatever this logged is cleared so the list starts with
  // the run.
  checker_->InitFromCommandLine();
  log_->Clear();
  check_->package = MakePackage(true);
  // Two failed downloads, then one success. The retries come at once with a wait of 0, and no
  // prepare event appears before the outcome kInstalled.
  preparer_->download_results = {1, 1, 0};
  checker_->CheckForUpdate();
  RunAll();
  EXPECT_EQ(log_->events(),
            (Events{"@0 msg 2(\"\")", "@0 check", "@0 msg 2(\"1.2.3.4\")",
                    "@0 download primary", "@0 msg 5(true,false,0,0,0,\"\",0)",
                    "@0 download primary", "@0 msg 5(true,false,0,0,0,\"\",0)",
                    "@0 download primary", "@0 msg 8(true)", "@0 msg 9"}));
  EXPECT_EQ(checker_->outcome(), TalvoAutoupdateChecker::kInstalled);
}

TEST_F(AutoupdateCheckerTest,
       PreparationErrorOnPrimaryFetchesFallbackAtOnceKeepingTheCount) {
  CreateChecker();
  check_->package = MakePackage(true);
  // The third primary attempt succeeds so that its preparation can fail; the fourth result, a
  // failure, is for the fallback fetch.
  preparer_->download_results = {1, 1, 0, 1};
  // Every preparation fails at the signature stage, with no code.
  preparer_->on_prepare = [this](bool on_fallback) {
    checker_->OnUpdatePreparationError(on_fallback, kStageSignature,
                                       std::nullopt);
  };
  base::LogCapture capture;
  checker_->CheckForUpdate();
  RunAll();
  // The fallback is fetched at 18000, the moment the primary's preparation failed, with no wait;
  // its failure then ends the run.
  EXPECT_EQ(
      log_->events(),
      (Events{
          "@0 msg 2(\"\")", "@0 check", "@0 msg 2(\"1.2.3.4\")",
          "@0 download primary", "@0 msg 5(true,false,0,0,0,\"\",6000)",
          "@6000 download primary", "@6000 msg 5(true,false,0,0,0,\"\",12000)",
          "@18000 download primary", "@18000 prepare /dl/primary.exe primary",
          "@18000 msg 7(true,8,0,0,\"\")", "@18000 download fallback",
          "@18000 msg 5(false,true,0,0,0,\"\")", "@18000 msg 9"}));
  EXPECT_EQ(
      capture.Count("[AU] Update preparation error: \"Checking signature...\""),
      1u);
  // The count was still 2, so the fallback's delay uses exponent 5.
  EXPECT_EQ(capture.Count("occured 3 time(s) for the current url. Next retry "
                          "will be done in 192000 ms."),
            1u);
}

// A front end that says when the user sees the installation begin is
// waited for, so that nothing the installer prints comes first; one that
// never says holds the installation only for the bound.
TEST_F(AutoupdateCheckerTest, TheInstallerStartsOnceTheUserSeesTheStage) {
  for (bool told : {true, false}) {
    SCOPED_TRACE(told ? "told" : "never told");
    SetUp();
    CreateChecker();
    // With confirms_installing set, preparation waits for the window end's word instead of
    // starting right after the download.
    ui_->confirms_installing = true;
    check_->package = MakePackage(true);
    preparer_->download_results = {0};
    checker_->CheckForUpdate();
    // 100 ms in, the download has finished and nothing has been prepared yet.
    runner_->FastForwardBy(100);
    Events events = log_->events();
    ASSERT_EQ(events.back(), "@0 download primary");
    if (told) {
      // The word at 100 releases the held step. FastForwardBy(0) runs what it posted without
      // moving time, so prepare carries @100.
      ui_->installing_shown();
      runner_->FastForwardBy(0);
      EXPECT_EQ(log_->events().back(), "@100 prepare /dl/primary.exe primary");
    } else {
      // Left alone, the preparation starts at kInstallingShownWaitMs.
      RunAll();
      EXPECT_NE(std::find(log_->events().begin(), log_->events().end(),
                          "@" + std::to_string(kInstallingShownWaitMs) +
                              " prepare /dl/primary.exe primary"),
                log_->events().end());
    }
    // A late word, or a second one, starts nothing more.
    ui_->installing_shown();
    RunAll();
    Events after = log_->events();
    // There is exactly one prepare event over the whole run in either case.
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const std::string& e) {
                              return e.find(" prepare ") != std::string::npos;
                            }),
              1);
    TearDown();
  }
}

TEST_F(AutoupdateCheckerTest, PreparationOutcomes) {
  struct Case {
    bool fail_on_fallback_only;
    Events tail;
  } cases[] = {
      // Primary preparation fails, fallback preparation fails too.
      {true,
       {"@0 prepare /dl/primary.exe primary", "@0 msg 7(true,9,3,0,\"\")",
        "@0 download fallback", "@0 prepare /dl/fallback.exe fallback",
        "@0 msg 7(false,9,3,0,\"\")", "@0 msg 9"}},
      // Preparation succeeds at once.
      {false, {"@0 prepare /dl/primary.exe primary", "@0 msg 8", "@0 msg 9"}},
  };
  for (const auto& c : cases) {
    SetUp();
    CreateChecker();
    check_->package = MakePackage(true);
    // Both downloads succeed, so only preparation decides how the run ends.
    preparer_->download_results = {0, 0};
    bool fail = c.fail_on_fallback_only;
    // When |fail| is set, every preparation fails at launch with code 3 on both mirrors; otherwise
    // the first one reports ready.
    preparer_->on_prepare = [this, fail](bool on_fallback) {
      if (fail)
        checker_->OnUpdatePreparationError(on_fallback, kStageLaunching, 3);
      else
        checker_->OnUpdateReady();
    };
    checker_->CheckForUpdate();
    RunAll();
    // In the failing case, the primary's preparation failure fetches the fallback at once, and the
    // fallback's failure ends the run. Success on the primary ends the run with no fallback
    // download.
    Events expected{"@0 msg 2(\"\")", "@0 check", "@0 msg 2(\"1.2.3.4\")",
                    "@0 download primary"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(log_->events(), expected);
    TearDown();
  }
}

// The exit code of an unattended run names the stage that failed: only a
// refused signature is a refused package.
TEST_F(AutoupdateCheckerTest, APreparationsOutcomeIsTheStageThatFailed) {
  const struct {
    const char* stage;
    TalvoAutoupdateChecker::Outcome outcome;
  } kCases[] = {
      {kStageSignature, TalvoAutoupdateChecker::kWrongPackage},
      {kStageMoving, TalvoAutoupdateChecker::kDownloadFailed},
      {kStageReady, TalvoAutoupdateChecker::kDownloadFailed},
      {kStageLaunching, TalvoAutoupdateChecker::kInstallerFailed},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.stage);
    SetUp();
    CreateChecker();
    check_->package = MakePackage(true);
    preparer_->download_results = {0, 0};
    // The lambda captures its own copy of the stage text.
    std::string stage = c.stage;
    preparer_->on_prepare = [this, stage](bool on_fallback) {
      checker_->OnUpdatePreparationError(on_fallback, stage, std::nullopt);
    };
    checker_->CheckForUpdate();
    RunAll();
    // Both mirrors fail at the same stage, so the outcome reflects that stage alone.
    EXPECT_EQ(checker_->outcome(), c.outcome);
    TearDown();
  }
}

TEST_F(AutoupdateCheckerTest, NoDownloadLocationIsReportedBeforeTheEnd) {
  CreateChecker();
  check_->package = MakePackage(true);
  // A preparer with nowhere to save ends the download after one attempt, with no retry and no
  // fallback although the fallback is valid. Both flags of the report are false.
  preparer_->download_results = {Preparer::kNoLocation};
  checker_->CheckForUpdate();
  RunAll();
  EXPECT_EQ(log_->events(),
            (Events{"@0 msg 2(\"\")", "@0 check", "@0 msg 2(\"1.2.3.4\")",
                    "@0 download primary", "@0 msg 5(false,false,0,0,0,\"\")",
                    "@0 msg 9"}));
}

// A package of 100 KiB, so that each percent is one KiB.
constexpr uint64_t kTotal = 100 * 1024;

TEST_F(AutoupdateCheckerTest, ProgressIsSentOncePerPercentLoggedOncePerTenth) {
  CreateChecker();
  base::LogCapture capture;
  logging::SetVlogVerbosity(3);
  // Each distinct value is sent once, and the repeats of 0, 5 and 100 are dropped. The third
  // figure is the total in KiB, which is 100 here.
  checker_->OnDownloadStarted();
  for (int percent : {0, 0, 5, 5, 5, 10, 55, 100, 100, 100})
    checker_->OnDownloadProgress(percent * 1024, kTotal);
  checker_->OnDownloadFinished();
  EXPECT_EQ(log_->events(),
            (Events{"@0 msg 3", "@0 msg 4(0,0,100)", "@0 msg 4(5,5,100)",
                    "@0 msg 4(10,10,100)", "@0 msg 4(55,55,100)",
                    "@0 msg 4(100,100,100)", "@0 msg 6"}));
  // The log keeps one line per tenth reached: 0, 10, 55 and 100 are logged, while 5 falls in the
  // same tenth as 0.
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{"[AU] Starting the update download...",
                                      "[AU] Downloaded 0 % of the update",
                                      "[AU] Downloaded 10 % of the update",
                                      "[AU] Downloaded 55 % of the update",
                                      "[AU] Downloaded 100 % of the update",
                                      "[AU] Finished downloading the update"}));
}

TEST_F(AutoupdateCheckerTest, ARestartedDownloadSendsItsProgressAgain) {
  CreateChecker();
  checker_->OnDownloadStarted();
  for (int percent : {0, 40, 40})
    checker_->OnDownloadProgress(percent * 1024, kTotal);
  // A retry, or a server that ignored the range, starts over.
  checker_->OnDownloadStarted();
  // OnDownloadStarted forgets the last figure sent, so 40 goes out again. The drop back to 0 is
  // sent too, but the repeated 0 is not.
  for (int percent : {40, 0, 0, 1})
    checker_->OnDownloadProgress(percent * 1024, kTotal);
  EXPECT_EQ(log_->events(),
            (Events{"@0 msg 3", "@0 msg 4(0,0,100)", "@0 msg 4(40,40,100)",
                    "@0 msg 3", "@0 msg 4(40,40,100)", "@0 msg 4(0,0,100)",
                    "@0 msg 4(1,1,100)"}));
}

TEST_F(AutoupdateCheckerTest, ASlowDownloadSendsFreshFiguresAFewTimesASecond) {
  CreateChecker();
  checker_->OnDownloadStarted();
  // A piece of 100 bytes every 100 ms: the percentage hardly moves.
  for (int piece = 1; piece <= 10; ++piece) {
    runner_->FastForwardBy(100);
    // 10 MiB is 10240 KiB and 1000 bytes rounds to 0, so the figures never change. They still go
    // out at 100 ms and then every 300 ms, at 400, 700 and 1000, while the pieces in between are
    // dropped.
    checker_->OnDownloadProgress(piece * 100, 10 * 1024 * 1024);
  }
  EXPECT_EQ(
      log_->events(),
      (Events{"@0 msg 3", "@100 msg 4(0,0,10240)", "@400 msg 4(0,0,10240)",
              "@700 msg 4(0,0,10240)", "@1000 msg 4(0,0,10240)"}));
}

TEST_F(AutoupdateCheckerTest, FailuresCarryTheirCauseToTheFrontEnd) {
  using Kind = RequestFailure::Kind;
  const struct {
    RequestFailure failure;
    const char* message;
  } kChecks[] = {
      {{Kind::kUnreachable}, "@0 msg 1(1,0,0,\"\")"},
      {{Kind::kUntrustedCertificate}, "@0 msg 1(2,0,0,\"\")"},
      {{Kind::kCertificateExpired}, "@0 msg 1(15,0,0,\"\")"},
      {{Kind::kCertificateNotYetValid}, "@0 msg 1(16,0,0,\"\")"},
      {{Kind::kCertificateOtherHost}, "@0 msg 1(17,0,0,\"\")"},
      {{Kind::kServerStatus, 503}, "@0 msg 1(4,503,0,\"\")"},
      // The exchange went through; its answer was refused.
      {{Kind::kNone}, "@0 msg 1(11,0,0,\"\")"},
      {{Kind::kOther}, "@0 msg 1(0,0,0,\"\")"},
  };
  // Each check failure kind gives its own code as the first figure of the failure report; a server
  // status also carries its code, here 503. events()[2] is the message that follows the opening
  // msg 2 and the check.
  for (const auto& c : kChecks) {
    SetUp();
    CreateChecker();
    check_->results = {AU_ERROR};
    check_->failure = c.failure;
    checker_->CheckForUpdate();
    RunAll();
    EXPECT_EQ(log_->events()[2], c.message);
    TearDown();
  }
  // With an invalid fallback, the third primary failure at 18000 ends the run, so the report just
  // before the last event carries the cause. A proxy sign-in keeps its 407 out of the report,
  // while a 404 keeps its status.
  const struct {
    DownloadFailure failure;
    const char* message;
  } kDownloads[] = {
      {{DownloadFailure::Kind::kTransfer, {Kind::kBrokeOff}, {}},
       "msg 5(false,true,5,0,0,\"\")"},
      {{DownloadFailure::Kind::kTransfer, {Kind::kProxySignIn, 407}, {}},
       "msg 5(false,true,3,0,0,\"\")"},
      {{DownloadFailure::Kind::kTransfer, {Kind::kServerStatus, 404}, {}},
       "msg 5(false,true,4,404,0,\"\")"},
      {{DownloadFailure::Kind::kChecksum, {}, {}},
       "msg 5(false,true,7,0,0,\"\")"},
      {{DownloadFailure::Kind::kNotSaved, {}, {}},
       "msg 5(false,true,6,0,0,\"\")"},
  };
  // A disk that cannot take the package ends the download at once, on
  // either mirror: no retry finds room that is not there.
  const struct {
    // Amounts are given in bytes and reported in KiB: 25 << 20 is reported as 25600 and 8 << 20 as
    // 8192. The last member chooses between two report codes, and an empty MissingSpace reports
    // the same code as a failed save.
    MissingSpace space;
    const char* message;
  } kDisks[] = {
      {{25 << 20, 8 << 20, "/c/f", true},
       "@0 msg 5(false,false,14,25600,8192,\"/c/f\")"},
      {{25 << 20, 8 << 20, "/c/f", false},
       "@0 msg 5(false,false,13,25600,8192,\"/c/f\")"},
      // Read-only: no amounts to tell.
      {{}, "@0 msg 5(false,false,6,0,0,\"\")"},
  };
  // The disk cases run first; each ends at @0 even though the fallback is valid.
  for (const auto& c : kDisks) {
    SetUp();
    CreateChecker();
    check_->package = MakePackage(/*valid_fallback=*/true);
    preparer_->download_failure = {
        DownloadFailure::Kind::kDiskFull, {}, c.space};
    checker_->CheckForUpdate();
    RunAll();
    Events events = log_->events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], c.message);
    EXPECT_EQ(events.back(), "@0 msg 9");
    TearDown();
  }
  for (const auto& c : kDownloads) {
    SetUp();
    CreateChecker();
    check_->package = MakePackage(/*valid_fallback=*/false);
    preparer_->download_failure = c.failure;
    checker_->CheckForUpdate();
    RunAll();
    Events events = log_->events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "@18000 " + std::string(c.message));
    TearDown();
  }
}

TEST_F(AutoupdateCheckerTest, OptionsChosenReachTheCheckAndThePreparer) {
  CreateChecker();
  // The first choices reach both the check's language and the preparer's flags. The second call,
  // with opposite choices, returns false yet still updates both.
  EXPECT_TRUE(checker_->OnOptionsChosen({"de", InstallFor::kAllUsers, true}));
  EXPECT_EQ(check_->language, "de");
  EXPECT_EQ(checker_->language(), "de");
  EXPECT_TRUE(preparer_->system_level);
  EXPECT_TRUE(preparer_->make_default);
  EXPECT_FALSE(
      checker_->OnOptionsChosen({"fr", InstallFor::kCurrentUser, false}));
  EXPECT_FALSE(preparer_->system_level);
  EXPECT_FALSE(preparer_->make_default);
  // The window reaches the checker through the callbacks it was given; the
  // choices and the check run on the main loop, in that order, so the
  // window's thread never waits for the server.
  EXPECT_TRUE(
      ui_->options_chosen(UserChoices{"it", InstallFor::kAllUsers, false}));
  ui_->check_for_update();
  EXPECT_EQ(check_->language, "fr");
  EXPECT_TRUE(log_->events().empty());
  // This pins the order: the language is already "it" when the check runs.
  check_->on_check = [this] { EXPECT_EQ(check_->language, "it"); };
  runner_->RunUntilIdle();
  EXPECT_EQ(check_->language, "it");
  EXPECT_EQ(log_->events(), (Events{"@0 msg 2(\"\")", "@0 check",
                                    "@0 msg 0(\"\")", "@0 msg 9"}));
}

// The peer ends the conversation while a step is under way (the user quit):
// the cancelled step's failure is not the run's outcome, and nothing more
// starts.
TEST_F(AutoupdateCheckerTest, AQuitDuringAStepEndsTheRunWithoutAnOutcome) {
  struct Case {
    const char* during;
    std::deque<int> check_results;
    Events expected;
  } cases[] = {
      {"check",
       {AU_ABORTED},
       {"@0 msg 2(\"\")", "@0 check", "@0 cancel preparer",
        "@0 msg 1(11,0,0,\"\")", "@0 msg 9", "@0 stop IPCThread"}},
      {"retrying check",
       {AU_BUSY},
       {"@0 msg 2(\"\")", "@0 check", "@0 cancel preparer",
        "@0 stop IPCThread"}},
      {"download",
       {AU_OK},
       {"@0 msg 2(\"\")", "@0 check", "@0 msg 2(\"1.2.3.4\")",
        "@0 download primary", "@0 cancel preparer",
        "@0 msg 5(true,false,0,0,0,\"\",6000)", "@0 stop IPCThread"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.during);
    SetUp();
    CreateChecker();
    // The preparer is cancelled first in every case. An aborted check still reports and sends msg
    // 9 before the IPC end stops. A busy check schedules no retry. A failed download still sends
    // its report with a 6000 wait, but that retry never comes.
    check_->results = c.check_results;
    if (std::string(c.during) == "download")
      check_->package = MakePackage(true);
    // The IPC end's quit callback stands for the peer ending the conversation, fired from inside
    // the step.
    auto quit = [this] { ipc_->quit_callback(); };
    if (std::string(c.during) == "download")
      preparer_->on_download = quit;
    else
      check_->on_check = quit;
    checker_->CheckForUpdate();
    RunAll();
    // Every case cancels the network, quits the loop and leaves the outcome at kEndedOtherwise.
    EXPECT_TRUE(network_->cancelled);
    EXPECT_TRUE(loop_->quit_called());
    EXPECT_EQ(checker_->outcome(), TalvoAutoupdateChecker::kEndedOtherwise);
    EXPECT_EQ(log_->events(), c.expected);
    TearDown();
  }
}

TEST_F(AutoupdateCheckerTest, EndOfTransmissionFromThePeerEndsRun) {
  base::ScopedTempDir profile;
  // --pipeid names the channel for both ends, --edition goes into the user agent, and the log file
  // lands in the profile directory.
  InitCommandLine({"--nometrics", "--pipeid=abc", "--edition=X",
                   "--profile=" + profile.path().string()});
  CreateChecker();
  // The peer answers as soon as the checker's end starts.
  ipc_->on_start = [this] {
    // The quit arrives 500 ms after the IPC end starts, so the run spends that long in the main
    // loop first.
    runner_->PostDelayedTask([this] { ipc_->quit_callback(); }, 500);
  };
  EXPECT_EQ(checker_->Run(), AU_OK);
  EXPECT_TRUE(loop_->quit_called());
  // A transfer the main loop is inside must end rather than delay the quit.
  EXPECT_TRUE(network_->cancelled);
  // Run initialises the check and the preparer and starts the window end before the IPC end. On
  // quit it cancels the preparer and stops the IPC end, and still returns AU_OK.
  EXPECT_EQ(log_->events(),
            (Events{"@0 init check", "@0 init preparer", "@0 start UIThread",
                    "@0 start IPCThread", "@500 cancel preparer",
                    "@500 stop IPCThread"}));
  EXPECT_EQ(ipc_->channel_name, "abc");
  EXPECT_EQ(ui_->channel_name, "abc");
  EXPECT_EQ(network_->user_agent, " NI/Talvo Zeph 1.0.2459.0; Edition: X");
  EXPECT_FALSE(network_->verbose);
  EXPECT_TRUE(std::filesystem::exists(profile.path() / "zeph_autoupdate.log"));
}

TEST_F(AutoupdateCheckerTest, RunWithLoggingEnabledTurnsOnVerboseLogging) {
  base::ScopedTempDir profile;
  InitCommandLine({"--nometrics", "--enablelogging",
                   "--profile=" + profile.path().string()});
  CreateChecker();
  ipc_->on_start = [this] {
    runner_->PostTask([this] { ipc_->quit_callback(); });
  };
  // --enablelogging adds v=9 to the process's command line, so verbosity is 9 and the network logs
  // verbosely.
  EXPECT_EQ(checker_->Run(), AU_OK);
  EXPECT_EQ(base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII("v"),
            "9");
  EXPECT_EQ(logging::GetVlogVerbosity(), 9);
  EXPECT_TRUE(network_->verbose);
}

TEST_F(AutoupdateCheckerTest, VerbositySwitchAloneLeavesInformationalLinesOff) {
  base::ScopedTempDir profile;
  // The variable is cleared so that only switches decide whether logging is on.
  base::ScopedEnv no_variable("TALVO_AU_ENABLE_LOGGING", nullptr);
  InitCommandLine(
      {"--nometrics", "--v=3", "--profile=" + profile.path().string()});
  CreateChecker();
  ipc_->on_start = [this] {
    runner_->PostTask([this] { ipc_->quit_callback(); });
  };
  EXPECT_EQ(checker_->Run(), AU_OK);
  // --v=3 alone leaves verbosity at 0.
  EXPECT_EQ(logging::GetVlogVerbosity(), 0);
  EXPECT_FALSE(network_->verbose);
  // Nothing informational reached the log file.
  std::string text;
  base::ReadFileToString(profile.path() / "zeph_autoupdate.log", &text);
  EXPECT_EQ(text.find("INFO"), std::string::npos) << text;
  EXPECT_EQ(text.find("VERBOSE"), std::string::npos) << text;

  // With logging on, "v" sets the level.
  InitCommandLine({"--nometrics", "--enablelogging", "--v=3",
                   "--profile=" + profile.path().string()});
  // Replacing checker_ destroys the first checker before the second run.
  CreateChecker();
  ipc_->on_start = [this] {
    runner_->PostTask([this] { ipc_->quit_callback(); });
  };
  EXPECT_EQ(checker_->Run(), AU_OK);
  // With --enablelogging present, an explicit --v=3 wins over the 9 it would otherwise set.
  EXPECT_EQ(logging::GetVlogVerbosity(), 3);
}

TEST_F(AutoupdateCheckerTest, PrintYourVersionStartsNothing) {
  InitCommandLine({"--printyourversion", "--enablelogging"});
  CreateChecker();
  testing::internal::CaptureStdout();
  EXPECT_EQ(checker_->Run(), AU_OK);
  // The version goes to stdout with no newline. --enablelogging is not acted on: no v switch is
  // added and no part starts.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1.2.2459.0");
  EXPECT_TRUE(log_->events().empty());
  EXPECT_FALSE(base::CommandLine::ForCurrentProcess()->HasSwitch("v"));
}

TEST_F(AutoupdateCheckerTest, RunFailsWithoutCommandLine) {
  CreateChecker();
  // The command line is cleared after the checker exists, so only Run sees it missing.
  base::CommandLine::ResetForTesting();
  EXPECT_EQ(checker_->Run(), AU_ERROR);
  EXPECT_TRUE(log_->events().empty());
}

TEST_F(AutoupdateCheckerTest, RunStopsAtOnceWhenAnInstanceLockIsHeld) {
  base::ScopedTempDir temp;
  // TMPDIR points into a fresh directory for the whole test.
  base::ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
  // A run with a download dir and --nometrics is blocked by the download lock. Without --nometrics
  // the metrics lock blocks it, whether or not a download dir is given.
  struct Case {
    std::vector<std::string> args;
    const char* held_kind;
  } cases[] = {
      {{"--downloaddir=/x", "--nometrics"}, "download"},
      {{}, "metrics"},
      {{"--downloaddir=/x"}, "metrics"},
  };
  for (const auto& c : cases) {
    SetUp();
    InitCommandLine(c.args);
    CreateChecker();
    platform::ExclusiveFile held;
    // The test takes the lock itself, as another instance would, before Run.
    ASSERT_TRUE(
        AcquireInstanceLock(platform::GetProgramPath(), c.held_kind, &held));
    base::LogCapture capture;
    EXPECT_EQ(checker_->Run(), AU_ERROR);
    // The user is told, and nothing else starts.
    EXPECT_EQ(log_->events(), Events{"@0 already running UIThread"});
    EXPECT_EQ(checker_->outcome(), TalvoAutoupdateChecker::kAlreadyRunning);
    EXPECT_EQ(capture.Count("[AU] Another instance holds the lock"), 1u);
    TearDown();
  }
}

// Without a channel nothing the user does could reach the checker: the run
// ends at once instead of waiting for ever.
TEST_F(AutoupdateCheckerTest, RunEndsAtOnceWhenTheChannelCannotBeMade) {
  // A failing start of either end ends the run the same way.
  for (bool window_end_fails : {true, false}) {
    SetUp();
    InitCommandLine({"--nometrics", "--pipeid=abc"});
    CreateChecker();
    (window_end_fails ? ui_ : ipc_)->start_result = false;
    // A run loop that ran would end here; the run must not get that far.
    ipc_->on_start = [this] {
      runner_->PostTask([this] { ipc_->quit_callback(); });
    };
    base::LogCapture capture;
    EXPECT_EQ(checker_->Run(), AU_ERROR);
    // quit_called stays false because the posted quit never ran.
    EXPECT_FALSE(loop_->quit_called());
    EXPECT_EQ(capture.Count("could not be made; ending the run"), 1u);
    EXPECT_EQ(checker_->outcome(), TalvoAutoupdateChecker::kEndedOtherwise);
    TearDown();
  }
}

}  // namespace
}  // namespace talvo
