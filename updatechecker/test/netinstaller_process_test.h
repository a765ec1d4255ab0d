#ifndef UPDATECHECKER_TEST_NETINSTALLER_PROCESS_TEST_H_
#define UPDATECHECKER_TEST_NETINSTALLER_PROCESS_TEST_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_util.h"
#include "base/hex_digest.h"
#include "base/test/scoped_temp_dir.h"
#include "platform/os/test/test_packages.h"
#include "updatechecker/net/test/test_servers.h"

namespace talvo {

// Runs the real program with its temporary directory inside a test folder,
// so its working directories and lock files can be seen.
class NetInstallerProcessTest : public ::testing::Test {
 protected:
  std::vector<std::string> Env() const {
    // No display: the text console is the front end.
    std::vector<std::string> env = {
        "TMPDIR=" + temp_.path().string(),
        "XDG_RUNTIME_DIR=", "DISPLAY=", "WAYLAND_DISPLAY=",
        "XDG_CONFIG_HOME=" + (temp_.path() / "config").string(),
        "XDG_STATE_HOME=" + (temp_.path() / "state").string(),
        "XDG_CACHE_HOME=" + (temp_.path() / "cache").string(),
        // The texts the tests look for are the English ones.
        "LC_ALL=en_US.UTF-8", "LANGUAGE="};
    if (const TestCertificates* certificates = TestCertificates::Get())
      env.push_back("SSL_CERT_FILE=" + certificates->ca_cert.string());
    return env;
  }

  // One bundle that trusts both the loopback server and the test packages'
  // signer, and the environment of a run that uses it.
  std::filesystem::path TrustBundle(
      const platform::TestPackages* packages) const {
    auto bundle = temp_.path() / "bundle.pem";
    std::string server_ca, package_root;
    base::ReadFileToString(TestCertificates::Get()->ca_cert, &server_ca);
    base::ReadFileToString(packages->root_cert, &package_root);
    std::ofstream(bundle) << server_ca << package_root;
    return bundle;
  }
  std::vector<std::string> PackageEnv(
      const std::filesystem::path& bundle,
      const std::filesystem::path& launches) const {
    std::vector<std::string> env = Env();
    std::erase_if(env, [](const std::string& e) {
      return e.rfind("SSL_CERT_FILE=", 0) == 0 || e.rfind("DISPLAY=", 0) == 0;
    });
    env.push_back("SSL_CERT_FILE=" + bundle.string());
    env.push_back("TALVO_TEST_PACKAGE_LOG=" + launches.string());
    return env;
  }

  // An answer offering |bytes| from |primary| and, when given, |fallback|;
  // |attributes| replace the size and checksum when not empty.
  static std::string Offer(const std::string& bytes,
                           const std::string& primary,
                           const std::string& fallback = "",
                           const std::string& version = "2.0",
                           const std::string& file_name = "p.exe",
                           const std::string& attributes = "",
                           const std::string& fallback_file_name = "f.exe") {
    std::string mirror = attributes.empty()
                             ? " size=\"" + std::to_string(bytes.size()) +
                                   "\" checksum=\"" + base::Sha256Hex(bytes) +
                                   "\""
                             : attributes;
    std::string answer =
        "<autoupdate><product><files><name>Talvo Zeph</name><version>" +
        version + "</version><download><primary" + mirror + " filename=\"" +
        file_name + "\">" + primary + "</primary>";
    if (!fallback.empty())
      answer += "<fallback" + mirror + " filename=\"" + fallback_file_name +
                "\">" + fallback + "</fallback>";
    return answer + "</download></files></product></autoupdate>";
  }

  // Starts |server| over a "files" folder holding the signed test packages
  // |names|, each as /files/NAME.exe; |bytes| receives each package's bytes
  // in the same order.
  bool ServePackages(TestHttpServer* server,
                     const std::vector<std::string>& names,
                     std::vector<std::string>* bytes) const {
    const platform::TestPackages* packages = platform::TestPackages::Get();
    if (!packages)
      return false;
    auto files = temp_.path() / "files";
    std::filesystem::create_directories(files);
    for (const std::string& name : names) {
      auto copy = files / (name + ".exe");
      std::filesystem::copy_file(
          packages->Package(name), copy,
          std::filesystem::copy_options::overwrite_existing);
      base::ReadFileToString(copy, &bytes->emplace_back());
    }
    TestHttpServer::Options options;
    options.files_dir = files;
    return server->Start(options);
  }

  // |server| offering the signed test package "good" at /script/good.
  bool ServeGoodOffer(TestHttpServer* server, std::vector<std::string>* bytes) {
    if (!ServePackages(server, {"good"}, bytes))
      return false;
    server->SetScript(
        "good",
        base::Value::array(
            {{{"status", 200},
              {"body", Offer((*bytes)[0], server->Url("/files/good.exe"))}}}));
    return true;
  }
  // |server| started, answering /script/none that no update is offered.
  static bool ServeNoUpdate(TestHttpServer* server) {
    if (!server->Start())
      return false;
    server->SetScript(
        "none",
        base::Value::array({{{"status", 200}, {"body", "<autoupdate/>"}}}));
    return true;
  }

  // A run's environment with |packages| trusted, their launches recorded
  // and retries at once.
  std::vector<std::string> QuickRunEnv(
      const platform::TestPackages* packages) const {
    std::vector<std::string> env =
        PackageEnv(TrustBundle(packages), launches());
    env.push_back("TALVO_RETRY_BASE_MS_FOR_TESTING=1");
    return env;
  }
  // |env| on a GNOME desktop whose proxy settings (GLib's keyfile backend)
  // name the auto-config |script|.
  std::vector<std::string> WithDesktopAutoConfig(std::vector<std::string> env,
                                                 const std::string& script) {
    auto file = temp_.path() / "proxy.pac";
    std::ofstream(file) << script;
    auto settings = temp_.path() / "config" / "glib-2.0" / "settings";
    std::filesystem::create_directories(settings);
    std::ofstream(settings / "keyfile")
        << "[system/proxy]\nmode='auto'\nautoconfig-url='file://"
        << file.string() << "'\n";
    env.push_back("XDG_CURRENT_DESKTOP=GNOME");
    env.push_back("GSETTINGS_BACKEND=keyfile");
    return env;
  }

  // What the test package recorded of its launches.
  std::filesystem::path launches() const { return temp_.path() / "launches"; }
  std::string Launched() const {
    std::string text;
    base::ReadFileToString(launches(), &text);
    return text;
  }
  std::filesystem::path LogFile() const {
    return temp_.path() / "state" / "talvo" / "zeph_autoupdate.log";
  }
  std::string Log() const {
    std::string text;
    base::ReadFileToString(LogFile(), &text);
    return text;
  }

  size_t WorkingDirCount() const {
    size_t count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(temp_.path())) {
      if (entry.path().filename().string().rfind("scoped_dir", 0) == 0)
        ++count;
    }
    return count;
  }

  base::ScopedTempDir temp_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_TEST_NETINSTALLER_PROCESS_TEST_H_
