/*
 * Starts and inspects helper servers for network tests, each keeping its configuration, logs and
 * state in a scoped temporary folder. TestCertificates::Get builds a CA and a loopback server
 * certificate once through the openssl command line, and MakeFaulty signs broken variants from the
 * same key, request and CA files. TestHttpServer writes a JSON script to its folder and launches a
 * Python server that reports its port through a file and records requests as JSON lines, which
 * Requests and RangesAsked read back. TestSquidProxy writes a squid configuration for a port from
 * PickFreePort and waits on WaitForPort, while SilentServer listens on a port without accepting.
 */
#include "updatechecker/net/test/test_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/file_util.h"

namespace talvo {
namespace {

// Only an exit status of zero counts as success, so a missing command and a failing openssl both
// give false.
bool Run(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Single quotes keep paths with spaces as one shell word.
std::string Quote(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// Waits for |path| to appear, reading the child's output meanwhile.
bool WaitForFile(base::ChildProcess* process,
                 const std::filesystem::path& path,
                 int timeout_ms) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    // Poll the process's output briefly; it also notices an early exit.
    process->WaitForOutput("\x01never\x01", std::chrono::milliseconds(20));
  }
  return true;
}

// |port| is in host order and converted here; port 0 lets the kernel choose one at bind.
sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

}  // namespace

// Function-local statics are initialised once, so openssl runs at most once per process; a failure
// caches null, and later calls return null without retrying.
const TestCertificates* TestCertificates::Get() {
  // Removed at the process's exit, so test runs leave no folders behind.
  static base::ScopedTempDir owned_dir;
  static base::ScopedTempDir* dir = &owned_dir;
  static TestCertificates* certificates = [] {
    auto* made = new TestCertificates();
    std::filesystem::path d = dir->path();
    made->ca_cert = d / "ca.pem";
    made->server_cert = d / "server.pem";
    made->server_key = d / "server.key";
    std::ofstream(d / "server.ext")
        << "basicConstraints=CA:FALSE\n"
           "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
           "extendedKeyUsage=serverAuth\n";
    std::string quiet = " >/dev/null 2>&1";
    // The && chain stops at the first failing step: make a self-signed CA, make the server key and
    // signing request, then have the CA sign that request with the extensions. ca.key, server.csr
    // and server.ext stay in the folder because MakeFaulty reuses them.
    bool ok =
        Run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
            "'/CN=Talvo Test CA' "
            "-keyout " +
            Quote(d / "ca.key") + " -out " + Quote(made->ca_cert) + quiet) &&
        Run("openssl req -newkey rsa:2048 -nodes -subj '/CN=127.0.0.1' "
            "-keyout " +
            Quote(made->server_key) + " -out " + Quote(d / "server.csr") +
            quiet) &&
        Run("openssl x509 -req -days 2 -in " + Quote(d / "server.csr") +
            " -CA " + Quote(made->ca_cert) + " -CAkey " + Quote(d / "ca.key") +
            " -CAcreateserial -extfile " + Quote(d / "server.ext") + " -out " +
            Quote(made->server_cert) + quiet);
    if (!ok) {
      delete made;
      return static_cast<TestCertificates*>(nullptr);
    }
    return made;
  }();
  return certificates;
}

// Each kind writes "<kind>.pem" into |dir| for the same server key. Any kind other than
// "self_signed", "other_host" and "expired", including "not_yet_valid" or an unknown string, takes
// the last path and gets a validity window in the future.
std::filesystem::path TestCertificates::MakeFaulty(
    const std::string& kind,
    const std::filesystem::path& dir) const {
  std::filesystem::path ca_dir = ca_cert.parent_path();
  std::filesystem::path out = dir / (kind + ".pem");
  std::string quiet = " >/dev/null 2>&1";
  if (kind == "self_signed") {
    // Signed with the server key itself, so no chain leads to the test CA.
    return Run("openssl req -x509 -key " + Quote(server_key) +
               " -subj '/CN=127.0.0.1' -addext subjectAltName=IP:127.0.0.1 "
               "-days 2 -out " +
               Quote(out) + quiet)
               ? out
               : std::filesystem::path();
  }
  if (kind == "other_host") {
    std::ofstream(dir / "other.ext")
        << "basicConstraints=CA:FALSE\nsubjectAltName=DNS:other.example\n"
           "extendedKeyUsage=serverAuth\n";
    // Re-signs the good request by the real CA, but with a subjectAltName naming only
    // other.example, so only the host check fails.
    return Run("openssl x509 -req -days 2 -in " + Quote(ca_dir / "server.csr") +
               " -CA " + Quote(ca_cert) + " -CAkey " +
               Quote(ca_dir / "ca.key") + " -CAcreateserial" + " -extfile " +
               Quote(dir / "other.ext") + " -out " + Quote(out) + quiet)
               ? out
               : std::filesystem::path();
  }
  // Dates of its own need the CA command, with its small database.
  const bool expired = kind == "expired";
  // openssl ca needs an index file and a serial file; rewriting them on each call starts the
  // database afresh, so repeated calls do not clash on serials or subjects.
  std::ofstream(dir / "index.txt").close();
  std::ofstream(dir / "serial") << "1000\n";
  std::ofstream(dir / "ca.conf")
      << "[ca]\ndefault_ca = test\n[test]\ndatabase = "
      << (dir / "index.txt").string() << "\nnew_certs_dir = " << dir.string()
      << "\nserial = " << (dir / "serial").string()
      << "\ndefault_md = sha256\npolicy = any\nunique_subject = no\n"
         "[any]\ncommonName = supplied\n";
  // Both windows last one day, placed wholly in the past for "expired" and wholly in the future
  // otherwise.
  return Run("openssl ca -batch -notext -config " + Quote(dir / "ca.conf") +
             " -cert " + Quote(ca_cert) + " -keyfile " +
             Quote(ca_dir / "ca.key") + " -in " + Quote(ca_dir / "server.csr") +
             " -extfile " + Quote(ca_dir / "server.ext") +
             (expired ? " -startdate 20200101000000Z -enddate "
                        "20200102000000Z"
                      : " -startdate 20990101000000Z -enddate "
                        "20990102000000Z") +
             " -out " + Quote(out) + quiet)
             ? out
             : std::filesystem::path();
}

// Binding port 0 makes the kernel pick a port, which getsockname reveals. The socket is closed
// before returning, so the port is free again, but nothing reserves it for the caller. Returns 0
// when bind or getsockname fails.
int PickFreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = LoopbackAddress(0);
  socklen_t size = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

// Makes a new socket for each attempt and counts a completed connect as ready. Returns false once
// the deadline passes, without a last try.
bool WaitForPort(int port, int timeout_ms) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(port);
    bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address),
                             sizeof(address)) == 0;
    close(fd);
    if (connected)
      return true;
    poll(nullptr, 0,
         20);  // Wait for the server to come up, not for time to pass.
  }
  return false;
}

TestHttpServer::TestHttpServer() = default;
TestHttpServer::~TestHttpServer() = default;

// tls_ is set first so BaseUrl reports the right scheme; script.json is written before launch so
// the server starts with the current script.
bool TestHttpServer::Start(const Options& options) {
  tls_ = options.tls;
  std::filesystem::path port_file = dir_.path() / "port";
  std::ofstream(dir_.path() / "script.json") << base::WriteJson(script_);
  std::vector<std::string> argv = {
      "/usr/bin/env",
      "python3",
      std::string(TALVO_SOURCE_DIR) + "/tests/tools/test_server.py",
      "--port-file",
      port_file.string(),
      "--record",
      (dir_.path() / "record.jsonl").string(),
      "--script",
      (dir_.path() / "script.json").string()};
  if (!options.files_dir.empty()) {
    argv.push_back("--files-dir");
    argv.push_back(options.files_dir.string());
  }
  if (tls_) {
    const TestCertificates* certificates = TestCertificates::Get();
    if (!certificates)
      return false;
    // --key is always the good server key; options.cert replaces only the certificate, which suits
    // MakeFaulty's outputs since each is made for that key.
    argv.insert(argv.end(), {"--cert",
                             (options.cert.empty() ? certificates->server_cert
                                                   : options.cert)
                                 .string(),
                             "--key", certificates->server_key.string()});
  }
  if (!process_.Start(argv))
    return false;
  // The server writes the port file once it has a port; up to 20 seconds are allowed.
  if (!WaitForFile(&process_, port_file, 20000))
    return false;
  std::string text;
  base::ReadFileToString(port_file, &text);
  // An empty or non-numeric port file parses as 0, which Start reports as failure.
  port_ = std::atoi(text.c_str());
  return port_ > 0;
}

std::string TestHttpServer::BaseUrl() const {
  return std::string(tls_ ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_);
}

void TestHttpServer::SetScript(const std::string& name,
                               const base::Value& answers) {
  // The whole script is rewritten, so a later call for the same name replaces its earlier answers.
  script_[name] = answers;
  base::WriteFileAtomically(dir_.path() / "script.json",
                            base::WriteJson(script_));
}

std::vector<base::Value> TestHttpServer::Requests() const {
  std::vector<base::Value> requests;
  std::ifstream in(dir_.path() / "record.jsonl");
  for (std::string line; std::getline(in, line);) {
    // A line that does not parse, such as a partial last line, is dropped instead of failing the
    // read.
    if (auto value = base::ParseJson(line))
      requests.push_back(*value);
  }
  return requests;
}

// The path must equal the recorded "path" exactly. Each matching request adds one entry: its last
// header named exactly "Range", or "" when it has none.
std::vector<std::string> TestHttpServer::RangesAsked(
    const std::string& path) const {
  std::vector<std::string> ranges;
  for (const base::Value& request : Requests()) {
    if (request["path"] != path)
      continue;
    std::string range;
    for (const auto& header : request["headers"])
      if (header[0] == "Range")
        range = header[1].get<std::string>();
    ranges.push_back(range);
  }
  return ranges;
}

TestSquidProxy::TestSquidProxy() = default;
TestSquidProxy::~TestSquidProxy() = default;

bool TestSquidProxy::Start(const std::string& user,
                           const std::string& password,
                           const std::string& realm) {
  // The port is chosen first because squid.conf must name it.
  port_ = PickFreePort();
  std::filesystem::path d = dir_.path();
  // Lets squid reach the folder when it runs as another user.
  chmod(d.c_str(), 0755);
  std::string passwd_line;
  {
    std::string command =
        "openssl passwd -apr1 '" + password + "' > " + Quote(d / "hash");
    if (!Run(command))
      return false;
    std::string hash;
    base::ReadFileToString(d / "hash", &hash);
    // Strips the newline openssl prints after the hash so the passwd line stays "user:hash".
    while (!hash.empty() && (hash.back() == '\n' || hash.back() == '\r'))
      hash.pop_back();
    passwd_line = user + ":" + hash + "\n";
  }
  std::ofstream(d / "passwd") << passwd_line;
  std::ofstream(d / "squid.conf")
      << "http_port 127.0.0.1:" << port_ << "\n"
      << "pid_filename " << (d / "squid.pid").string() << "\n"
      << "cache_log " << (d / "cache.log").string()
      << "\n"
      // Written at once by squid itself, not later by a log helper.
      << "access_log stdio:" << (d / "access.log").string() << "\n"
      << "buffered_logs off\n"
      << "cache deny all\n"
      << "coredump_dir " << d.string() << "\n"
      << "netdb_filename none\n"
      << "shutdown_lifetime 0 seconds\n"
      << (user.empty()
              ? "http_access allow all\n"
              : "auth_param basic program /usr/lib/squid/basic_ncsa_auth " +
                    (d / "passwd").string() + "\n" + "auth_param basic realm " +
                    realm + "\n" +
                    "auth_param basic children 2\n"
                    "acl authed proxy_auth REQUIRED\n"
                    "http_access allow authed\n"
                    "http_access deny all\n");
  std::vector<std::string> argv;
  // When root, the whole folder is handed to the proxy user so squid can still write its pid file
  // and logs after switching.
  if (geteuid() == 0) {
    // squid refuses to keep root: run it as its own unprivileged user.
    if (!Run("chown -R proxy:proxy " + Quote(d)))
      return false;
    argv = {"/usr/bin/setpriv", "--reuid=proxy", "--regid=proxy",
            "--init-groups"};
  }
  argv.insert(argv.end(),
              {"/usr/sbin/squid", "-N", "-f", (d / "squid.conf").string()});
  if (!process_.Start(argv))
    return false;
  // Readiness means the port accepts connections, allowed up to 30 seconds.
  return WaitForPort(port_, 30000);
}

std::vector<std::string> TestSquidProxy::AccessLog() const {
  std::vector<std::string> lines;
  std::ifstream in(dir_.path() / "access.log");
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Rereads the whole log on each pass, so lines that are already present match at once, even with a
// timeout of zero. A line matches when each part occurs in it as a substring; an empty |parts|
// matches any line.
bool TestSquidProxy::WaitForAccessLogLine(const std::vector<std::string>& parts,
                                          int timeout_ms) const {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (const auto& line : AccessLog()) {
      bool all = true;
      for (const auto& part : parts)
        all = all && line.find(part) != std::string::npos;
      if (all)
        return true;
    }
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    poll(nullptr, 0, 20);  // Wait for squid to write, not for time to pass.
  }
}

// Port 0 lets the kernel pick; listen makes the kernel complete handshakes into the backlog, and
// since nothing here accepts, clients connect but never get a reply. On any failure fd_ becomes
// -1, so ok() is false and port_ stays 0.
SilentServer::SilentServer() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  // A backlog of many: every connection of a test is completed, none read.
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(fd_, 64) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
}

SilentServer::~SilentServer() {
  if (fd_ >= 0)
    close(fd_);
}

std::string SilentServer::Url(const std::string& scheme,
                              const std::string& path) const {
  // Uses port_ as it stands, so after a failed construction the URL names port 0.
  return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace talvo
