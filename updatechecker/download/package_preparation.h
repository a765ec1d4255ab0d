#ifndef UPDATECHECKER_DOWNLOAD_PACKAGE_PREPARATION_H_
#define UPDATECHECKER_DOWNLOAD_PACKAGE_PREPARATION_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/crypto/authenticode_image_digest.h"
#include "updatechecker/download/preparer_delegate.h"

namespace talvo {

// True when the file carries a valid Authenticode signature whose signer is
// exactly "Talvo Software AS". |image|, when given, is what was followed of
// the file's bytes as they arrived, so the file is not read again.
bool VerifySigner(const std::filesystem::path& path,
                  const platform::SignedImage* image = nullptr);

// Checks the downloaded package's signer, moves it into "ready", starts its
// installer with the user's choices and judges the exit code. Ends with
// exactly one of OnUpdateReady or OnUpdatePreparationError; a failure
// cleans up the package directory. When |run_ending| says true during the
// installer's run, it stops waiting and reports nothing: the run is over.
class PackagePreparation {
 public:
  // |work_dir|: where "ready" is made when it is on the package's file
  // system; otherwise, or when empty, beside the package.
  PackagePreparation(PreparerDelegate* delegate,
                     bool make_default,
                     bool system_level,
                     std::function<bool()> run_ending = {},
                     std::filesystem::path work_dir = {});

  // |image|: as for VerifySigner. True when the installer succeeded.
  bool Prepare(std::filesystem::path package,
               bool on_fallback,
               const platform::SignedImage* image = nullptr);

 private:
  // Reports a failure at the current stage when it goes out of scope
  // without Succeed().
  class Guard {
   public:
    Guard(std::filesystem::path dir,
          bool on_fallback,
          PreparerDelegate* delegate);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    void SetStage(const char* stage) { stage_ = stage; }
    void SetExitCode(int code) { exit_code_ = code; }
    void Succeed() { failed_ = false; }
    // Neither outcome: nobody is left to hear it.
    void Abandon() { abandoned_ = true; }

   private:
    std::filesystem::path dir_;
    bool on_fallback_;
    PreparerDelegate* delegate_;
    bool failed_ = true;
    bool abandoned_ = false;
    std::string stage_;
    std::optional<int> exit_code_;
  };

  // Moves |package| into a new "ready" in |dir|, naming the stages in
  // |guard|; false on any failure. With |cross_device|, a package that
  // cannot be renamed into |dir| because that is another mount sets it and
  // is left where it was, without an error.
  static bool MoveIntoReady(const std::filesystem::path& dir,
                            std::filesystem::path* package,
                            Guard* guard,
                            bool* cross_device = nullptr);

  PreparerDelegate* delegate_;
  bool make_default_;
  bool system_level_;
  std::function<bool()> run_ending_;
  std::filesystem::path work_dir_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_DOWNLOAD_PACKAGE_PREPARATION_H_
