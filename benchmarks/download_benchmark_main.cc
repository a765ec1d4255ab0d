// Downloads and verifies one package through the preparer, as the program
// does, for benchmarks/download_benchmark.py to measure.
//
// Usage: download_benchmark URL SIZE SHA256 DOWNLOAD_DIR
// Exits 0 when the package arrived complete and verified.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/command_line.h"
#include "updatechecker/download/preparer_impl.h"
#include "updatechecker/net/network_impl.h"

namespace {

class QuietDelegate : public talvo::PreparerDelegate {
 public:
  void OnDownloadStarted() override {}
  void OnDownloadError(bool, const talvo::DownloadFailure&) override {
    failed = true;
  }
  void OnDownloadProgress(uint64_t, uint64_t) override {}
  void OnDownloadFinished() override {}
  void OnUpdatePreparationError(bool,
                                const std::string&,
                                std::optional<int>) override {}
  void OnUpdateReady() override {}
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s URL SIZE SHA256 DOWNLOAD_DIR\n", argv[0]);
    return 2;
  }
  std::string dir = std::string("--downloaddir=") + argv[4];
  const char* switches[] = {argv[0], dir.c_str()};
  base::CommandLine::Init(2, switches);

  talvo::NetworkImpl network;
  QuietDelegate delegate;
  talvo::PreparerImpl preparer(&network, &delegate);
  preparer.InitFromCommandLine();
  talvo::PackageDescription package;
  package.name = "Talvo Zeph";
  package.version = "1.0";
  package.primary.url = base::Url(argv[1]);
  package.primary.size =
      static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  package.primary.checksum = argv[3];
  package.primary.file_name = "package.exe";
  std::filesystem::path path;
  int result = preparer.Download(package, &path, false);
  return result == talvo::Preparer::kDownloaded && !delegate.failed ? 0 : 1;
}
