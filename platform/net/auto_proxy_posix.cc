/*
 * Looks up a proxy from a proxy auto-config script on POSIX. GetProxyForUrl first fetches the
 * script with libcurl, never through a proxy and with limits on size and time. It then forks a
 * child that runs the script with PacEngine and writes the answer to a pipe, which the parent
 * reads until a deadline. The parent kills the child on a time-out or cancellation, and reaps it
 * before returning. PacAnswerToProxyString rewrites the raw answer into the comma-separated
 * proxy-string form. Both phases watch the shared cancel flag.
 */
#include "platform/net/auto_proxy.h"

#include <curl/curl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "base/curl_library.h"
#include "base/logging.h"
#include "base/string_util.h"
#include "base/url.h"
#include "platform/net/pac_engine.h"
#include "platform/net/tls_trust.h"

namespace platform {
namespace {

// A script over 1 MiB aborts the fetch. The answer is cut at 64 KiB in the child and capped again
// in the parent.
constexpr size_t kMaxScriptBytes = 1024 * 1024;
constexpr size_t kMaxAnswerBytes = 64 * 1024;

// SetWpadUrlForTesting overwrites this for every later session in the process.
std::string& WpadUrl() {
  static std::string url = "http://wpad/wpad.dat";
  return url;
}

struct CurlDeleter {
  void operator()(CURL* handle) const { base::Curl()->easy_cleanup(handle); }
};

// libcurl's write callback. Returning fewer bytes than given fails the transfer, which FetchScript
// reports as kAutoProxyUnableToDownloadScript. For example, 1,048,000 bytes held plus a 1,000-byte
// chunk is 1,049,000, which exceeds 1,048,576, so the callback returns 0.
size_t AppendBounded(char* data, size_t size, size_t count, void* out) {
  auto* script = static_cast<std::string*>(out);
  size_t bytes = size * count;
  if (script->size() + bytes > kMaxScriptBytes)
    return 0;
  script->append(data, bytes);
  return bytes;
}

// A fetch ends as soon as the run does.
int StopWhenCancelled(void* session,
                      curl_off_t,
                      curl_off_t,
                      curl_off_t,
                      curl_off_t) {
  // libcurl aborts the transfer when the progress callback returns non-zero. Its data pointer is
  // the cancel flag, not the session.
  return static_cast<const std::atomic<bool>*>(session)->load() ? 1 : 0;
}

// What the evaluation's poll waits at most between looks at the cancel flag.
constexpr std::chrono::milliseconds kCancelPoll(20);

// Runs in the child: the engine's state is the child's own.
[[noreturn]] void EvaluateInChild(const PacEngine& engine,
                                  int out,
                                  const std::string& script,
                                  const std::string& url) {
  std::string host = base::Url(url).host();
  // A bracketed IPv6 host such as "[::1]" reaches the engine as "::1".
  if (!host.empty() && host.front() == '[')
    host = host.substr(1, host.size() - 2);
  std::string answer;
  // Exit status 1 tells the parent the script or the write failed. Status 0 comes only after the
  // whole answer, possibly cut, is written.
  if (!engine.FindProxy(script, url, host, &answer))
    _exit(1);
  std::string_view text(answer);
  text = text.substr(0, kMaxAnswerBytes);
  while (!text.empty()) {
    ssize_t written = write(out, text.data(), text.size());
    if (written <= 0)
      _exit(1);
    text.remove_prefix(static_cast<size_t>(written));
  }
  _exit(0);
}

}  // namespace

std::unique_ptr<AutoProxySession> AutoProxySession::Open() {
  return std::unique_ptr<AutoProxySession>(new AutoProxySession());
}

AutoProxySession::~AutoProxySession() = default;

void AutoProxySession::SetWpadUrlForTesting(const std::string& url) {
  WpadUrl() = url;
}

int AutoProxySession::GetProxyForUrl(const std::string& url,
                                     const AutoProxyOptions& options,
                                     std::string* proxy,
                                     std::string* bypass) {
  proxy->clear();
  // Both outputs are cleared first, so a failure leaves them empty. This path never fills
  // |bypass|.
  bypass->clear();
  std::string script;
  int result = FetchScript(options.auto_detect ? WpadUrl() : options.config_url,
                           options.auto_logon, &script);
  if (result != 0) {
    // With auto-detection, any fetch failure other than a time-out or a login failure is reported
    // as kAutoProxyDetectionFailed.
    if (result != kAutoProxyTimeout && result != kAutoProxyLoginFailure &&
        options.auto_detect)
      result = kAutoProxyDetectionFailed;
    return result;
  }
  std::string answer;
  result = Evaluate(script, url, &answer);
  if (result != 0)
    return result;
  *proxy = PacAnswerToProxyString(answer);
  return 0;
}

int AutoProxySession::FetchScript(const std::string& script_url,
                                  bool auto_logon,
                                  std::string* script) {
  // Without auto-detection, an empty config_url ends up here.
  if (script_url.empty())
    return kAutoProxyUnableToDownloadScript;
  const base::CurlLibrary* curl = base::Curl();
  if (!curl)
    return kAutoProxyUnableToDownloadScript;
  std::unique_ptr<CURL, CurlDeleter> handle(curl->easy_init());
  if (!handle)
    return kAutoProxyUnableToDownloadScript;
  CURL* easy = handle.get();
  curl->easy_setopt(easy, CURLOPT_URL, script_url.c_str());
  // The script decides about proxies; fetching it never uses one.
  curl->easy_setopt(easy, CURLOPT_PROXY, "");
  // Only http, https and file are fetched, and a redirect may only lead to http or https.
  curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
  curl->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl->easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // NOSIGNAL keeps libcurl from using signals for its name-lookup time-outs.
  curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl->easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  // Name lookup and connection share libcurl's connect time-out. Sending
  // and receiving are each bounded by a stall: no byte either way for the
  // longer of the two limits (libcurl counts whole seconds). The sum of all
  // four still bounds a server that drips its script.
  curl->easy_setopt(
      easy, CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>((timeouts_.resolve + timeouts_.connect).count()));
  // With the defaults, send and receive are both 5000 ms, so the stall is 5 s. The connect limit
  // is 20000 ms and the total is 30000 ms. A send limit of 1500 ms alone would round up to 2 s.
  // The max with 1 below keeps the stall at least one second when both limits are 0.
  auto stall = std::chrono::ceil<std::chrono::seconds>(
      std::max(timeouts_.send, timeouts_.receive));
  curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                    static_cast<long>(std::max<int64_t>(stall.count(), 1)));
  curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                    static_cast<long>((timeouts_.resolve + timeouts_.connect +
                                       timeouts_.send + timeouts_.receive)
                                          .count()));
  // The progress callback is installed only when a flag was given. Otherwise libcurl sends no
  // progress calls.
  if (cancelled_) {
    curl->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &StopWhenCancelled);
    curl->easy_setopt(easy, CURLOPT_XFERINFODATA,
                      const_cast<std::atomic<bool>*>(cancelled_));
  }
  curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBounded);
  curl->easy_setopt(easy, CURLOPT_WRITEDATA, script);
  std::filesystem::path bundle = GetCaBundleOverride();
  if (!bundle.empty())
    curl->easy_setopt(easy, CURLOPT_CAINFO, bundle.c_str());
  if (auto_logon) {
    curl->easy_setopt(easy, CURLOPT_HTTPAUTH,
                      static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
    // The empty user and password ":" let Negotiate or NTLM answer with the current user's own
    // logon.
    curl->easy_setopt(easy, CURLOPT_USERPWD, ":");
  }
  // With both a transfer and a flag, the fetch runs inside |transfer_|, so waking it cancels at
  // once. Otherwise it is a plain blocking perform, cut short only by the progress callback.
  CURLcode code = transfer_ && cancelled_
                      ? transfer_->Perform(easy, *cancelled_)
                      : curl->easy_perform(easy);
  long status = 0;
  curl->easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // The order matters. Cancellation wins over whatever error the abort produced, and a time-out is
  // reported before the status is looked at. 401 and 407 come before the generic failure. A status
  // of 0, as for a file: URL, counts as success when the code is CURLE_OK.
  if (cancelled())
    return kAutoProxyCancelled;
  if (code == CURLE_OPERATION_TIMEDOUT)
    return kAutoProxyTimeout;
  if (status == 401 || status == 407)
    return kAutoProxyLoginFailure;
  if (code != CURLE_OK || (status != 0 && status != 200))
    return kAutoProxyUnableToDownloadScript;
  return 0;
}

int AutoProxySession::Evaluate(const std::string& script,
                               const std::string& url,
                               std::string* answer) {
  std::string missing;
  const PacEngine* engine = PacEngine::Get(&missing);
  if (!engine) {
    LOG(ERROR) << "[AU] The proxy auto-config script cannot be evaluated: "
               << missing;
    return kAutoProxyBadScript;
  }
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0)
    return kAutoProxyBadScript;
  pid_t child = fork();
  if (child < 0) {
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return kAutoProxyBadScript;
  }
  // The child closes the read end and never returns from EvaluateInChild.
  if (child == 0) {
    close(pipe_fds[0]);
    EvaluateInChild(*engine, pipe_fds[1], script, url);
  }
  // With the parent's write end closed, read returns 0 once the child has exited, which is the
  // loop's normal end.
  close(pipe_fds[1]);
  // The whole evaluation shares the receive time-out, 5000 ms by default.
  auto deadline = std::chrono::steady_clock::now() + timeouts_.receive;
  bool timed_out = false;
  char buffer[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (cancelled())
      break;
    pollfd watched{pipe_fds[0], POLLIN, 0};
    // Waits at most 20 ms at a time, so the cancel flag is seen that often. With 7 ms left it
    // waits 7.
    int ready = poll(&watched, 1,
                     static_cast<int>(std::min(left, kCancelPoll).count()));
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready < 0)
      break;
    if (ready == 0)
      continue;
    ssize_t got = read(pipe_fds[0], buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    // Past 64 KiB, reads are still drained and dropped, so the child is not left blocked on a full
    // pipe. The answer may end up to one read above the cap.
    if (answer->size() < kMaxAnswerBytes)
      answer->append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  bool cancelled_now = cancelled();
  // Only a child that may still be running is killed. In every case the parent waits for it, so no
  // zombie remains.
  if (timed_out || cancelled_now)
    kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (cancelled_now)
    return kAutoProxyCancelled;
  if (timed_out) {
    LOG(ERROR) << "[AU] The proxy auto-config script did not finish in time";
    return kAutoProxyTimeout;
  }
  // A child killed by a signal, or exiting non-zero, means the script failed, even if some answer
  // was read.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return kAutoProxyBadScript;
  return 0;
}

std::string PacAnswerToProxyString(const std::string& answer) {
  std::string result;
  for (std::string_view entry : base::SplitStringPieces(answer, ";")) {
    entry = base::TrimString(entry, " \t\r\n");
    if (entry.empty())
      continue;
    size_t blank = entry.find_first_of(" \t");
    std::string keyword = base::ToLowerASCII(entry.substr(0, blank));
    std::string_view server =
        blank == std::string_view::npos
            ? std::string_view()
            : base::TrimString(entry.substr(blank), " \t");
    std::string item;
    if (keyword == "direct")
      item = "direct://";
    else if (server.empty() ||
             server.find_first_of(",;=") != std::string_view::npos)
      continue;
    else if (keyword == "proxy")
      item = "http://" + std::string(server);
    else if (keyword == "https")
      item = "https://" + std::string(server);
    else if (keyword == "socks" || keyword == "socks4")
      item = "socks4://" + std::string(server);
    else if (keyword == "socks5")
      item = "socks5://" + std::string(server);
    else
      continue;
    if (!result.empty())
      result += ",";
    result += item;
  }
  return result;
}

}  // namespace platform
