#include "updatechecker/net/network_impl.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <fstream>

#include "base/logging.h"
#include "base/test/log_capture.h"
#include "base/test/scoped_env.h"
#include "base/test/scoped_temp_dir.h"
#include "updatechecker/net/result_codes.h"
#include "updatechecker/net/string_listener.h"
#include "updatechecker/net/test/test_servers.h"

namespace talvo {
namespace {

// Counts resets and keeps what arrived, reading the client's status on the
// way as the package download does.
class RecordingListener : public StringListener {
 public:
  explicit RecordingListener(Network* network = nullptr) : network_(network) {}
  void OnHeaderData(const std::vector<uint8_t>& line) override {
    headers.append(line.begin(), line.end());
  }
  bool OnBodyData(std::span<const uint8_t> data) override {
    if (network_)
      status_during_body = network_->GetResponseCode();
    StringListener::OnBodyData(data);
    return !stop_after || text().size() < stop_after;
  }
  void Reset() override {
    ++resets;
    headers.clear();
    StringListener::Reset();
  }
  void OnIdle() override { ++idles; }
  int resets = 0;
  int idles = 0;
  long status_during_body = 0;
  size_t stop_after = 0;  // Refuse more once this much arrived; 0: never.
  std::string headers;

 private:
  Network* network_;
};

// Answers each proxy question from a script and remembers what it was asked.
class ScriptedResolver : public ProxyResolver {
 public:
  void GetProxyForUrl(const base::Url&,
                      ProxyInfo* info,
                      bool ask_user) override {
    asked.push_back(ask_user);
    realms.push_back(info->realm);
    ProxyInfo answer = answers.empty() ? ProxyInfo() : answers.front();
    if (answers.size() > 1)
      answers.pop_front();
    *info = answer;
  }
  std::deque<ProxyInfo> answers;
  std::vector<bool> asked;
  std::vector<std::string> realms;
};

ProxyInfo Proxy(const std::string& url,
                const std::string& user,
                const std::string& password) {
  ProxyInfo info;
  info.proxy_url = base::Url(url);
  info.user_name = user;
  info.password = password;
  return info;
}

class NetworkImplTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    trust_ = std::make_unique<base::ScopedEnv>(
        "SSL_CERT_FILE", TestCertificates::Get()->ca_cert.c_str());
  }
  void TearDown() override { logging::ResetLoggingForTesting(); }

  base::Url At(const std::string& path) const {
    return base::Url(server_.Url(path));
  }

  TestHttpServer server_;
  std::unique_ptr<base::ScopedEnv> trust_;
};

TEST_F(NetworkImplTest, PostCarriesBodyUserAgentAndHeaders) {
  NetworkImpl network;
  EXPECT_EQ(network.user_agent(), "Halcyn autoupdate default agent string");
  network.SetUserAgent(" NI/Talvo Zeph 1.0.2459.0");
  NetworkRequest request;
  std::string body = "<?xml version=\"1.0\"?>\n<autoupdate/>\n";
  request.body.assign(body.begin(), body.end());
  request.headers = {{"X-Talvo", "one two"}, {"Content-Type", "text/xml"}};
  RecordingListener listener;
  uint16_t status = 0;
  EXPECT_EQ(network.SendRequest(At("/echo"), Network::kPost, request, &listener,
                                &status),
            AU_OK);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(listener.resets, 1);
  EXPECT_NE(listener.headers.find("HTTP/1.1 200"), std::string::npos);

  auto echoed = base::ParseJson(listener.text());
  ASSERT_TRUE(echoed);
  EXPECT_EQ((*echoed)["method"], "POST");
  EXPECT_EQ((*echoed)["body"], body);
  base::Value headers = (*echoed)["headers"];
  auto header = [&headers](const std::string& name) {
    for (const auto& pair : headers)
      if (pair[0] == name)
        return pair[1].get<std::string>();
    return std::string("<missing>");
  };
  // HTTP drops the blank that leads the agent; the trace test sees it sent.
  EXPECT_EQ(header("User-Agent"), "NI/Talvo Zeph 1.0.2459.0");
  EXPECT_EQ(header("X-Talvo"), "one two");
  EXPECT_EQ(header("Content-Type"), "text/xml");
}

TEST_F(NetworkImplTest, HeaderThatCannotBeAddedFailsTheRequest) {
  NetworkImpl network;
  network.SetHeaderAppendForTesting(
      [](curl_slist* list, const char* line) -> curl_slist* {
        if (std::string_view(line).rfind("Range:", 0) == 0)
          return nullptr;
        return curl_slist_append(list, line);
      });
  NetworkRequest request;
  request.headers = {{"X-Talvo", "one"}, {"Range", "bytes=10-99"}};
  RecordingListener listener;
  uint16_t status = 0;
  base::LogCapture capture;
  EXPECT_EQ(network.SendRequest(At("/echo"), Network::kGet, request, &listener,
                                &status),
            AU_ERROR);
  EXPECT_EQ(
      capture.Count("[AU] Unable to add the header \"Range\" to the request"),
      1u);
  EXPECT_TRUE(server_.Requests().empty());
  // The next request starts clean.
  network.SetHeaderAppendForTesting(&curl_slist_append);
  EXPECT_EQ(network.SendRequest(At("/echo"), Network::kGet, request, &listener,
                                &status),
            AU_OK);
  EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(NetworkImplTest, HeaderLinesHaveNoBlankAfterTheColon) {
  logging::SetVlogVerbosity(3);
  NetworkImpl network;
  network.SetVerboseLogging(true);
  network.SetUserAgent(" NI/Talvo Zeph 1.0.2459.0");
  NetworkRequest request;
  request.headers = {{"Range", "bytes=0-99"}};
  RecordingListener listener(&network);
  uint16_t status = 0;
  base::LogCapture capture;
  ASSERT_EQ(network.SendRequest(At("/bytes/1000"), Network::kGet, request,
                                &listener, &status),
            AU_OK);
  EXPECT_EQ(status, 206);
  EXPECT_EQ(listener.status_during_body, 206);
  EXPECT_EQ(listener.text().size(), 100u);
  // One log line per header, as sent.
  EXPECT_EQ(capture.Count("[AU] CURL: Range:bytes=0-99"), 1u);
  EXPECT_EQ(capture.Count("[AU] CURL: User-Agent:  NI/Talvo Zeph 1.0.2459.0"),
            1u);
  EXPECT_GT(capture.Count("[AU] CURL: "), 0u);
  for (const auto& line : capture.messages()) {
    if (line.rfind("[AU] CURL: ", 0) == 0 && line.size() > 11) {
      EXPECT_TRUE(line.back() != '\n' && line.back() != '\r' &&
                  line.back() != ' ')
          << line;
    }
  }
}

// The trace is libcurl's text: the TLS records it also reports are binary,
// one per 16 KiB of a download, and would flood the log with bytes. Control
// bytes a server puts in a header are escaped.
TEST_F(NetworkImplTest, VerboseTraceIsTextOnly) {
  logging::SetVlogVerbosity(3);
  server_.SetScript("hostile",
                    base::Value::array({{{"status", 200},
                                         {"body", "ok"},
                                         {"headers",
                                          {{"X-Evil",
                                            "a\x1b[2Jb\x01"
                                            "c\r[1:2:ERROR] forged \xc2\x9b"
                                            "1m\xe2\x80\xae"
                                            "exe"}}}}}));
  NetworkImpl network;
  network.SetVerboseLogging(true);
  uint16_t status = 0;
  base::LogCapture capture;
  ASSERT_EQ(network.SendRequest(At("/bytes/4000000"), Network::kGet, {},
                                nullptr, &status),
            AU_OK);
  EXPECT_EQ(status, 200);
  ASSERT_EQ(network.SendRequest(At("/script/hostile"), Network::kGet, {},
                                nullptr, &status),
            AU_OK);
  EXPECT_EQ(
      capture.Count("X-Evil: a\\x1b[2Jb\\x01c\\x0d[1:2:ERROR] forged \\xc2\\x9b"
                    "1m"
                    "\\xe2\\x80\\xae"
                    "exe"),
      1u);
  size_t trace_lines = 0;
  for (const auto& line : capture.messages()) {
    if (line.rfind("[AU] CURL: ", 0) != 0)
      continue;
    ++trace_lines;
    // Printable ASCII, or UTF-8 that is neither a control nor a bidi mark.
    for (unsigned char c : line)
      EXPECT_TRUE(c >= 0x20 && c != 0x7f) << testing::PrintToString(line);
    EXPECT_EQ(line.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_EQ(line.find("\xc2\x9b"), std::string::npos);
  }
  // The request's header block is one line per header.
  EXPECT_EQ(capture.Count("[AU] CURL: Host: "), 2u);
  EXPECT_GT(trace_lines, 0u);
  EXPECT_LT(trace_lines, 100u);
}

TEST_F(NetworkImplTest, NoTraceWithoutVerboseLogging) {
  logging::SetVlogVerbosity(3);
  NetworkImpl network;
  uint16_t status = 0;
  base::LogCapture capture;
  ASSERT_EQ(
      network.SendRequest(At("/bytes/10"), Network::kGet, {}, nullptr, &status),
      AU_OK);
  EXPECT_EQ(capture.Count("[AU] CURL: "), 0u);
  EXPECT_EQ(
      capture.Count("[AU] Request sent successfuly. HTTP return code: 200"),
      1u);
}

TEST_F(NetworkImplTest, GetWithoutListenerCompletes) {
  NetworkImpl network;
  uint16_t status = 0;
  EXPECT_EQ(network.SendRequest(At("/bytes/100000"), Network::kGet, {}, nullptr,
                                &status),
            AU_OK);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(network.GetResponseCode(), 0);
}

TEST_F(NetworkImplTest, RedirectsKeepPostUpToSixteen) {
  NetworkImpl network;
  NetworkRequest request;
  request.body = {'a', 'b', 'c'};
  for (int code : {301, 302, 303}) {
    RecordingListener listener;
    uint16_t status = 0;
    ASSERT_EQ(
        network.SendRequest(At("/redirect/" + std::to_string(code) + "/16"),
                            Network::kPost, request, &listener, &status),
        AU_OK)
        << code;
    EXPECT_EQ(status, 200);
    auto echoed = base::ParseJson(listener.text());
    ASSERT_TRUE(echoed) << listener.text();
    EXPECT_EQ((*echoed)["method"], "POST") << code;
    EXPECT_EQ((*echoed)["body"], "abc") << code;
  }
  base::LogCapture capture;
  uint16_t status = 0;
  EXPECT_EQ(network.SendRequest(At("/redirect/302/17"), Network::kPost, request,
                                nullptr, &status),
            AU_ERROR);
  EXPECT_EQ(capture.Count("[AU] Send Request status: 47"), 1u);
  EXPECT_EQ(capture.Count("[AU] Request sending failed. HTTP return code: 302"),
            1u);
}

TEST_F(NetworkImplTest, ErrorStatusesAreNoClientFailure) {
  NetworkImpl network;
  for (int code : {204, 404, 407, 500, 503}) {
    uint16_t status = 0;
    EXPECT_EQ(network.SendRequest(At("/status/" + std::to_string(code)),
                                  Network::kGet, {}, nullptr, &status),
              AU_OK);
    EXPECT_EQ(status, code);
  }
}

TEST_F(NetworkImplTest, ServerOutsideTheTrustedBundleFails) {
  NetworkImpl network;
  {
    base::ScopedEnv system_bundle("SSL_CERT_FILE", nullptr);
    uint16_t status = 1;
    EXPECT_EQ(
        network.SendRequest(At("/echo"), Network::kGet, {}, nullptr, &status),
        AU_ERROR);
    EXPECT_EQ(status, 0);
  }
  base::ScopedEnv test_bundle("SSL_CERT_FILE",
                              TestCertificates::Get()->ca_cert.c_str());
  uint16_t status = 0;
  EXPECT_EQ(
      network.SendRequest(At("/echo"), Network::kGet, {}, nullptr, &status),
      AU_OK);
  EXPECT_EQ(status, 200);
}

// Only the resolver decides: libcurl must not take a proxy from the
// environment when the answer is direct.
TEST_F(NetworkImplTest, DirectIgnoresTheProxyVariables) {
  base::ScopedEnv https("https_proxy", "http://127.0.0.1:1");
  base::ScopedEnv all("ALL_PROXY", "http://127.0.0.1:1");
  NetworkImpl network;
  uint16_t status = 0;
  EXPECT_EQ(
      network.SendRequest(At("/echo"), Network::kGet, {}, nullptr, &status),
      AU_OK);
  EXPECT_EQ(status, 200);
}

TEST_F(NetworkImplTest, StalledTransferIsAborted) {
  NetworkImpl network;
  network.SetStallLimitForTesting(std::chrono::milliseconds(300));
  RecordingListener listener;
  base::LogCapture capture;
  uint16_t status = 0;
  EXPECT_EQ(network.SendRequest(At("/stall/100"), Network::kGet, {}, &listener,
                                &status),
            AU_ERROR);
  EXPECT_EQ(listener.text().size(), 100u);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(capture.Count("No download progress made within timeout"), 1u);
  // The listener heard of the silence while it lasted.
  EXPECT_GT(listener.idles, 0);
  // The next request starts with a fresh stall clock.
  EXPECT_EQ(
      network.SendRequest(At("/bytes/10"), Network::kGet, {}, nullptr, &status),
      AU_OK);
}

// A run that ends cancels the transfer its main loop is inside: the stalled
// transfer ends without waiting for the five-minute stall limit, and no
// later request leaves.
TEST_F(NetworkImplTest, CancelEndsTheTransferAndRefusesLaterOnes) {
  NetworkImpl network;
  struct CancellingListener : RecordingListener {
    explicit CancellingListener(Network* network) : network(network) {}
    bool OnBodyData(std::span<const uint8_t> data) override {
      network->Cancel();
      return RecordingListener::OnBodyData(data);
    }
    Network* network;
  } listener(&network);
  // The cancellation is an informational line: every run ends with one.
  int verbosity = logging::GetVlogVerbosity();
  logging::SetVlogVerbosity(3);
  base::LogCapture capture;
  uint16_t status = 0;
  EXPECT_EQ(network.SendRequest(At("/stall/100"), Network::kGet, {}, &listener,
                                &status),
            AU_ABORTED);
  logging::SetVlogVerbosity(verbosity);
  EXPECT_EQ(capture.Count("[AU] Network requests cancelled: the run is ending"),
            1u);
  EXPECT_EQ(capture.Count("No download progress made within timeout"), 0u);
  EXPECT_EQ(network.SendRequest(At("/bytes/10"), Network::kGet, {}, &listener,
                                &status),
            AU_ABORTED);
  EXPECT_EQ(listener.resets, 1);
  EXPECT_EQ(capture.Count("[AU] Request not sent: the run is ending"), 1u);
}

// Slow but steady (5 KiB a second) is not a stall; a byte now and then
// (10 a second) is, however long it would go on.
TEST_F(NetworkImplTest, ATrickleBelowTheLeastPaceIsAStall) {
  NetworkImpl network;
  network.SetStallLimitForTesting(std::chrono::milliseconds(300));
  RecordingListener listener;
  uint16_t status = 0;
  EXPECT_EQ(network.SendRequest(At("/trickle/8/100/512"), Network::kGet, {},
                                &listener, &status),
            AU_OK);
  EXPECT_EQ(listener.text().size(), 8u * 512);

  base::LogCapture capture;
  RecordingListener trickled;
  EXPECT_EQ(network.SendRequest(At("/trickle/100000/100"), Network::kGet, {},
                                &trickled, &status),
            AU_ERROR);
  EXPECT_LT(trickled.text().size(), 1000u);
  EXPECT_EQ(capture.Count("No download progress made within timeout"), 1u);
}

TEST_F(NetworkImplTest, DroppedConnectionFails) {
  NetworkImpl network;
  RecordingListener listener;
  uint16_t status = 0;
  EXPECT_EQ(network.SendRequest(At("/drop/100"), Network::kGet, {}, &listener,
                                &status),
            AU_ERROR);
  EXPECT_EQ(listener.text().size(), 100u);
}

// Each failed request says why, for the user, and logs where it went
// (without what a URL may hide) and libcurl's words.
TEST_F(NetworkImplTest, FailuresAreClassifiedAndLoggedWithTheirUrl) {
  using Kind = RequestFailure::Kind;
  // A port that was free a moment ago: nobody listens there.
  int closed_port = 0;
  {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length),
              0);
    closed_port = ntohs(address.sin_port);
    close(fd);
  }
  const struct {
    std::string url;
    RequestFailure failure;
    const char* logged;
  } kCases[] = {
      {server_.Url("/bytes/10"), {}, ""},
      {server_.Url("/status/404?token=secret"),
       {Kind::kServerStatus, 404},
       "/status/404?... was answered with 404"},
      {server_.Url("/status/407"), {Kind::kProxySignIn, 407}, "with 407"},
      {server_.Url("/drop/100?token=secret"),
       {Kind::kBrokeOff},
       "/drop/100?... failed: "},
      {"https://user:secret@127.0.0.1:" + std::to_string(closed_port) + "/x",
       {Kind::kUnreachable},
       "failed: "},
      {"https://no-such-host.invalid/", {Kind::kUnreachable}, "failed: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    NetworkImpl network;
    base::LogCapture capture;
    RecordingListener listener;
    uint16_t status = 0;
    network.SendRequest(base::Url(c.url), Network::kGet, {}, &listener,
                        &status);
    EXPECT_EQ(network.GetLastFailure(), c.failure);
    std::string lines;
    for (const std::string& line : capture.messages())
      lines += line + "\n";
    EXPECT_EQ(lines.find("secret"), std::string::npos) << lines;
    if (*c.logged) {
      EXPECT_NE(lines.find(c.logged), std::string::npos) << lines;
    }
  }
  // A server the trusted bundle does not vouch for.
  base::ScopedEnv system_bundle("SSL_CERT_FILE", nullptr);
  NetworkImpl network;
  base::LogCapture capture;
  uint16_t status = 0;
  network.SendRequest(At("/echo"), Network::kGet, {}, nullptr, &status);
  EXPECT_EQ(network.GetLastFailure(),
            RequestFailure{Kind::kUntrustedCertificate});
  EXPECT_EQ(capture.Count("[AU] The request to " + server_.Url("/echo") +
                          " failed: SSL certificate problem"),
            1u);
}

TEST_F(NetworkImplTest, ListenerCanStopTheTransfer) {
  NetworkImpl network;
  RecordingListener listener;
  listener.stop_after = 1;
  uint16_t status = 0;
  EXPECT_EQ(network.SendRequest(At("/stall/100"), Network::kGet, {}, &listener,
                                &status),
            AU_ERROR);
  EXPECT_GE(listener.text().size(), 1u);
  EXPECT_LE(listener.text().size(), 100u);
}

TEST_F(NetworkImplTest, InvalidArgumentsFailBeforeAnything) {
  NetworkImpl network;
  RecordingListener listener;
  uint16_t status = 0;
  EXPECT_EQ(network.SendRequest(base::Url("not a url"), Network::kGet, {},
                                &listener, &status),
            AU_INVALID_ARGUMENT);
  EXPECT_EQ(
      network.SendRequest(At("/echo"), Network::kGet, {}, &listener, nullptr),
      AU_INVALID_ARGUMENT);
  EXPECT_EQ(listener.resets, 0);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(NetworkImplTest, LocalFilesGetAStatusFromTheRangeHeader) {
  base::ScopedTempDir dir;
  auto file = dir.path() / "package.exe";
  std::ofstream(file) << "0123456789";
  NetworkImpl network;
  struct Case {
    std::vector<HttpHeader> headers;
    uint16_t status;
  } cases[] = {
      {{}, 200},
      {{{"Range", "bytes=0-4"}}, 206},
      {{{"X-Other", "1"}, {"rAnGe", "bytes=5-"}}, 206},
      {{{"X-Range", "bytes=5-"}}, 200},
  };
  for (const auto& c : cases) {
    NetworkRequest request;
    request.headers = c.headers;
    RecordingListener listener;
    uint16_t status = 0;
    EXPECT_EQ(network.SendRequest(base::Url("file://" + file.string()),
                                  Network::kGet, request, &listener, &status),
              AU_OK);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(listener.text(), "0123456789");
  }
}

class NetworkProxyTest : public NetworkImplTest {
 protected:
  void SetUp() override {
    NetworkImplTest::SetUp();
    ASSERT_TRUE(proxy_.Start("alice", "secret", "TalvoTestRealm"));
  }
  TestSquidProxy proxy_;
};

TEST_F(NetworkProxyTest, SavedCredentialsPassOnTheFirstAttempt) {
  ScriptedResolver resolver;
  resolver.answers = {Proxy(proxy_.Url(), "alice", "secret")};
  NetworkImpl network(&resolver);
  RecordingListener listener;
  uint16_t status = 0;
  EXPECT_EQ(
      network.SendRequest(At("/echo"), Network::kPost, {}, &listener, &status),
      AU_OK);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(resolver.asked, std::vector<bool>{false});
  EXPECT_EQ(listener.resets, 1);
  // The request really went through the proxy.
  EXPECT_TRUE(proxy_.WaitForAccessLogLine(
      {"CONNECT 127.0.0.1:" + std::to_string(server_.port()), "alice"}, 20000));
}

TEST_F(NetworkProxyTest, RejectedCredentialsAreAskedForThreeTimes) {
  // A plain origin gets the proxy's 407 as its answer; an https origin gets
  // it as the refused tunnel, which the transfer reports as an error.
  TestHttpServer plain_server;
  TestHttpServer::Options plain;
  plain.tls = false;
  ASSERT_TRUE(plain_server.Start(plain));
  struct Case {
    std::string url;
    int result;
  } cases[] = {{plain_server.Url("/echo"), AU_OK},
               {server_.Url("/echo"), AU_ERROR}};
  for (const auto& c : cases) {
    ScriptedResolver resolver;
    resolver.answers = {Proxy(proxy_.Url(), "alice", "wrong")};
    NetworkImpl network(&resolver);
    RecordingListener listener;
    uint16_t status = 0;
    EXPECT_EQ(network.SendRequest(base::Url(c.url), Network::kGet, {},
                                  &listener, &status),
              c.result)
        << c.url;
    EXPECT_EQ(status, 407);
    EXPECT_EQ(resolver.asked, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(resolver.realms,
              (std::vector<std::string>{"", "TalvoTestRealm", "TalvoTestRealm",
                                        "TalvoTestRealm"}));
    EXPECT_EQ(listener.resets, 4);
  }
  EXPECT_TRUE(plain_server.Requests().empty());
}

TEST_F(NetworkProxyTest, UserAnswerAfterAChallengeIsUsed) {
  ScriptedResolver resolver;
  resolver.answers = {Proxy(proxy_.Url(), "", ""),
                      Proxy(proxy_.Url(), "alice", "secret")};
  NetworkImpl network(&resolver);
  uint16_t status = 0;
  EXPECT_EQ(
      network.SendRequest(At("/echo"), Network::kGet, {}, nullptr, &status),
      AU_OK);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(resolver.asked, (std::vector<bool>{false, true}));
  EXPECT_EQ(resolver.realms, (std::vector<std::string>{"", "TalvoTestRealm"}));
}

TEST_F(NetworkProxyTest, CancelledPromptOrNoUiEndsTheRequest) {
  struct Case {
    bool cancelled;
    bool no_ui;
    int result;
    const char* line;
  } cases[] = {
      {true, false, AU_ABORTED,
       "[AU] Proxy authentication cancelled by a user. Aborting."},
      {false, true, AU_ERROR,
       "[AU] Unable to get proxy credentials as no UI could be shown."},
  };
  logging::SetVlogVerbosity(3);
  for (const auto& c : cases) {
    ScriptedResolver resolver;
    ProxyInfo refused = Proxy(proxy_.Url(), "", "");
    refused.cancelled_by_user = c.cancelled;
    refused.no_ui = c.no_ui;
    resolver.answers = {Proxy(proxy_.Url(), "", ""), refused};
    NetworkImpl network(&resolver);
    base::LogCapture capture;
    uint16_t status = 0;
    EXPECT_EQ(
        network.SendRequest(At("/echo"), Network::kGet, {}, nullptr, &status),
        c.result);
    EXPECT_EQ(resolver.asked, (std::vector<bool>{false, true}));
    EXPECT_EQ(capture.Count(c.line), 1u);
  }
}

}  // namespace
}  // namespace talvo
