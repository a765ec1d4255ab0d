// Speed of the work the checker does on every exchange and download: reading
// the server's answer, composing the request, hashing package bytes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/hex_digest.h"
#include "updatechecker/protocol/update_request.h"
#include "updatechecker/protocol/update_response.h"

namespace talvo {
namespace {

std::string Answer(int settings) {
  std::string body =
      "<?xml "
      "version=\"1.0\"?><autoupdate><uid>u</uid><lut>l</lut><product><files>"
      "<name>Talvo Zeph</name><version>1.2.3.4</version><download>"
      "<primary size=\"48213504\" checksum=\"ab\" "
      "filename=\"z.exe\">https://dl.example/z.exe"
      "</primary><fallback size=\"48213504\" checksum=\"ab\" "
      "filename=\"z.exe\">"
      "https://mirror.example/z.exe</fallback></download></files><settings>";
  for (int i = 0; i < settings; ++i) {
    body += "<s><key>k" + std::to_string(i) +
            "</key><data type=\"str\" value=\"v\"/></s>";
  }
  return body + "</settings></product></autoupdate>";
}

void BM_ReadAnswer(benchmark::State& state) {
  std::string body = Answer(static_cast<int>(state.range(0)));
  std::vector<uint8_t> bytes(body.begin(), body.end());
  UpdateResponse response;
  for (auto _ : state) {
    response.Reset();
    response.AppendBody(bytes);
    benchmark::DoNotOptimize(response.GetMainPackage());
    benchmark::DoNotOptimize(response.GetUid());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadAnswer)->Arg(0)->Arg(100)->Arg(10000);

class Values : public SystemInfoProvider, public ProductInfoProvider {
 public:
  std::string GetOsName() override { return "Windows"; }
  std::string GetOsVersion() override { return "10"; }
  std::string GetArchitecture() override { return "i386"; }
  std::string GetPackageKind() override { return "EXE"; }
  bool IsSettingsReadOnly() override { return true; }
  std::string GetProductName() override { return "Talvo Halcyn Developer"; }
  std::string GetLanguage() override { return "en"; }
  std::string GetVersion() override { return "0.0.0.0"; }
  std::string GetEdition() override { return ""; }
  std::string GetTracking() override { return ""; }
};

void BM_ComposeRequest(benchmark::State& state) {
  Values values;
  UpdateRequest request;
  for (auto _ : state) {
    request.Reset();
    request.ComposeMain(&values, nullptr);
    request.ComposeProduct(&values);
    benchmark::DoNotOptimize(request.GetText());
  }
}
BENCHMARK(BM_ComposeRequest);

void BM_Sha256(benchmark::State& state) {
  std::vector<unsigned char> chunk(static_cast<size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    base::Sha256Hasher hasher;
    hasher.Update(chunk.data(), chunk.size());
    benchmark::DoNotOptimize(hasher.FinishHex());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          state.range(0));
}
BENCHMARK(BM_Sha256)->Arg(4096)->Arg(1 << 20);

}  // namespace
}  // namespace talvo

BENCHMARK_MAIN();
