#include "platform/net/pac_engine.h"

#include <pacparser.h>

#include <memory>

#include "base/shared_library.h"

namespace platform {
namespace {

constexpr char kLibraryName[] = "libpacparser.so.1";

int SilentErrorPrinter(const char*, va_list) {
  return 0;
}

class PacParserEngine final : public PacEngine {
 public:
  bool Load(std::string* error) {
    library_ = base::SharedLibrary::Open(kLibraryName, error);
    return library_ &&
           library_->Bind("pacparser_set_error_printer", &set_error_printer_,
                          error) &&
           library_->Bind("pacparser_init", &init_, error) &&
           library_->Bind("pacparser_parse_pac_string", &parse_, error) &&
           library_->Bind("pacparser_find_proxy", &find_proxy_, error);
  }

  bool FindProxy(const std::string& script,
                 const std::string& url,
                 const std::string& host,
                 std::string* answer) const override {
    set_error_printer_(&SilentErrorPrinter);
    if (!init_() || !parse_(script.c_str()))
      return false;
    const char* found = find_proxy_(url.c_str(), host.c_str());
    if (!found)
      return false;
    *answer = found;
    return true;
  }

 private:
  std::unique_ptr<base::SharedLibrary> library_;
  decltype(&pacparser_set_error_printer) set_error_printer_ = nullptr;
  decltype(&pacparser_init) init_ = nullptr;
  decltype(&pacparser_parse_pac_string) parse_ = nullptr;
  decltype(&pacparser_find_proxy) find_proxy_ = nullptr;
};

struct LoadResult {
  std::unique_ptr<PacParserEngine> engine;
  std::string error;
};

}  // namespace

const PacEngine* PacEngine::Get(std::string* error) {
  // Loaded once; a library that is missing stays missing for this run.
  static const LoadResult* const loaded = [] {
    auto* result = new LoadResult{std::make_unique<PacParserEngine>(), ""};
    if (!result->engine->Load(&result->error))
      result->engine.reset();
    return result;
  }();
  if (!loaded->engine)
    *error = loaded->error;
  return loaded->engine.get();
}

}  // namespace platform
