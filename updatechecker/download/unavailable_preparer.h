#ifndef UPDATECHECKER_DOWNLOAD_UNAVAILABLE_PREPARER_H_
#define UPDATECHECKER_DOWNLOAD_UNAVAILABLE_PREPARER_H_

#include "updatechecker/download/preparer.h"

namespace talvo {

// Stand-in until the package download lands; it goes then.
// It fails plainly and says so in the log, so a run ends with the matching
// error message.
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

#endif  // UPDATECHECKER_DOWNLOAD_UNAVAILABLE_PREPARER_H_
