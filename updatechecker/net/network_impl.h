#ifndef UPDATECHECKER_NET_NETWORK_IMPL_H_
#define UPDATECHECKER_NET_NETWORK_IMPL_H_

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "base/curl_library.h"
#include "platform/net/wakeable_transfer.h"
#include "updatechecker/net/network.h"
#include "updatechecker/net/proxy_info.h"
#include "updatechecker/net/transfer_pace.h"

namespace talvo {

// The HTTP client over libcurl: one blocking transfer at a time on the
// calling thread, through the proxy the resolver names, repeated while the
// proxy asks for credentials, and aborted when no byte arrives for five
// minutes.
class NetworkImpl : public Network {
 public:
  static constexpr std::chrono::seconds kStallLimit{300};

  // |resolver| may be null: every request then goes direct.
  explicit NetworkImpl(ProxyResolver* resolver = nullptr);
  ~NetworkImpl() override;
  NetworkImpl(const NetworkImpl&) = delete;
  NetworkImpl& operator=(const NetworkImpl&) = delete;

  int SendRequest(const base::Url& url,
                  int method,
                  const NetworkRequest& request,
                  NetworkListener* listener,
                  uint16_t* status) override;
  void SetUserAgent(const std::string& user_agent) override;
  void SetVerboseLogging(bool verbose) override;
  long GetResponseCode() override;
  RequestFailure GetLastFailure() const override { return last_failure_; }
  void Cancel() override;

  void SetStallLimitForTesting(std::chrono::milliseconds limit) {
    pace_ = TransferPace(limit);
  }
  using HeaderAppend = curl_slist* (*)(curl_slist*, const char*);
  void SetHeaderAppendForTesting(HeaderAppend append) {
    append_header_ = append;
  }
  const std::string& user_agent() const { return user_agent_; }
  // |text| with the values of authorization headers replaced.
  static std::string RedactCredentials(std::string_view text);

 private:
  struct ShareDeleter {
    void operator()(CURLSH* share) const { base::Curl()->share_cleanup(share); }
  };

  // What one request's attempts carry from one to the next.
  struct ProxySignIn {
    int attempt = 0;
    bool ntlm_retry = false;
    ProxyInfo proxy;
    std::string carried_realm;  // The proxy's last challenge.
  };

  // libcurl and the state shared by this client's transfers; false when
  // the library cannot be loaded.
  bool LoadCurl();
  int SetUpTransfer(const NetworkRequest& request, NetworkListener* listener);
  // The proxy and its credentials for this attempt; AU_OK, or why the
  // request ends (the user cancelled the sign-in, no UI could ask).
  int ChooseProxy(const base::Url& url, ProxySignIn* sign_in);
  void SetRequestOptions(const base::Url& url,
                         int method,
                         const NetworkRequest& request);
  // After an attempt: what the next one sends, from the proxy's answer.
  void NoteProxyAnswer(uint16_t status,
                       int remembered_attempt,
                       ProxySignIn* sign_in);
  int PerformTransfer(const base::Url& url, uint16_t* status);
  // Why the attempt that ended with |code| and |status| failed, with its
  // error-level log line.
  RequestFailure NoteFailure(const base::Url& url,
                             CURLcode code,
                             uint16_t status);
  void ReleaseTransfer();
  // Why the server's certificate was refused, as the TLS library judged it.
  RequestFailure::Kind CertificateFailure();
  long ReadStatus();

  static size_t OnWrite(char* data, size_t size, size_t count, void* listener);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  static int OnProgress(void* self,
                        curl_off_t download_total,
                        curl_off_t download_now,
                        curl_off_t upload_total,
                        curl_off_t upload_now);
  static int OnDebug(CURL* handle,
                     curl_infotype type,
                     char* data,
                     size_t size,
                     void* self);

  ProxyResolver* resolver_;
  DirectProxyResolver direct_resolver_;
  double last_downloaded_ = 0;
  TransferPace pace_{kStallLimit};
  CURL* handle_ = nullptr;
  // Runs each transfer; Cancel() wakes it from any thread.
  platform::WakeableTransfer transfer_;
  std::unique_ptr<CURLSH, ShareDeleter> share_;
  curl_slist* headers_ = nullptr;
  // libcurl's own unless a test set one.
  HeaderAppend append_header_ = nullptr;
  const base::CurlLibrary* curl_ = nullptr;
  std::string user_agent_ = "Halcyn autoupdate default agent string";
  std::atomic<bool> cancelled_{false};
  bool proxy_in_use_ = false;
  bool verbose_ = false;
  std::string realm_;
  std::string used_scheme_;
  NetworkListener* listener_ = nullptr;
  RequestFailure last_failure_;
  bool stalled_ = false;
  char error_text_[CURL_ERROR_SIZE] = {};
};

}  // namespace talvo

#endif  // UPDATECHECKER_NET_NETWORK_IMPL_H_
