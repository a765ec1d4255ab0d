#ifndef UPDATECHECKER_NET_TEST_TEST_SERVERS_H_
#define UPDATECHECKER_NET_TEST_TEST_SERVERS_H_

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/test/child_process.h"
#include "base/test/scoped_temp_dir.h"

namespace talvo {

// A test CA and a server certificate for 127.0.0.1 signed by it, made with
// the openssl command once per test process.
struct TestCertificates {
  std::filesystem::path ca_cert;
  std::filesystem::path server_cert;
  std::filesystem::path server_key;

  // Null when openssl failed.
  static const TestCertificates* Get();

  // A certificate for the server key that fails as |kind| says: "expired",
  // "not_yet_valid", "other_host" (signed by the CA for another name) or
  // "self_signed"; made in |dir|. Empty when openssl failed.
  std::filesystem::path MakeFaulty(const std::string& kind,
                                   const std::filesystem::path& dir) const;
};

// tests/tools/test_server.py on a free loopback port.
class TestHttpServer {
 public:
  struct Options {
    bool tls = true;
    std::filesystem::path files_dir;
    // The server's certificate for the test key, when not the good one.
    std::filesystem::path cert;
  };

  TestHttpServer();
  ~TestHttpServer();

  bool Start(const Options& options);
  bool Start() { return Start(Options()); }
  // "https://127.0.0.1:PORT" (or http).
  std::string BaseUrl() const;
  std::string Url(const std::string& path) const { return BaseUrl() + path; }
  int port() const { return port_; }

  // Scripts the answers of /script/NAME: a list of {status, body, headers}.
  void SetScript(const std::string& name, const base::Value& answers);
  // Every request the server has seen, oldest first.
  std::vector<base::Value> Requests() const;
  // The Range header of each request for |path| (with its query), oldest
  // first; "" for a request without one.
  std::vector<std::string> RangesAsked(const std::string& path) const;

 private:
  base::ScopedTempDir dir_;
  base::ChildProcess process_;
  base::Value script_ = base::Value::object();
  bool tls_ = true;
  int port_ = 0;
};

// A loopback port whose connections the system completes but nobody ever
// reads or answers: a server that hangs in the handshake.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool ok() const { return fd_ >= 0; }
  // |scheme| + "://127.0.0.1:PORT" + |path|.
  std::string Url(const std::string& scheme,
                  const std::string& path = "/") const;

 private:
  int fd_ = -1;
  int port_ = 0;
};

// squid on a free loopback port, demanding Basic proxy authentication, or
// none when |user| is empty.
class TestSquidProxy {
 public:
  TestSquidProxy();
  ~TestSquidProxy();

  bool Start(const std::string& user,
             const std::string& password,
             const std::string& realm);
  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
  }
  // The proxy's access log lines.
  std::vector<std::string> AccessLog() const;
  // Waits for a log line holding every one of |parts|; squid writes a
  // tunnel's line only once the tunnel has closed.
  bool WaitForAccessLogLine(const std::vector<std::string>& parts,
                            int timeout_ms) const;

 private:
  base::ScopedTempDir dir_;
  base::ChildProcess process_;
  int port_ = 0;
};

// A port nobody listens on right now.
int PickFreePort();
// True once something accepts connections on the loopback port.
bool WaitForPort(int port, int timeout_ms);

}  // namespace talvo

#endif  // UPDATECHECKER_NET_TEST_TEST_SERVERS_H_
