#ifndef UPDATECHECKER_UNAVAILABLE_COLLABORATORS_H_
#define UPDATECHECKER_UNAVAILABLE_COLLABORATORS_H_

#include "updatechecker/preparer.h"
#include "updatechecker/update_check.h"

namespace talvo {

// Stand-ins for the stages this build does not have yet: each fails plainly
// and says so in the log, so a run ends with the matching error message.

class UnavailableUpdateCheck : public UpdateCheck {
 public:
  void InitFromCommandLine() override {}
  int Check() override;
  int64_t GetRetryDelay() const override { return 0; }
  PackageDescription GetMainPackage() override { return {}; }
  void SetLanguage(const std::string&) override {}
};

class UnavailablePreparer : public Preparer {
 public:
  void InitFromCommandLine() override {}
  int Download(const PackageDescription& package, std::filesystem::path* path,
               bool use_fallback) override;
  void Prepare(const std::filesystem::path&, bool) override {}
  void SetMakeDefault(bool) override {}
  void SetSystemLevel(bool) override {}
};

}  // namespace talvo

#endif  // UPDATECHECKER_UNAVAILABLE_COLLABORATORS_H_
