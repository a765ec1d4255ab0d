/*
 * Drives real Checker objects against a local HTTPS test server whose script paths answer with
 * queued status and body pairs, over a real GlobalStorage kept in a temporary registry hive.
 * HookedStorage wraps that storage to count reads and to answer chosen names with a result the
 * test picks, and RecordingNetwork replaces the network when no server is wanted. MakeChecker
 * builds the process command line the way the entry point would, then creates and initializes a
 * checker, so each test adds only the switches it varies. The tests cover the request text,
 * back-off delays, retry budgets, the attempt counter, statistics uploads, the host fallback and
 * the scheduled-task preferences file.
 */
#include "updatechecker/protocol/checker.h"

#include "updatechecker/metrics/machine_id.h"
#include "updatechecker/metrics/statistics_fingerprint.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <functional>

#include "base/command_line.h"
#include "base/file_util.h"
#include "base/logging.h"
#include "base/test/log_capture.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "base/test/wait_until.h"
#include "updatechecker/net/network_impl.h"
#include "updatechecker/net/result_codes.h"
#include "updatechecker/net/test/test_servers.h"
#include "updatechecker/protocol/check_retry_policy.h"

namespace talvo {
namespace {

// A complete answer: identifiers, a package with primary and fallback downloads, and installer
// settings in which the check frequency appears twice so the tests can see the later value win.
const char kAnswer[] = R"(<?xml version="1.0"?>
<autoupdate><uid>uid-9</uid><lut>lut-9</lut>
<product><files><name>Talvo Zeph</name><version>1.2.3.4</version><download>
<primary size="1000" checksum="c0ffee" filename="zeph_setup.exe">https://dl.example/zeph_setup.exe</primary>
<fallback size="1000" checksum="c0ffee" filename="zeph_setup.exe">https://mirror.example/zeph_setup.exe</fallback>
</download></files>
<settings>
<s><key>update.server_url</key><data type="str" value="https://au2.example/"/></s>
<s><key>update.main_application.check_frequency</key><data type="int" value="3600"/></s>
<s><key>update.main_application.check_frequency</key><data type="int" value="7200"/></s>
</settings></product></autoupdate>)";

// A product without uid or lut, for the case where full metrics gets no identifiers back.
const char kAnswerWithoutIds[] =
    R"(<autoupdate><product><files><name>Talvo Zeph</name>
<version>1.2.3.4</version></files></product></autoupdate>)";

// One scripted reply; tests that queue a single reply rely on it answering every request to that
// path.
base::Value Answer(int status, const std::string& body = "") {
  return base::Value{{"status", status}, {"body", body}};
}

// The real storage, with a hook that can answer for it.
class HookedStorage : public GlobalStorage {
 public:
  using GlobalStorage::GlobalStorage;
  // Every read name is recorded, including ones a hook answers, so tests can count how often a key
  // was read.
  int GetValue(const std::string& name, std::string* value) override {
    reads.push_back(name);
    if (get_hook) {
      int result = 0;
      // When the hook answers, |value| is left untouched and the real storage is not consulted.
      if (get_hook(name, &result))
        return result;
    }
    return GlobalStorage::GetValue(name, value);
  }
  // Writes are not recorded; a set_hook can refuse a write or, by returning false, merely observe
  // it.
  int SetValue(const std::string& name, const std::string& value) override {
    if (set_hook) {
      int result = 0;
      if (set_hook(name, &result))
        return result;
    }
    return GlobalStorage::SetValue(name, value);
  }
  // Returns true to answer with |*result| instead of the storage.
  std::function<bool(const std::string&, int*)> get_hook;
  std::function<bool(const std::string&, int*)> set_hook;
  std::vector<std::string> reads;
};

// A hook that answers |result| for |name| the next |times| times.
std::function<bool(const std::string&, int*)> RefuseTimes(std::string name,
                                                          int times,
                                                          int result) {
  // Shared, so that copies of the returned hook all draw on the same remaining count.
  auto left = std::make_shared<int>(times);
  return [name, left, result](const std::string& asked, int* answer) {
    // Other names, and every call after the count runs out, fall through to the real storage.
    if (asked != name || *left == 0)
      return false;
    --*left;
    *answer = result;
    return true;
  };
}

class CheckerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    // Points the certificate bundle at the test CA so the HTTPS client accepts the local server.
    trust_ = std::make_unique<base::ScopedEnv>(
        "SSL_CERT_FILE", TestCertificates::Get()->ca_cert.c_str());
    profile_ = dir_.path() / "profile";
    install_ = dir_.path() / "install";
    std::filesystem::create_directories(profile_);
    std::filesystem::create_directories(install_);
    // The registry hive and its mutex live in the temporary folder, so each test starts with empty
    // storage.
    storage_ = std::make_unique<HookedStorage>(
        platform::CreateUserRegistryAt(dir_.path() / "hive"),
        std::make_unique<platform::NamedMutex>("tauc_registry_mutex",
                                               dir_.path()));
    preferences_ = std::make_unique<ScheduledTaskPreferences>();
  }
  void TearDown() override {
    // Restored so environment, logging and command line state do not carry into the next test.
    trust_.reset();
    logging::ResetLoggingForTesting();
    base::CommandLine::ResetForTesting();
  }

  // A checker with the entry point's switches plus |extra|, asking
  // /script/|name|.
  std::unique_ptr<Checker> MakeChecker(const std::string& name,
                                       std::vector<std::string> extra = {},
                                       Network* network = nullptr) {
    // Statistics start off through --nometrics, and the host points at the script the test names.
    std::vector<std::string> args = {"--host=" + server_.Url("/script/" + name),
                                     "--profile=" + profile_.string(),
                                     "--version=0.0.0.0", "--nometrics"};
    for (auto& arg : extra) {
      // "-nometrics" is a marker that removes the default --nometrics, turning full metrics on;
      // any other extra switch is appended, and the host test expects an appended --host to be the
      // one used.
      if (arg == "-nometrics")
        args.erase(std::find(args.begin(), args.end(), "--nometrics"));
      else
        args.push_back(arg);
    }
    base::CommandLine::ResetForTesting();
    std::vector<const char*> argv{"prog"};
    for (auto& arg : args)
      argv.push_back(arg.c_str());
    base::CommandLine::Init(static_cast<int>(argv.size()), argv.data());
    auto checker = std::make_unique<Checker>(
        network ? network : &network_, storage_.get(), preferences_.get());
    // A fixed random part of 500 ms makes the back-off delays 2500, 4500 and 8500 ms.
    checker->SetRandForTesting([] { return 500; });
    // Uploads go to the test server's /script/import, which tests script separately.
    checker->SetStatisticsEndpointForTesting(server_.Url("/script/import"));
    checker->InitFromCommandLine();
    return checker;
  }

  std::string Stored(const std::string& name) {
    std::string value;
    // The qualified call skips both the hooks and the read log.
    storage_->GlobalStorage::GetValue(name, &value);
    return value;
  }

  std::string PreferencesText() {
    // Flushed first so the file holds what the checker wrote.
    preferences_->FlushForTesting();
    std::string text;
    base::ReadFileToString(install_ / "ScheduledTaskPreferences", &text);
    return text;
  }

  std::unique_ptr<base::ScopedEnv> trust_;
  base::ScopedTempDir dir_;
  std::filesystem::path profile_, install_;
  TestHttpServer server_;
  NetworkImpl network_;
  std::unique_ptr<HookedStorage> storage_;
  std::unique_ptr<ScheduledTaskPreferences> preferences_;
};

TEST_F(CheckerTest, FullExchangeSendsTheDocumentAndReadsThePackage) {
  server_.SetScript("full", base::Value::array({Answer(200, kAnswer)}));
  auto checker = MakeChecker("full", {"--lang=de"});
  // Replaces the --lang value, as the body's language attribute shows.
  checker->SetLanguage("fr");
  EXPECT_EQ(checker->Check(), AU_OK);

  auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["method"], "POST");
  EXPECT_EQ(requests[0]["path"], "/script/full");
  // With --nometrics the document has no metrics element, and installer settings are read-only
  // without --scheduledtask.
  EXPECT_EQ(requests[0]["body"],
            "<?xml version=\"1.0\"?>\n"
            "<autoupdate schema-version=\"2.1\" type=\"automatic\"><system>"
            "<platform opsys=\"Windows\" opsys-version=\"10\" arch=\"i386\" "
            "package=\"EXE\"/>"
            "</system><product installer-settings-ro=\"1\" name=\"Talvo Halcyn "
            "Developer\" "
            "version=\"0.0.0.0\" language=\"fr\" edition=\"\" "
            "tracking=\"\"/></autoupdate>\n");

  PackageDescription package = checker->GetMainPackage();
  EXPECT_EQ(package.name, "Talvo Zeph");
  EXPECT_EQ(package.version, "1.2.3.4");
  EXPECT_EQ(package.primary.url.spec(), "https://dl.example/zeph_setup.exe");
  EXPECT_EQ(package.primary.size, 1000u);
  EXPECT_EQ(package.fallback.url.spec(),
            "https://mirror.example/zeph_setup.exe");
  // The attempt-writing thread is joined before Check returns, so the count is already stored
  // here.
  EXPECT_EQ(Stored("ATTEMPTS"), "1");
}

TEST_F(CheckerTest, ServerErrorsRetryWithBackOffThenFailQuietly) {
  server_.SetScript("busy", base::Value::array({Answer(500)}));
  auto checker = MakeChecker("busy");
  base::LogCapture capture;
  // Each 500 is an ordinary error: 2000 × 2^n + 500 for n = 0, 1, 2.
  for (int64_t delay : {2500, 4500, 8500}) {
    EXPECT_EQ(checker->Check(), AU_BUSY);
    EXPECT_EQ(checker->GetRetryDelay(), delay);
  }
  // The fourth error exceeds the ordinary budget of 3; four requests in all.
  EXPECT_EQ(checker->Check(), AU_ERROR);
  EXPECT_EQ(server_.Requests().size(), 4u);
  // Transport failures carry an empty message, so none is logged as a check error.
  EXPECT_EQ(capture.Count("occured on update checking"), 0u);
  EXPECT_TRUE(checker->GetMainPackage().IsEmpty());
  // The random part stays within a second.
  auto bounded = MakeChecker("busy");
  bounded->SetRandForTesting([] { return 1000; });
  EXPECT_EQ(bounded->Check(), AU_BUSY);
  // 2000 + 1000: the largest random part adds exactly one second.
  EXPECT_EQ(bounded->GetRetryDelay(), 3000);
}

TEST_F(CheckerTest, ServerOrderedRetryUsesItsDelayAndTheOrdinaryBudget) {
  server_.SetScript(
      "retry",
      base::Value::array(
          {Answer(200, "<autoupdate><retry> 60000 </retry></autoupdate>"),
           Answer(200, kAnswer)}));
  auto checker = MakeChecker("retry");
  base::LogCapture capture;
  EXPECT_EQ(checker->Check(), AU_BUSY);
  // Used as given: no doubling and no random part.
  EXPECT_EQ(checker->GetRetryDelay(), 60000);
  EXPECT_EQ(
      capture.messages(),
      std::vector<std::string>{"[AU] Error \"GOT RETRY FROM SERVER\" occured "
                               "on update checking. Retrying 1 time"});
  EXPECT_TRUE(checker->GetMainPackage().IsEmpty());
  EXPECT_EQ(checker->Check(), AU_OK);
  // The successful call cleared the delay, so the default is reported again.
  EXPECT_EQ(checker->GetRetryDelay(), kCheckRetryPolicy.default_delay_ms);
  EXPECT_FALSE(checker->GetMainPackage().IsEmpty());
}

TEST_F(CheckerTest, ServerOrderedRetryIsCappedAtAnHour) {
  server_.SetScript(
      "long",
      base::Value::array(
          {Answer(200, "<autoupdate><retry>4294967295</retry></autoupdate>"),
           Answer(200, "<autoupdate><retry>3600000</retry></autoupdate>")}));
  auto checker = MakeChecker("long");
  base::LogCapture capture;
  EXPECT_EQ(checker->Check(), AU_BUSY);
  EXPECT_EQ(checker->GetRetryDelay(), 3600000);
  EXPECT_EQ(
      capture.messages(),
      (std::vector<std::string>{"[AU] The server's retry delay of 4294967295 "
                                "ms is capped at 3600000 ms",
                                "[AU] Error \"GOT RETRY FROM SERVER\" occured "
                                "on update checking. Retrying 1 time"}));
  // Exactly an hour is no cap.
  EXPECT_EQ(checker->Check(), AU_BUSY);
  EXPECT_EQ(checker->GetRetryDelay(), 3600000);
  // Only the retry error is added; exactly 3,600,000 ms draws no cap warning.
  EXPECT_EQ(capture.messages().size(), 3u);
}

TEST_F(CheckerTest, BodyThatIsNotXmlIsAnOrdinaryErrorCutTo512Bytes) {
  // Forty prefixed elements and a mismatched closing tag make the parser's message longer than the
  // log keeps.
  std::string long_body = "<r>";
  for (int i = 0; i < 40; ++i)
    long_body += "<p" + std::to_string(i) + ":x/>";
  long_body += "</wrong>";
  std::string parser_text;
  {
    UpdateResponse response;
    response.AppendBody(
        std::vector<uint8_t>(long_body.begin(), long_body.end()));
    ASSERT_EQ(response.Parse(&parser_text), AU_ERROR);
    ASSERT_TRUE(parser_text.ends_with("... output too large"));
    // Cut to 512 bytes, ending with the "output too large" marker.
    ASSERT_EQ(parser_text.size(), 512u);
  }
  std::string short_text;
  {
    UpdateResponse response;
    std::string html = "<html>Bad gateway";
    response.AppendBody(std::vector<uint8_t>(html.begin(), html.end()));
    ASSERT_EQ(response.Parse(&short_text), AU_ERROR);
  }
  server_.SetScript(
      "junk", base::Value::array(
                  {Answer(200, "<html>Bad gateway"), Answer(200, long_body)}));
  auto checker = MakeChecker("junk");
  base::LogCapture capture;
  EXPECT_EQ(checker->Check(), AU_BUSY);
  EXPECT_EQ(checker->Check(), AU_BUSY);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{
                "[AU] Error \"" + short_text +
                    "\" occured on update checking. Retrying 1 time",
                "[AU] Error \"" + parser_text +
                    "\" occured on update checking. Retrying 2 time"}));
  // After two ordinary errors the delay is 2000 × 2 + 500.
  EXPECT_EQ(checker->GetRetryDelay(), 4500);
}

TEST_F(CheckerTest, AttemptsCountEveryExchangeAcrossCheckers) {
  server_.SetScript("count", base::Value::array({Answer(500)}));
  auto first = MakeChecker("count");
  first->Check();
  first->Check();
  // Two failed checks store 2; a new checker reads 2 and stores 3 after its own attempt.
  EXPECT_EQ(Stored("ATTEMPTS"), "2");
  auto second = MakeChecker("count");
  second->Check();
  EXPECT_EQ(Stored("ATTEMPTS"), "3");
  // A stored count that is not a number is never overwritten.
  storage_->GlobalStorage::SetValue("ATTEMPTS", "12abc");
  auto third = MakeChecker("count");
  third->Check();
  // The unparsable text leaves the count unknown, so nothing is written over it.
  EXPECT_EQ(Stored("ATTEMPTS"), "12abc");
}

// The count's write waits for the disk; the request goes out meanwhile,
// and the count is stored by the time the check returns.
TEST_F(CheckerTest, AttemptIsCountedWhileTheRequestTravels) {
  server_.SetScript("slow", base::Value::array({Answer(200, kAnswer)}));
  auto checker = MakeChecker("slow");
  bool request_seen_while_writing = false;
  // Holds the attempt write until the server has seen the request, which succeeds only if the
  // request goes out while the write is pending; returning false lets the real write proceed.
  storage_->set_hook = [&](const std::string& name, int*) {
    if (name == "ATTEMPTS")
      request_seen_while_writing =
          base::WaitUntil([&] { return !server_.Requests().empty(); });
    return false;
  };
  EXPECT_EQ(checker->Check(), AU_OK);
  EXPECT_TRUE(request_seen_while_writing);
  EXPECT_EQ(Stored("ATTEMPTS"), "1");
}

TEST_F(CheckerTest, AttemptThatSkipsTheExchangeIsNotCounted) {
  server_.SetScript("save", base::Value::array({Answer(200, kAnswer)}));
  // Full metrics on, so identifiers are saved after the answer.
  auto checker = MakeChecker("save", {"-nometrics"});
  // The first UUID write answers AU_BUSY, an important error with budget left.
  storage_->set_hook = RefuseTimes("UUID", 1, AU_BUSY);
  base::LogCapture capture;
  EXPECT_EQ(checker->Check(), AU_BUSY);
  EXPECT_EQ(capture.Count(
                "[AU] An important error \"GLOBAL STORAGE WR FAILED [STEP 1]\" "
                "occured on update checking. Retrying 1 time."),
            1u);
  // The retry parses the held answer again instead of asking the server, so the stored attempt
  // count stays at 1.
  EXPECT_EQ(checker->Check(), AU_OK);
  auto requests = server_.Requests();
  // Only requests to the check path are counted, since statistics uploads reach the same server.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const base::Value& r) {
                            return r["path"] == "/script/save";
                          }),
            1);
  EXPECT_EQ(Stored("ATTEMPTS"), "1");
  EXPECT_EQ(Stored("UUID"), "uid-9");
  EXPECT_EQ(Stored("LUT"), "lut-9");
}

// With statistics on, each answered check uploads the verified statistics
// files until one upload is accepted; with "nometrics" nothing is read or
// sent.
TEST_F(CheckerTest, StatisticsAreSentOnceAcceptedAndOnlyWithMetrics) {
  server_.SetScript("stats", base::Value::array({Answer(200, kAnswer)}));
  // The first upload is refused with 500, the second accepted.
  server_.SetScript("import",
                    base::Value::array({Answer(500), Answer(200, "{}")}));
  // The same empty-key fingerprint the checker uses, so the file passes its check.
  StatisticsFingerprint fingerprint("");
  const std::string data = R"({"tabs":3})";
  auto file = profile_ / "1.ssdfp";
  // The file starts with a comment line holding the fingerprint of the data that follows.
  std::ofstream(file) << "// " << fingerprint.Current(data) << "\n" << data;
  auto imports = [this] {
    auto requests = server_.Requests();
    std::vector<std::string> bodies;
    for (const auto& r : requests)
      if (r["path"] == "/script/import")
        bodies.push_back(r["body"]);
    return bodies;
  };

  auto quiet = MakeChecker("stats");
  EXPECT_EQ(quiet->Check(), AU_OK);
  // With statistics off no file is read, nothing is uploaded and no machine id is computed.
  EXPECT_TRUE(imports().empty());
  EXPECT_EQ(quiet->GetMachineId(), "");

  auto checker = MakeChecker("stats", {"-nometrics"});
  EXPECT_EQ(checker->Check(),
            AU_OK);  // The upload's 500 does not fail the check.
  // The refused upload leaves the file for the next try.
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(checker->Check(), AU_OK);
  // After the accepted upload the file is gone.
  EXPECT_FALSE(std::filesystem::exists(file));
  // The third check uploads nothing, because a batch was already accepted.
  EXPECT_EQ(checker->Check(), AU_OK);
  auto bodies = imports();
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_NE(bodies[0].find(R"("FeatureStats":{"tabs":3})"), std::string::npos)
      << bodies[0];
  // The same events again, only "sentAt" differs.
  EXPECT_EQ(bodies[0].substr(0, bodies[0].find("sentAt")),
            bodies[1].substr(0, bodies[1].find("sentAt")));
}

// Remembers where requests went without sending them.
class RecordingNetwork : public Network {
 public:
  // Records the URL and method, reports status 0 and returns |result|, which is AU_ERROR unless a
  // test changes it.
  int SendRequest(const base::Url& url,
                  int method,
                  const NetworkRequest&,
                  NetworkListener*,
                  uint16_t* status) override {
    urls.push_back(url.spec());
    methods.push_back(method);
    *status = 0;
    return result;
  }
  void SetUserAgent(const std::string&) override {}
  void SetVerboseLogging(bool) override {}
  long GetResponseCode() override { return 0; }
  RequestFailure GetLastFailure() const override {
    // Every request reports an unreachable server.
    return {RequestFailure::Kind::kUnreachable};
  }
  void Cancel() override {}
  std::vector<std::string> urls;
  std::vector<int> methods;
  int result = AU_ERROR;
};

TEST_F(CheckerTest, HostSwitchWhenValidElseTheDefaultServer) {
  // Each case pairs a --host value with the URL expected at the network; the valid host comes out
  // lower-cased.
  struct Case {
    std::string host;
    std::string url;
  } cases[] = {
      {"not a url", kDefaultAutoupdateServerUrl},
      {"", kDefaultAutoupdateServerUrl},
      {"https://AU.example:8443/x?y=1", "https://au.example:8443/x?y=1"},
  };
  for (const auto& c : cases) {
    RecordingNetwork network;
    // A fresh recording network per case, so its URL list holds only this checker's request.
    auto checker = MakeChecker("unused", {"--host=" + c.host}, &network);
    checker->Check();
    // Exactly one request: the failed transfer is an ordinary error and no further Check is made.
    EXPECT_EQ(network.urls, std::vector<std::string>{c.url}) << c.host;
  }
  // The default address uses https with path "/".
  EXPECT_EQ(base::Url(kDefaultAutoupdateServerUrl).path(), "/");
  EXPECT_TRUE(base::Url(kDefaultAutoupdateServerUrl).SchemeIs("https"));
}

TEST_F(CheckerTest, CancelledProxyPromptEndsAtOnce) {
  RecordingNetwork network;
  // Stands for a prompt the user cancelled: the check returns at once and neither budget is
  // touched.
  network.result = AU_ABORTED;
  auto checker = MakeChecker("unused", {}, &network);
  EXPECT_EQ(checker->Check(), AU_ABORTED);
  EXPECT_EQ(checker->ordinary_errors(), 0);
  EXPECT_EQ(checker->important_errors(), 0);
}

TEST_F(CheckerTest, ScheduledTaskFailureCountSaturates) {
  server_.SetScript("fail", base::Value::array({Answer(503)}));
  std::vector<std::string> task = {"--scheduledtask",
                                   "--installdir=" + install_.string()};
  // Each case holds the stored count and the count expected after one failed run.
  struct Case {
    const char* stored;
    const char* written;
  } cases[] = {
      {"2147483647", "2147483648"},
      {"9223372036854775807", "9223372036854775807"},
      {"-3", "1"},
      {"\"junk\"", "1"},
  };
  // 2147483647 rises by one without wrapping at 32 bits, INT64_MAX stays, and both the negative
  // and the non-number value end as 1.
  for (const Case& c : cases) {
    // A fresh preferences object per case, so nothing cached from the previous case is written
    // back.
    preferences_ = std::make_unique<ScheduledTaskPreferences>();
    std::ofstream(install_ / "ScheduledTaskPreferences")
        << R"({"TaskErrors":)" << c.stored << "}";
    auto checker = MakeChecker("fail", task);
    // Runs until the ordinary budget is spent; the count changes once, after the final AU_ERROR.
    while (checker->Check() == AU_BUSY) {
    }
    EXPECT_EQ(PreferencesText(),
              std::string(R"({"TaskErrors":)") + c.written + "}")
        << c.stored;
  }
}

TEST_F(CheckerTest, ScheduledTaskKeepsTheFailureCountAndServerSettings) {
  // An unrelated key that every write must keep.
  std::ofstream(install_ / "ScheduledTaskPreferences") << R"({"Other":"keep"})";
  server_.SetScript("fail", base::Value::array({Answer(503)}));
  server_.SetScript("ok", base::Value::array({Answer(200, kAnswer)}));
  std::vector<std::string> task = {"--scheduledtask",
                                   "--installdir=" + install_.string()};
  // Three failed runs give a count of 3.
  for (int run = 0; run < 3; ++run) {
    auto checker = MakeChecker("fail", task);
    while (checker->Check() == AU_BUSY) {
    }
  }
  EXPECT_EQ(PreferencesText(), R"({"Other":"keep","TaskErrors":3})");

  std::vector<std::string> manual = task;
  // A manual check leaves the failure count alone but still stores the server's settings, the
  // later check frequency winning.
  manual.push_back("--requesttype=manual");
  auto manual_checker = MakeChecker("ok", manual);
  EXPECT_EQ(manual_checker->Check(), AU_OK);
  EXPECT_EQ(
      PreferencesText(),
      R"({"CheckInterval":"7200","Other":"keep","ServerUrl":"https://au2.example/","TaskErrors":3})");

  // A successful automatic run resets the count to 0.
  auto checker = MakeChecker("ok", task);
  EXPECT_EQ(checker->Check(), AU_OK);
  EXPECT_EQ(
      PreferencesText(),
      R"({"CheckInterval":"7200","Other":"keep","ServerUrl":"https://au2.example/","TaskErrors":0})");
  auto requests = server_.Requests();
  // With --scheduledtask the request states that installer settings are writable.
  EXPECT_NE(requests.back()["body"].get<std::string>().find(
                "installer-settings-ro=\"0\""),
            std::string::npos);
}

TEST_F(CheckerTest, WithoutScheduledTaskNothingIsWritten) {
  server_.SetScript("ok", base::Value::array({Answer(200, kAnswer)}));
  auto checker = MakeChecker("ok", {"--installdir=" + install_.string()});
  EXPECT_EQ(checker->Check(), AU_OK);
  // Without --scheduledtask the preferences file is never created.
  EXPECT_FALSE(std::filesystem::exists(install_ / "ScheduledTaskPreferences"));
}

TEST_F(CheckerTest, FullMetricsReadsIdentifiersOnceAndSavesNewOnes) {
  storage_->GlobalStorage::SetValue("UUID", "old-uid");
  storage_->GlobalStorage::SetValue("LUT", "old-lut");
  server_.SetScript("metrics",
                    base::Value::array({Answer(500), Answer(200, kAnswer)}));
  // Full metrics with stored identifiers and a first-run version.
  auto checker = MakeChecker("metrics", {"-nometrics", "--firstrunver=9.0"});
  // The 500 counts one attempt and one ordinary error before the answered call.
  EXPECT_EQ(checker->Check(), AU_BUSY);
  EXPECT_EQ(checker->Check(), AU_OK);
  // Each key is read once across both checks, because the read stages are flagged done.
  EXPECT_EQ(std::count(storage_->reads.begin(), storage_->reads.end(), "UUID"),
            1);
  EXPECT_EQ(std::count(storage_->reads.begin(), storage_->reads.end(), "LUT"),
            1);
  EXPECT_EQ(
      std::count(storage_->reads.begin(), storage_->reads.end(), "ATTEMPTS"),
      1);
  auto requests = server_.Requests();
  // The two checks, then the statistics after the answer that arrived.
  ASSERT_EQ(requests.size(), 3u);
  // The second request carries the stored identifiers and counters of 2: two global attempts, and
  // one earlier error plus this try.
  EXPECT_NE(requests[1]["body"].get<std::string>().find(
                "<metrics uid=\"old-uid\" lut=\"old-lut\" mid=\"" +
                MachineId::ForThisMachine() +
                "\" firstrun-version=\"9.0\" "
                "firstrun-timestamp=\"\"><counters global=\"2\" "
                "per-session=\"2\"/></metrics>"),
            std::string::npos)
      << requests[1]["body"];
  // The statistics upload follows the answered exchange.
  EXPECT_EQ(requests[2]["path"], "/script/import");
  // The answer's identifiers replace the stored ones.
  EXPECT_EQ(Stored("UUID"), "uid-9");
  EXPECT_EQ(Stored("LUT"), "lut-9");
}

TEST_F(CheckerTest, FullMetricsWithoutIdentifiersInTheAnswer) {
  // The notification address points at a test-server path answering 204.
  server_.SetScript(
      "noids",
      base::Value::array({Answer(
          200, std::string("<autoupdate><metricsfailurenotificationurl>") +
                   server_.Url("/status/204") +
                   "</metricsfailurenotificationurl>" + kAnswerWithoutIds +
                   "</autoupdate>")}));
  auto checker = MakeChecker("noids", {"-nometrics"});
  base::LogCapture capture;
  // Each answer lacks identifiers, so every call sends again and spends important budget.
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(checker->Check(), AU_BUSY) << i;
  // The sixth important error exceeds the budget of 5.
  EXPECT_EQ(checker->Check(), AU_ERROR);
  EXPECT_EQ(
      capture.Count(
          "[AU] An important error \"NO METRICS RECEIVED\" occured on update "
          "checking. Retrying 6 time."),
      1u);
  // Out of retries, the failure is reported to the notification address.
  auto requests = server_.Requests();
  // Out of budget, the failure notification is the last request, sent as a GET.
  EXPECT_EQ(requests.back()["path"], "/status/204");
  EXPECT_EQ(requests.back()["method"], "GET");
}

TEST_F(CheckerTest, BusyStorageMakesTheAttemptRetry) {
  server_.SetScript("ok", base::Value::array({Answer(200, kAnswer)}));
  auto checker = MakeChecker("ok", {"-nometrics"});
  // The first two UUID reads answer AU_BUSY.
  storage_->get_hook = RefuseTimes("UUID", 2, AU_BUSY);
  EXPECT_EQ(checker->Check(), AU_BUSY);
  EXPECT_EQ(checker->Check(), AU_BUSY);
  // Both busy calls stop before any request is sent.
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(checker->Check(), AU_OK);
  EXPECT_EQ(checker->important_errors(), 2);
  // The budget of 5 was not spent, so full metrics is kept.
  EXPECT_EQ(checker->GetMetricsMode(), MetricsMode::kFull);
}

}  // namespace
}  // namespace talvo
