/*
 * Implements Network on libcurl, which is loaded on first use. Each attempt gets its own easy
 * handle, and a share handle keeps TLS sessions, DNS answers and cookies across attempts. In
 * SendRequest's loop, SetUpTransfer builds the handle, ChooseProxy sets proxy and credentials,
 * SetRequestOptions adds URL and body, and PerformTransfer runs it. NoteProxyAnswer then reads the
 * 407 details before ReleaseTransfer frees everything. The callbacks feed state back: OnHeader
 * fills realm_, OnDebug fills used_scheme_, and OnProgress watches cancelled_ and the stall clock.
 */
#include "updatechecker/net/network_impl.h"

#include <openssl/x509_vfy.h>

#include <vector>

#include "base/logging.h"
#include "base/string_util.h"
#include "platform/net/tls_trust.h"
#include "updatechecker/net/header_parameter.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {
namespace {

// Bits 1, 2, 4 and 8 as SchemeBit assigns them, the same values as libcurl's CURLAUTH_BASIC,
// CURLAUTH_DIGEST, CURLAUTH_NEGOTIATE and CURLAUTH_NTLM.
constexpr long kAllProxySchemes = 15;  // basic | digest | negotiate | ntlm
// A proxy that keeps answering 407 gets this many requests: the saved
// credentials, then the user's answers.
constexpr int kProxySignInAttempts = 4;
// 4 | 8: the proxy offered Negotiate or NTLM.
constexpr long kNtlmOrNegotiate = 12;

// Maps a scheme name, in any case, to its bit. Unknown or empty names give 0, which never equals
// CURLAUTH_NEGOTIATE.
long SchemeBit(const std::string& scheme) {
  std::string lower = base::ToLowerASCII(scheme);
  if (lower == "basic")
    return 1;
  if (lower == "digest")
    return 2;
  if (lower == "negotiate")
    return 4;
  if (lower == "ntlm")
    return 8;
  return 0;
}

}  // namespace

// A null resolver falls back to the member direct_resolver_, so resolver_ is never null.
NetworkImpl::NetworkImpl(ProxyResolver* resolver)
    : resolver_(resolver ? resolver : &direct_resolver_) {}

NetworkImpl::~NetworkImpl() {
  ReleaseTransfer();
}

bool NetworkImpl::LoadCurl() {
  if (curl_)
    return true;
  // Loaded with the first request, not with the client: a window's start
  // does not wait for it.
  curl_ = base::Curl();
  if (!curl_)
    return false;
  // An append function that is already set is kept; otherwise libcurl's own slist_append is used.
  if (!append_header_)
    append_header_ = curl_->slist_append;
  // If share_init fails, share_ stays null and transfers run without sharing.
  share_.reset(curl_->share_init());
  if (share_) {
    curl_->share_setopt(share_.get(), CURLSHOPT_SHARE,
                        CURL_LOCK_DATA_SSL_SESSION);
    curl_->share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_->share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }
  return true;
}

void NetworkImpl::SetUserAgent(const std::string& user_agent) {
  user_agent_ = user_agent;
}

void NetworkImpl::SetVerboseLogging(bool verbose) {
  verbose_ = verbose;
}

long NetworkImpl::GetResponseCode() {
  // Outside a transfer there is no handle, so the answer is 0.
  if (!handle_)
    return 0;
  return ReadStatus();
}

void NetworkImpl::Cancel() {
  // exchange lets only the first call log and wake anything; later calls return at once.
  if (cancelled_.exchange(true))
    return;
  VLOG(3) << "[AU] Network requests cancelled: the run is ending";
  transfer_.Wake();
  // The proxy lookup may be fetching an auto-config script.
  resolver_->Cancel();
}

long NetworkImpl::ReadStatus() {
  long status = 0;
  // A failed query counts as no status.
  if (curl_->easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
    status = 0;
  // When a proxy refuses the CONNECT tunnel, the response code stays 0 and the proxy's answer
  // (such as 407) is found in the connect code.
  if (status == 0 && proxy_in_use_) {
    long connect = 0;
    if (curl_->easy_getinfo(handle_, CURLINFO_HTTP_CONNECTCODE, &connect) ==
        CURLE_OK)
      status = connect;
  }
  return status;
}

int NetworkImpl::SendRequest(const base::Url& url,
                             int method,
                             const NetworkRequest& request,
                             NetworkListener* listener,
                             uint16_t* status) {
  VLOG(3) << "[AU] Send request start";
  // |status| is written on every attempt, so a null one is rejected before anything else.
  if (!url.is_valid() || !status)
    return AU_INVALID_ARGUMENT;
  // last_failure_ reads kCancelled if the refusal below returns. It reads kOther until
  // PerformTransfer records the real outcome.
  last_failure_ = {RequestFailure::Kind::kCancelled};
  if (cancelled_) {
    LOG(ERROR) << "[AU] Request not sent: the run is ending";
    return AU_ABORTED;
  }
  last_failure_ = {RequestFailure::Kind::kOther};

  // A proxy that answers 407 is asked again: first with the saved
  // credentials, then with the user's, each attempt a fresh transfer.
  proxy_in_use_ = false;
  ProxySignIn sign_in;
  int result = AU_ERROR;
  do {
    // This is the attempt number before this round. NoteProxyAnswer restores it for an NTLM retry,
    // so that retry does not use up an attempt.
    int remembered_attempt = sign_in.attempt;
    // Each attempt is a fresh response, so the listener drops whatever an earlier 407 answer
    // delivered.
    if (listener)
      listener->Reset();
    ++sign_in.attempt;
    int set_up = SetUpTransfer(request, listener);
    if (set_up == AU_OK && cancelled_)
      set_up = AU_ABORTED;
    // Only HTTP and HTTPS go through the proxy lookup; other schemes, such as file, go straight to
    // the transfer.
    if (set_up == AU_OK && url.SchemeIsHTTPOrHTTPS())
      set_up = ChooseProxy(url, &sign_in);
    if (set_up != AU_OK) {
      ReleaseTransfer();
      return set_up;
    }
    SetRequestOptions(url, method, request);
    VLOG(3) << "[AU] Sending request to " << url.spec();
    result = PerformTransfer(url, status);
    // This must run before ReleaseTransfer, which frees the handle and clears the realm_ and
    // used_scheme_ that it reads.
    NoteProxyAnswer(*status, remembered_attempt, &sign_in);
    ReleaseTransfer();

    if (result != AU_OK)
      LOG(ERROR) << "[AU] Request sending failed. HTTP return code: "
                 << *status;
    else
      VLOG(3) << "[AU] Request sent successfuly. HTTP return code: " << *status;
  } while (sign_in.attempt < kProxySignInAttempts && *status == 407 &&
           !cancelled_);
  // A proxy that always answers 407 gets attempts 1 (saved credentials) to 4 (the user's answers).
  // A completed transfer answered with 407 still gives AU_OK, so callers must read |status| or
  // GetLastFailure.
  return result;
}

int NetworkImpl::ChooseProxy(const base::Url& url, ProxySignIn* sign_in) {
  VLOG(3) << "[AU] Check proxy";
  ProxyInfo& proxy = sign_in->proxy;
  // An NTLM retry reuses the proxy and credentials already in sign_in->proxy without asking the
  // resolver again.
  if (!sign_in->ntlm_retry) {
    // The first attempt uses credentials saved in the system; later attempts ask the user.
    bool ask_user = sign_in->attempt != 1;
    if (ask_user)
      VLOG(3) << "[An] Asking a user for credentials to proxy";
    else
      VLOG(3) << "[An] Using credentials to proxy saved in OS";
    // The realm named by the previous 407 answer is handed to the resolver with this lookup.
    proxy.realm = std::move(sign_in->carried_realm);
    sign_in->carried_realm.clear();
    resolver_->GetProxyForUrl(url, &proxy, ask_user);
  }
  // Direct means direct: libcurl must not pick a proxy of its own from the
  // environment.
  if (!proxy.proxy_url.is_valid()) {
    curl_->easy_setopt(handle_, CURLOPT_PROXY, "");
    return AU_OK;
  }
  VLOG(3) << "[AU] Setting proxy: " << proxy.proxy_url.spec();
  proxy_in_use_ = true;
  curl_->easy_setopt(handle_, CURLOPT_PROXY, proxy.proxy_url.spec().c_str());
  if (!proxy.user_name.empty()) {
    // With credentials present, libcurl may choose any of the four schemes the proxy offers. The
    // NTLM retry allows only NTLM.
    curl_->easy_setopt(handle_, CURLOPT_PROXYAUTH,
                       sign_in->ntlm_retry ? static_cast<long>(CURLAUTH_NTLM)
                                           : kAllProxySchemes);
    curl_->easy_setopt(handle_, CURLOPT_PROXYUSERNAME, proxy.user_name.c_str());
    curl_->easy_setopt(handle_, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    return AU_OK;
  }
  // Without a user name, a user's cancel aborts the request and an impossible UI is an error.
  // Otherwise the request goes through the proxy without credentials.
  if (proxy.cancelled_by_user) {
    VLOG(3) << "[AU] Proxy authentication cancelled by a user. Aborting.";
    return AU_ABORTED;
  }
  if (proxy.no_ui) {
    LOG(ERROR)
        << "[AU] Unable to get proxy credentials as no UI could be shown.";
    return AU_ERROR;
  }
  return AU_OK;
}

void NetworkImpl::SetRequestOptions(const base::Url& url,
                                    int method,
                                    const NetworkRequest& request) {
  curl_->easy_setopt(handle_, CURLOPT_URL, url.spec().c_str());
  if (method == kPost) {
    static const char kEmpty[] = "";
    curl_->easy_setopt(handle_, CURLOPT_POST, 1L);
    curl_->easy_setopt(handle_, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request.body.size()));
    // COPYPOSTFIELDS makes libcurl keep its own copy. kEmpty gives it a valid pointer because
    // data() of an empty body may be null.
    curl_->easy_setopt(handle_, CURLOPT_COPYPOSTFIELDS,
                       request.body.empty() ? kEmpty
                                            : reinterpret_cast<const char*>(
                                                  request.body.data()));
  }
  curl_->easy_setopt(handle_, CURLOPT_SSL_VERIFYPEER, 1L);
}

void NetworkImpl::NoteProxyAnswer(uint16_t status,
                                  int remembered_attempt,
                                  ProxySignIn* sign_in) {
  // The realm is carried over whatever the answer was, and ChooseProxy hands it to the resolver in
  // the next round.
  sign_in->carried_realm = realm_;
  long offered = 0;
  // Offered schemes are only read after a 407 from a proxy; otherwise offered stays 0.
  if (ReadStatus() == 407 && proxy_in_use_) {
    if (curl_->easy_getinfo(handle_, CURLINFO_PROXYAUTH_AVAIL, &offered) !=
        CURLE_OK)
      offered = 0;
  }
  long used = SchemeBit(used_scheme_);
  // Example: the proxy offered Negotiate and NTLM, the sent header said "Negotiate", and the
  // answer was still 407. The next round retries once with NTLM and the attempt number rolled
  // back. Any other outcome, including the retry's own answer, clears the proxy so the next round
  // asks the resolver again.
  if (!sign_in->ntlm_retry && status == 407 && (offered & kNtlmOrNegotiate) &&
      used == CURLAUTH_NEGOTIATE) {
    // The same credentials once more, with NTLM only; not a new attempt.
    sign_in->ntlm_retry = true;
    sign_in->attempt = remembered_attempt;
  } else {
    sign_in->ntlm_retry = false;
    sign_in->proxy.Clear();
  }
}

int NetworkImpl::SetUpTransfer(const NetworkRequest& request,
                               NetworkListener* listener) {
  if (!LoadCurl())
    return AU_ERROR;
  // Every attempt gets a new easy handle, and ReleaseTransfer frees it after the attempt.
  handle_ = curl_->easy_init();
  if (!handle_)
    return AU_ERROR;
  // realm_ and used_scheme_ are refilled by the callbacks of this transfer alone.
  realm_.clear();
  used_scheme_.clear();
  for (const auto& header : request.headers) {
    std::string line = header.name + ":" + header.value;
    curl_slist* appended = append_header_(headers_, line.c_str());
    if (!appended) {
      // Without it the request would mean something else (a missing Range
      // restarts a download from byte 0).
      LOG(ERROR) << "[AU] Unable to add the header \"" << header.name
                 << "\" to the request";
      ReleaseTransfer();
      return AU_ERROR;
    }
    headers_ = appended;
  }
  // Stored for OnHeader and OnProgress; OnWrite gets the listener through WRITEDATA instead.
  listener_ = listener;
  // Each transfer starts with a fresh stall clock, so a stall at the end of
  // one request cannot cut the next one short.
  last_downloaded_ = 0;
  pace_.Start(std::chrono::steady_clock::now());
  stalled_ = false;
  error_text_[0] = '\0';

  // error_text_ is a member, so the buffer that libcurl writes into outlives the transfer.
  curl_->easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_text_);
  curl_->easy_setopt(handle_, CURLOPT_USERAGENT, user_agent_.c_str());
  curl_->easy_setopt(handle_, CURLOPT_SHARE, share_.get());
  curl_->easy_setopt(handle_, CURLOPT_HEADER, 0L);
  // Up to 16 redirects are followed, and CURL_REDIR_POST_ALL keeps a POST a POST after 301, 302
  // and 303.
  curl_->easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 1L);
  curl_->easy_setopt(handle_, CURLOPT_MAXREDIRS, 16L);
  curl_->easy_setopt(handle_, CURLOPT_POSTREDIR,
                     static_cast<long>(CURL_REDIR_POST_ALL));
  // Larger reads mean fewer callbacks and writes for a package of many MiB.
  curl_->easy_setopt(handle_, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_->easy_setopt(handle_, CURLOPT_WRITEFUNCTION, &NetworkImpl::OnWrite);
  curl_->easy_setopt(handle_, CURLOPT_WRITEDATA, listener);
  curl_->easy_setopt(handle_, CURLOPT_HEADERFUNCTION, &NetworkImpl::OnHeader);
  curl_->easy_setopt(handle_, CURLOPT_HEADERDATA, this);
  // Progress reports must be on, or OnProgress never runs, and it carries both cancellation and
  // the stall check.
  curl_->easy_setopt(handle_, CURLOPT_NOPROGRESS, 0L);
  curl_->easy_setopt(handle_, CURLOPT_XFERINFOFUNCTION,
                     &NetworkImpl::OnProgress);
  curl_->easy_setopt(handle_, CURLOPT_XFERINFODATA, this);
  // A cancelled transfer must not wait for a name lookup that may take
  // minutes: the lookup thread is left to finish on its own.
  curl_->easy_setopt(handle_, CURLOPT_QUICK_EXIT, 1L);
  curl_->easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_);
  // Verbose is always on so that OnDebug sees outgoing headers and can note the proxy scheme.
  // verbose_ only decides what is logged.
  curl_->easy_setopt(handle_, CURLOPT_VERBOSE, 1L);
  curl_->easy_setopt(handle_, CURLOPT_DEBUGFUNCTION, &NetworkImpl::OnDebug);
  curl_->easy_setopt(handle_, CURLOPT_DEBUGDATA, this);
  // An empty override leaves libcurl's default CA settings in place.
  std::filesystem::path bundle = platform::GetCaBundleOverride();
  if (!bundle.empty())
    curl_->easy_setopt(handle_, CURLOPT_CAINFO, bundle.c_str());
  return AU_OK;
}

int NetworkImpl::PerformTransfer(const base::Url& url, uint16_t* status) {
  if (!handle_)
    return AU_ERROR;
  CURLcode code = transfer_.Perform(handle_, cancelled_);
  if (code != CURLE_OK)
    LOG(ERROR) << "[AU] Send Request status: " << static_cast<int>(code);
  *status = static_cast<uint16_t>(ReadStatus());
  last_failure_ = NoteFailure(url, code, *status);
  // An abort caused by Cancel becomes AU_ABORTED, while a stall abort falls through to AU_ERROR.
  if (code == CURLE_ABORTED_BY_CALLBACK && cancelled_)
    return AU_ABORTED;
  if (code != CURLE_OK)
    return code == CURLE_OUT_OF_MEMORY ? AU_OUT_OF_MEMORY : AU_ERROR;
  if (*status != 0)
    return AU_OK;

  // A local file has no status: make up the one a server would have sent.
  char* effective = nullptr;
  curl_->easy_getinfo(handle_, CURLINFO_EFFECTIVE_URL, &effective);
  // Example: a file URL sent with a "Range: bytes=100-" header reports 206, and one without
  // reports 200.
  if (effective && base::Url(effective).SchemeIs("file")) {
    bool ranged = false;
    for (curl_slist* line = headers_; line; line = line->next)
      ranged |= base::StartsWithCaseInsensitiveASCII(line->data, "Range");
    *status = ranged ? 206 : 200;
  }
  return AU_OK;
}

RequestFailure NetworkImpl::NoteFailure(const base::Url& url,
                                        CURLcode code,
                                        uint16_t status) {
  using Kind = RequestFailure::Kind;
  if (code == CURLE_OK) {
    // Any completed transfer below 400, including a redirect status, records no failure.
    if (status < 400)
      return {};
    LOG(ERROR) << "[AU] The request to " << url.ForLog()
               << " was answered with " << status;
    return {status == 407 ? Kind::kProxySignIn : Kind::kServerStatus, status};
  }
  // received separates a transfer that broke off after some data from one that never got any.
  bool received = last_downloaded_ > 0;
  // The stall message takes precedence over libcurl's text, since a stall shows up only as a
  // callback abort.
  std::string text =
      stalled_ ? "Less than 1 KiB a second arrived within the time limit"
      : error_text_[0] ? error_text_
                       : curl_->easy_strerror(code);
  LOG(ERROR) << "[AU] The request to " << url.ForLog() << " failed: " << text;
  switch (code) {
    case CURLE_ABORTED_BY_CALLBACK:
      // Without a cancel, the only other abort from OnProgress is a stall, which counts as broken
      // off if bytes had arrived.
      if (cancelled_)
        return {Kind::kCancelled};
      return {received ? Kind::kBrokeOff : Kind::kUnreachable};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return {Kind::kUnreachable};
    case CURLE_OPERATION_TIMEDOUT:
      return {received ? Kind::kBrokeOff : Kind::kUnreachable};
    case CURLE_PEER_FAILED_VERIFICATION:
      return {CertificateFailure()};
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return {Kind::kUntrustedCertificate};
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return {Kind::kBrokeOff};
    default:
      return {Kind::kOther};
  }
}

// Refines a failed peer check by the TLS verify result into expired, not yet valid, other host, or
// untrusted.
RequestFailure::Kind NetworkImpl::CertificateFailure() {
  using Kind = RequestFailure::Kind;
  long result = X509_V_OK;
  curl_->easy_getinfo(handle_, CURLINFO_SSL_VERIFYRESULT, &result);
  switch (result) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return Kind::kCertificateExpired;
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return Kind::kCertificateNotYetValid;
    case X509_V_ERR_HOSTNAME_MISMATCH:
      return Kind::kCertificateOtherHost;
    default:
      break;
  }
  // libcurl checks the name itself, after a chain that verified, and says
  // so only in its text ("... subject name ... target host name ...").
  if ((result == X509_V_OK || result == X509_V_ERR_UNSPECIFIED) &&
      std::string_view(error_text_).find("subject name") !=
          std::string_view::npos)
    return Kind::kCertificateOtherHost;
  return Kind::kUntrustedCertificate;
}

// Pointers are nulled after freeing, so a second call frees nothing more.
void NetworkImpl::ReleaseTransfer() {
  if (handle_)
    curl_->easy_cleanup(handle_);
  handle_ = nullptr;
  if (headers_)
    curl_->slist_free_all(headers_);
  headers_ = nullptr;
  realm_.clear();
  used_scheme_.clear();
  listener_ = nullptr;
}

size_t NetworkImpl::OnWrite(char* data,
                            size_t size,
                            size_t count,
                            void* listener) {
  // A null listener, which SendRequest allows, takes the bytes and discards them.
  size_t bytes = size * count;
  // Handed over in place: a copy of every piece would cost a package's
  // size in memory traffic.
  if (listener && bytes &&
      !static_cast<NetworkListener*>(listener)->OnBodyData(
          {reinterpret_cast<const uint8_t*>(data), bytes}))
    return 0;  // A short count makes libcurl end with a write error.
  return bytes;
}

size_t NetworkImpl::OnHeader(char* data,
                             size_t size,
                             size_t count,
                             void* self_data) {
  auto* self = static_cast<NetworkImpl*>(self_data);
  size_t bytes = size * count;
  std::string line(data, bytes);
  // libcurl passes one header line with its line end, which ExtractHeaderParameter needs. Only the
  // first realm of a transfer is kept.
  if (self->realm_.empty())
    ExtractHeaderParameter(line, "proxy-authenticate", "realm", &self->realm_);
  if (self->listener_)
    self->listener_->OnHeaderData(
        std::vector<uint8_t>(line.begin(), line.end()));
  return bytes;
}

int NetworkImpl::OnProgress(void* self_data,
                            curl_off_t,
                            curl_off_t download_now,
                            curl_off_t,
                            curl_off_t) {
  auto* self = static_cast<NetworkImpl*>(self_data);
  // Returning nonzero makes libcurl end with CURLE_ABORTED_BY_CALLBACK, which PerformTransfer and
  // NoteFailure read together with cancelled_ and stalled_.
  if (self->cancelled_)
    return 1;
  if (self->pace_.Stalled(std::chrono::steady_clock::now(), download_now)) {
    LOG(ERROR) << "No download progress made within timeout";
    self->stalled_ = true;
    return 1;
  }
  // When no new bytes have arrived since the last report, the listener is told the transfer is
  // idle.
  if (self->listener_ &&
      static_cast<double>(download_now) == self->last_downloaded_)
    self->listener_->OnIdle();
  self->last_downloaded_ = static_cast<double>(download_now);
  return 0;
}

// The trace shows header lines as sent; the credentials in them (Basic is
// only base64 of "user:password") never reach the log.
std::string NetworkImpl::RedactCredentials(std::string_view text) {
  std::string result;
  bool first = true;
  for (std::string_view line : base::SplitStringPieces(text, "\n")) {
    if (!first)
      result += "\n";
    first = false;
    std::string_view trimmed = base::TrimString(line, " \t");
    // Header names are matched after trimming blanks, in any case.
    bool secret =
        base::StartsWithCaseInsensitiveASCII(trimmed, "authorization:") ||
        base::StartsWithCaseInsensitiveASCII(trimmed, "proxy-authorization:");
    if (!secret) {
      result += line;
      continue;
    }
    // Keep the header name and the scheme word, drop the rest.
    size_t colon = line.find(':');
    std::string_view value = base::TrimString(line.substr(colon + 1), " \t\r");
    std::string_view scheme = value.substr(0, value.find(' '));
    result += std::string(line.substr(0, colon + 1)) + " " +
              std::string(scheme) + " [redacted]";
    // The \r that was trimmed from the value is put back, so the line keeps its ending.
    if (!line.empty() && line.back() == '\r')
      result += "\r";
  }
  return result;
}

int NetworkImpl::OnDebug(CURL*,
                         curl_infotype type,
                         char* data,
                         size_t size,
                         void* self_data) {
  auto* self = static_cast<NetworkImpl*>(self_data);
  // This runs whether or not verbose_ is set. The first word of the sent Proxy-Authorization is
  // the scheme that NoteProxyAnswer compares with the offered ones.
  if (type == CURLINFO_HEADER_OUT && self->proxy_in_use_) {
    ExtractHeaderParameter(std::string(data, size), "proxy-authorization",
                           kAuthSchemeKey, &self->used_scheme_);
  }
  // Only the text kinds: bodies and TLS records are binary, and a download
  // would write one line per record.
  bool text = type == CURLINFO_TEXT || type == CURLINFO_HEADER_IN ||
              type == CURLINFO_HEADER_OUT;
  if (!self->verbose_ || !text)
    return 0;
  // A request's header block comes as one piece: a log line per header, so
  // each keeps the line prefix. The log escapes what a server put in one.
  std::string redacted = RedactCredentials(std::string_view(data, size));
  for (std::string_view line : base::SplitStringPieces(redacted, "\n")) {
    std::string trimmed = base::TrimTrailingWhitespaceASCII(line);
    if (!trimmed.empty())
      VLOG(3) << "[AU] CURL: " << trimmed;
  }
  return 0;
}

}  // namespace talvo
