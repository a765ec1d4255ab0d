/*
 * Tests SystemProxyResolver against a desktop whose proxy settings live in an in-memory GSettings
 * backend, with every proxy environment variable cleared, so results do not depend on the machine
 * running them. The cases cover environment variables acting as the manual settings, the log lines
 * each path writes, and the order of detection, script and manual settings. Scripts are served by
 * a local test HTTP server. Further cases run a script server that never answers, a cancel sent
 * from another thread, and the fatal log on a null ProxyInfo. The last group follows a request
 * through a test squid proxy that demands a password, with the dialog scripted and the password
 * saved in a private keyring.
 */
#include "updatechecker/net/system_proxy_resolver.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "base/logging.h"
#include "base/test/log_capture.h"
#include "base/test/scoped_env.h"
#include "base/test/wait_until.h"
#include "platform/os/test/glib_object.h"
#include "platform/os/test/private_keyring.h"
#include "updatechecker/net/network_impl.h"
#include "updatechecker/net/result_codes.h"
#include "updatechecker/net/string_listener.h"
#include "updatechecker/net/test/test_servers.h"

namespace talvo {
namespace {

using std::chrono::milliseconds;

// Hosts under .intra.example go direct. For any other host the answer opens with an entry of a
// type the rules drop ("FTP nope:1"), so the first detection case logs only the PROXY and DIRECT
// entries.
const char kPacScript[] =
    "function FindProxyForURL(url, host) {"
    "  if (dnsDomainIs(host, '.intra.example')) return 'DIRECT';"
    "  return 'FTP nope:1; PROXY pac-proxy.example:8080; DIRECT'; }";

// The user's settings come from the environment and from desktop settings
// kept in memory, never from the machine running the test.
class SystemProxyResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Verbosity 3 lets the VLOG(3) lines that the tests count reach the capture.
    logging::SetVlogVerbosity(3);
    // Short enough for a script that never ends, long enough for a busy
    // machine to start the evaluating process.
    resolver_.SetTimeoutsForTesting({milliseconds(500), milliseconds(500),
                                     milliseconds(500), milliseconds(3000)});
  }
  void TearDown() override {
    logging::SetVlogVerbosity(0);
    // Cases change the WPAD address, so it is put back here for the tests that follow.
    platform::AutoProxySession::SetWpadUrlForTesting("http://wpad/wpad.dat");
  }

  // Returns the proxy URL's spec, or an empty string for no proxy. ask_user is false, so no dialog
  // is requested.
  std::string ProxyFor(const std::string& url) {
    ProxyInfo info;
    resolver_.GetProxyForUrl(base::Url(url), &info, false);
    return info.proxy_url.is_valid() ? info.proxy_url.spec() : std::string();
  }

  // The desktop's proxy settings: |mode| "none", "manual" or "auto".
  void SetDesktop(const std::string& mode,
                  const std::string& pac_url = "",
                  const std::string& http_host = "",
                  int http_port = 0) {
    // These keys land in the memory backend chosen by the GSETTINGS_BACKEND member below.
    platform::GObjectPtr<GSettings> settings(
        g_settings_new("org.gnome.system.proxy"));
    g_settings_set_string(settings.get(), "mode", mode.c_str());
    g_settings_set_string(settings.get(), "autoconfig-url", pac_url.c_str());
    platform::GObjectPtr<GSettings> http(
        g_settings_get_child(settings.get(), "http"));
    g_settings_set_string(http.get(), "host", http_host.c_str());
    g_settings_set_int(http.get(), "port", http_port);
  }

  base::ScopedEnv backend_{"GSETTINGS_BACKEND", "memory"};
  base::ScopedEnv desktop_{"XDG_CURRENT_DESKTOP", "GNOME"};
  base::ScopedEnv vars_[10] = {
      {"http_proxy", nullptr},  {"HTTP_PROXY", nullptr},
      {"https_proxy", nullptr}, {"HTTPS_PROXY", nullptr},
      {"ftp_proxy", nullptr},   {"FTP_PROXY", nullptr},
      {"all_proxy", nullptr},   {"ALL_PROXY", nullptr},
      {"no_proxy", nullptr},    {"NO_PROXY", nullptr}};
  // Null credentials make ApplyProxyStrings skip the credential step.
  SystemProxyResolver resolver_{nullptr};
};

TEST_F(SystemProxyResolverTest, EnvironmentVariablesAreTheManualSettings) {
  SetDesktop("none");
  // The cases check several rules. User info is dropped from the proxy and its host is lowercased.
  // https_proxy serves only https URLs, while all_proxy covers an http URL left without its own
  // variable. An entry with no scheme is taken as HTTP. socks5h maps to socks5 on port 1080, and a
  // SOCKS URL has no trailing slash. no_proxy entries are trimmed and match a domain and its
  // subdomains but not a longer name, and "*" bypasses every host. An unknown proxy scheme means
  // no proxy.
  struct Case {
    std::vector<std::pair<const char*, const char*>> vars;
    const char* url;
    const char* proxy;
  } cases[] = {
      {{{"https_proxy", "http://user:pw@Proxy.Corp:3128/"}},
       "https://au.example/",
       "http://proxy.corp:3128/"},
      {{{"https_proxy", "http://proxy.corp:3128"}}, "http://au.example/", ""},
      {{{"HTTP_PROXY", "proxy.corp:8080"}},
       "http://au.example/",
       "http://proxy.corp:8080/"},
      {{{"all_proxy", "socks5h://s.corp"}},
       "https://au.example/",
       "socks5://s.corp:1080"},
      {{{"https_proxy", "p:1"}, {"all_proxy", "socks5://s:2"}},
       "http://au.example/",
       "socks5://s:2"},
      {{{"https_proxy", "p:1"},
        {"no_proxy", "localhost, corp.lan ,10.0.0.0/8"}},
       "https://www.corp.lan/",
       ""},
      {{{"https_proxy", "p:1"}, {"no_proxy", "corp.lan"}},
       "https://corp.lan/",
       ""},
      {{{"https_proxy", "p:1"}, {"no_proxy", "corp.lan"}},
       "https://notcorp.lan/",
       "http://p:1/"},
      {{{"https_proxy", "p:1"}, {"no_proxy", "*"}}, "https://au.example/", ""},
      {{{"https_proxy", "gopher://p:1"}}, "https://au.example/", ""},
  };
  for (const Case& c : cases) {
    // vars is rebuilt in each iteration, so one case's ScopedEnv objects are destroyed before the
    // next case sets its own.
    std::vector<std::unique_ptr<base::ScopedEnv>> vars;
    for (auto [name, value] : c.vars)
      vars.push_back(std::make_unique<base::ScopedEnv>(name, value));
    // The failure message shows only the first variable's value.
    EXPECT_EQ(ProxyFor(c.url), c.proxy)
        << c.url << " with " << c.vars[0].second;
  }
}

TEST_F(SystemProxyResolverTest, ManualSettingsLogWhatTheyChose) {
  // Only an HTTP host is set on the desktop; the bypass list in the expected log line is what the
  // manual settings supply with it.
  SetDesktop("manual", "", "desk.proxy", 3128);
  base::LogCapture capture;
  EXPECT_EQ(ProxyFor("http://au.example/"), "http://desk.proxy:3128/");
  EXPECT_EQ(capture.Count("[AU] PROXY configured manually"), 1u);
  EXPECT_EQ(
      capture.Count(
          "[AU] Got proxy rules: http=desk.proxy:3128. Proxy bypass rules: "
          "localhost;127.0.0.0/8;::1"),
      1u);
  EXPECT_EQ(capture.Count("[AU] Proxy to set: http://desk.proxy:3128/"), 1u);
  // No https proxy and no socks fallback: https goes direct.
  EXPECT_EQ(ProxyFor("https://au.example/"), "");
  // The variables, when set, come first; a bypassed host goes direct.
  base::ScopedEnv http("http_proxy", "env.proxy:1");
  base::ScopedEnv no_proxy("no_proxy", "intranet");
  EXPECT_EQ(ProxyFor("http://au.example/"), "http://env.proxy:1/");
  EXPECT_EQ(ProxyFor("http://intranet/"), "");
  // Two lookups since the capture began set no proxy: the https one and the bypassed intranet one.
  EXPECT_EQ(capture.Count("[AU] No proxy should be set."), 2u);
}

TEST_F(SystemProxyResolverTest, AutoDetectionThenScriptThenManualSettings) {
  TestHttpServer server;
  ASSERT_TRUE(server.Start({.tls = false, .files_dir = {}, .cert = {}}));
  // Each script answers /script/<name> with the given status and body.
  server.SetScript(
      "pac", base::Value::array({{{"status", 200}, {"body", kPacScript}}}));
  server.SetScript(
      "throws",
      base::Value::array(
          {{{"status", 200},
            {"body", "function FindProxyForURL(u, h) { throw 'no'; }"}}}));
  server.SetScript(
      "loops",
      base::Value::array(
          {{{"status", 200},
            {"body", "function FindProxyForURL(u, h) { while (true) {} }"}}}));
  // Scripts that would take all memory or every stack frame fail as
  // broken ones do, well within the time limit.
  server.SetScript(
      "hogs",
      base::Value::array({{{"status", 200},
                           {"body",
                            "function FindProxyForURL(u, h) { var a = 'x';"
                            " while (true) a = a + a; }"}}}));
  server.SetScript(
      "recurses",
      base::Value::array(
          {{{"status", 200},
            {"body",
             "function f(n) { return f(n + 1) + 1; }"
             " function FindProxyForURL(u, h) { return f(0); }"}}}));
  server.SetScript("syntax", base::Value::array(
                                 {{{"status", 200}, {"body", "function ("}}}));
  server.SetScript("missing",
                   base::Value::array({{{"status", 404}, {"body", "no"}}}));
  // An answer far longer than any real one: cut, and its first entry used.
  server.SetScript(
      "huge", base::Value::array(
                  {{{"status", 200},
                    {"body",
                     "function FindProxyForURL(u, h) { var a = 'PROXY big:1';"
                     " for (var i = 0; i < 20; ++i) a = a + ';' + a;"
                     " return a; }"}}}));
  server.SetScript("locked",
                   base::Value::array({{{"status", 401}, {"body", "no"}}}));
  // Per case: the WPAD address for detection, the script address, the expected proxy, log lines
  // that must appear exactly once, and whether the session survives the lookup.
  struct Case {
    const char* wpad;  // Null: detection off.
    const char* pac;   // Null: no script.
    const char* url;
    const char* proxy;
    std::vector<const char*> lines;
    bool session_kept;
  } cases[] = {
      {"pac",
       nullptr,
       "https://au.example/",
       "http://pac-proxy.example:8080/",
       {"[AU] PROXY autoconfig (autodetect)",
        "[AU] Got proxy rules: "
        "http://pac-proxy.example:8080,direct://"},
       true},
      {nullptr,
       "pac",
       "https://www.intra.example/",
       "",
       {"[AU] PROXY autoconfig (PAC)"},
       true},
      {"missing",
       nullptr,
       "http://au.example/",
       "http://fallback:3128/",
       {"[AU] Failed to resolve proxy auto config. Err: 12178",
        "[AU] PROXY configured manually"},
       false},
      {nullptr,
       "throws",
       "http://au.example/",
       "http://fallback:3128/",
       {"Err: 12166", "[AU] PROXY configured manually"},
       true},
      {nullptr,
       "hogs",
       "http://au.example/",
       "http://fallback:3128/",
       {"Err: 12166"},
       true},
      {nullptr,
       "recurses",
       "http://au.example/",
       "http://fallback:3128/",
       {"Err: 12166"},
       true},
      {nullptr,
       "syntax",
       "http://au.example/",
       "http://fallback:3128/",
       {"Err: 12166"},
       true},
      {nullptr,
       "loops",
       "http://au.example/",
       "http://fallback:3128/",
       {"Err: 12002",
        "[AU] The proxy auto-config script did not finish in time"},
       false},
      {nullptr,
       "locked",
       "http://au.example/",
       "http://fallback:3128/",
       {"Err: 12015"},
       true},
      {nullptr,
       "huge",
       "http://au.example/",
       "http://big:1/",
       {"[AU] PROXY autoconfig (PAC)"},
       true},
      {"/stall/1",
       nullptr,
       "http://au.example/",
       "http://fallback:3128/",
       {"Err: 12002"},
       false},
  };
  // The cases show which failures keep the session. A missing WPAD script, an endless loop and a
  // stalled path each drop it, while broken, throwing, locked or overlong scripts keep it. Every
  // failure falls back to the desktop's manual fallback:3128, and the overlong answer is cut to
  // its first entry, big:1.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.wpad ? c.wpad : "-") + " " +
                 (c.pac ? c.pac : "-"));
    auto address = [&server](const char* name) {
      // A name starting with '/' is a server path, as in "/stall/1"; any other name is a script
      // under /script/.
      return name[0] == '/' ? server.Url(name)
                            : server.Url("/script/" + std::string(name));
    };
    // An empty WPAD address turns detection off for the case.
    platform::AutoProxySession::SetWpadUrlForTesting(c.wpad ? address(c.wpad)
                                                            : "");
    // Without a script address the desktop asks for detection.
    SetDesktop("auto", c.pac ? address(c.pac) : "", "fallback", 3128);
    base::LogCapture capture;
    EXPECT_EQ(ProxyFor(c.url), c.proxy);
    for (const char* line : c.lines)
      EXPECT_EQ(capture.Count(line), 1u) << line;
    // Confirms that a session survives only the failures that do not reset it.
    EXPECT_EQ(resolver_.has_session_for_testing(), c.session_kept);
  }
}

// A script server that accepts and never answers costs the receive limit,
// not every limit added up; a cancelled lookup ends at once. Either way the
// manual settings follow.
TEST_F(SystemProxyResolverTest, ASilentScriptServerCostsOnlyTheReceiveLimit) {
  // The server accepts connections and never answers.
  SilentServer silent;
  ASSERT_TRUE(silent.ok());
  SetDesktop("auto", silent.Url("http", "/wpad.dat"), "fallback", 3128);
  // The cancelled case sets every limit to two minutes, so only Cancel can end its lookup before
  // the wait gives up; the session is kept afterwards.
  struct Case {
    const char* name;
    platform::AutoProxyTimeouts timeouts;
    bool cancel;
    const char* error;
    bool session_kept;
  } cases[] = {
      // Were the limits added up, this lookup would take four minutes.
      {"silent",
       {milliseconds(120000), milliseconds(120000), milliseconds(1000),
        milliseconds(1000)},
       false,
       "Err: 12002",
       false},
      {"cancelled",
       {milliseconds(120000), milliseconds(120000), milliseconds(120000),
        milliseconds(120000)},
       true,
       "Err: 12017",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The detached thread holds its own shared_ptr copies, so the resolver, flag and result stay
    // alive even when a failed ASSERT ends the test first.
    auto resolver = std::make_shared<SystemProxyResolver>(nullptr);
    resolver->SetTimeoutsForTesting(c.timeouts);
    base::LogCapture capture;
    // The lookup runs on a thread of its own, so a lookup that hangs fails
    // the test at its deadline instead of blocking it.
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto proxy = std::make_shared<std::string>();
    std::thread([resolver, done, proxy] {
      ProxyInfo info;
      resolver->GetProxyForUrl(base::Url("http://au.example/"), &info, false);
      *proxy = info.proxy_url.spec();
      *done = true;
    }).detach();
    if (c.cancel) {
      // Cancel is sent only once the script attempt has been logged, so it comes after
      // GetProxyForUrl has reached the script lookup.
      ASSERT_TRUE(base::WaitUntil(
          [&] { return capture.Count("[AU] PROXY autoconfig (PAC)") == 1; }));
      resolver->Cancel();
    }
    ASSERT_TRUE(base::WaitUntil([&] { return done->load(); }));
    // Both the silent and the cancelled lookup end in the manual fallback proxy.
    EXPECT_EQ(*proxy, "http://fallback:3128/");
    EXPECT_EQ(capture.Count(c.error), 1u);
    EXPECT_EQ(resolver->has_session_for_testing(), c.session_kept);
  }
}

TEST_F(SystemProxyResolverTest, AMissingProxyInfoIsAProgrammingError) {
  // The threadsafe style re-runs the test binary for the death test, which gtest advises when the
  // process may already run other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(resolver_.GetProxyForUrl(base::Url("https://au.example/"),
                                        nullptr, false),
               "proxy_info");
}

// The whole path: the user's settings name squid, which demands a password;
// the user signs in once, the keyring keeps it, the next run uses it.
class SystemProxyResolverSquidTest : public SystemProxyResolverTest {
 protected:
  // With the desktop mode set to none, only the https_proxy variable each test sets chooses the
  // squid proxy.
  void SetUp() override {
    SystemProxyResolverTest::SetUp();
    ASSERT_TRUE(keyring_.ok());
    ASSERT_TRUE(server_.Start());
    ASSERT_TRUE(squid_.Start("alice", "pw-Secret-42", "Corp <Proxy> &"));
    SetDesktop("none");
  }

  // One run's resolver: the system's saved credentials, a scripted dialog.
  std::unique_ptr<SystemProxyResolver> MakeResolver() {
    // Each resolver gets its own credentials object over the system credential store. The scripted
    // dialog counts prompts, keeps the message, answers with the squid account and asks to save
    // it, then returns answer_ so a test can choose OK, cancel or no UI.
    return std::make_unique<SystemProxyResolver>(
        std::make_unique<ProxyCredentials>(
            platform::CreateCredentialStore(),
            [this](platform::CredentialPrompt* prompt) {
              ++prompts_;
              message_ = prompt->message;
              prompt->user = "alice";
              prompt->password = "pw-Secret-42";
              prompt->save = true;
              return answer_;
            },
            ProxyCredentials::TextSource()));
  }
  int Send(SystemProxyResolver* resolver) {
    // Verbose logging writes the request headers, which lets the first test check that the proxy
    // password is redacted.
    NetworkImpl network(resolver);
    network.SetVerboseLogging(true);
    StringListener listener;
    uint16_t status = 0;
    // Only the result code is returned; the HTTP status and body are ignored.
    return network.SendRequest(base::Url(server_.Url("/echo")), Network::kGet,
                               {}, &listener, &status);
  }

  platform::PrivateKeyring keyring_;
  // Points TLS at the test CA, so server_ is accepted when reached through squid.
  base::ScopedEnv trust_{"SSL_CERT_FILE",
                         TestCertificates::Get()->ca_cert.c_str()};
  TestHttpServer server_;
  TestSquidProxy squid_;
  platform::CredentialPromptResult answer_ =
      platform::CredentialPromptResult::kOk;
  int prompts_ = 0;
  std::string message_;
};

// The first resolver prompts once and saves the entry. The second, new resolver finds it in the
// keyring and signs in without asking. Squid's access log then shows a CONNECT by alice.
TEST_F(SystemProxyResolverSquidTest, SignInOnceAndTheNextRunUsesTheSavedEntry) {
  base::ScopedEnv proxy("https_proxy", squid_.Url().c_str());
  base::LogCapture capture;
  EXPECT_EQ(Send(MakeResolver().get()), AU_OK);
  EXPECT_EQ(prompts_, 1);
  EXPECT_EQ(message_, "Please sign in to the proxy server at 127.0.0.1:" +
                          squid_.Url().substr(squid_.Url().rfind(':') + 1) +
                          "\nServer's message: Corp <Proxy> &");
  EXPECT_EQ(Send(MakeResolver().get()), AU_OK);
  EXPECT_EQ(prompts_, 1);  // Not asked again.
  EXPECT_TRUE(squid_.WaitForAccessLogLine({"CONNECT", "alice"}, 20000));
  // Neither the password nor its Basic form reaches the log.
  EXPECT_EQ(capture.Count("pw-Secret-42"), 0u);
  EXPECT_EQ(capture.Count("YWxpY2U6cHctU2VjcmV0LTQy"), 0u);
  EXPECT_GT(capture.Count("Proxy-Authorization: Basic [redacted]"), 0u);
}

TEST_F(SystemProxyResolverSquidTest, CancelAndNoUiEndTheRequest) {
  base::ScopedEnv proxy("https_proxy", squid_.Url().c_str());
  answer_ = platform::CredentialPromptResult::kCancelled;
  // A cancelled dialog ends the request with AU_ABORTED; a dialog that cannot be shown gives
  // AU_ERROR and its log line.
  EXPECT_EQ(Send(MakeResolver().get()), AU_ABORTED);
  answer_ = platform::CredentialPromptResult::kNoUi;
  base::LogCapture capture;
  EXPECT_EQ(Send(MakeResolver().get()), AU_ERROR);
  EXPECT_EQ(
      capture.Count(
          "[AU] Unable to get proxy credentials as no UI could be shown."),
      1u);
}

TEST_F(SystemProxyResolverSquidTest, AutoConfigScriptsLeadToTheProxy) {
  TestHttpServer scripts;
  ASSERT_TRUE(scripts.Start({.tls = false, .files_dir = {}, .cert = {}}));
  std::string pac = "function FindProxyForURL(url, host) { return 'PROXY " +
                    squid_.Url().substr(7) + "'; }";
  scripts.SetScript("pac",
                    base::Value::array({{{"status", 200}, {"body", pac}}}));
  // The first pass reaches the script through detection, the second through the desktop's script
  // address.
  for (bool detect : {true, false}) {
    platform::AutoProxySession::SetWpadUrlForTesting(
        scripts.Url("/script/pac"));
    SetDesktop("auto", detect ? "" : scripts.Url("/script/pac"));
    EXPECT_EQ(Send(MakeResolver().get()), AU_OK) << detect;
  }
  // Both passes share prompts_, so a single prompt shows that the second pass used the entry saved
  // in the first.
  EXPECT_EQ(prompts_, 1);
}

}  // namespace
}  // namespace talvo
