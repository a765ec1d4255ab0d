// Writes screenshots of the installer window in each of its languages:
// welcome, terms, options, progress during the check, a retried check,
// the download and the wait before a retried download,
// error box with its cause and close confirmation.
//
// Usage: installer_window_screenshots OUTDIR   (needs a display)
#include <stdio.h>
#include <stdlib.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/gtk/installer_dialog.h"
#include "platform/gtk/test/screen_capture.h"
#include "resources/string_ids.h"
#include "updatechecker/ui/download_figures.h"
#include "updatechecker/ui/failure_text.h"
#include "updatechecker/ui/installer_window.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

namespace {

bool Capture(const std::filesystem::path& png) {
  platform::PumpToolkit(400);
  bool saved = platform::CaptureWindows(png);
  printf("%s %s\n", saved ? "wrote" : "FAILED", png.c_str());
  return saved;
}

}  // namespace

// "en-GB" is en_GB; a tag without a region gets its language's own ("de"
// is de_DE), English that of the United States.
static std::string LocaleNameFor(const std::string& tag) {
  size_t dash = tag.find('-');
  if (dash != std::string::npos)
    return tag.substr(0, dash) + "_" + tag.substr(dash + 1);
  if (tag == "en")
    return "en_US";
  std::string region = tag;
  for (char& c : region)
    c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return tag + "_" + region;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  if (!platform::InitializeToolkit()) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  bool ok = true;
  // Every supported language, in the locale a user of it would have.
  for (const std::string& supported :
       talvo::RcL10nHandler::SupportedLanguages()) {
    std::string tag = LocaleNameFor(supported);
    std::string locale = tag + ".UTF-8";
    setenv("LC_ALL", locale.c_str(), 1);
    unsetenv("LANGUAGE");
    std::u16string language = u"en";
    talvo::RcL10nHandler::GetInstance()->SetLanguage(&language);
    auto window =
        talvo::InstallerWindow::Create(&platform::CreateInstallerDialog);
    if (!window)
      return 1;
    ok &= Capture(out / (tag + "_1_welcome.png"));
    window->OnLink("tos");
    ok &= Capture(out / (tag + "_2_terms.png"));
    window->SetPage(talvo::InstallerWindow::Page::kOptions);
    ok &= Capture(out / (tag + "_3_options.png"));
    // As the real flow shows them: the page as Accept brings it up, then
    // the figures of a download of 85 MB at 1 MB/s, 12 s in.
    window->ShowProgress();
    ok &= Capture(out / (tag + "_4_progress.png"));
    window->ShowConnecting();
    ok &= Capture(out / (tag + "_4b_connecting.png"));
    talvo::DownloadFigures figures;
    talvo::DownloadFigures::Clock::time_point start{};
    figures.Update(0, 83008, start);
    figures.Update(12 * 977, 83008, start + std::chrono::seconds(12));
    window->ShowDownloadProgress(14);
    window->SetStageText(figures.Text());
    ok &= Capture(out / (tag + "_5_download.png"));
    window->ShowRetryIn(12);
    ok &= Capture(out / (tag + "_5b_retry.png"));
    platform::AnswerNextMessageBox(
        "ok", [&] { ok &= Capture(out / (tag + "_6_error.png")); });
    window->ShowError(
        talvo::FailureText(talvo::kStringDownloadFailed,
                           {talvo::FailureCause::kCertificateNotTrusted}));
    platform::AnswerNextMessageBox(
        "no", [&] { ok &= Capture(out / (tag + "_7_close.png")); });
    window->OnClose();
    window.reset();
    platform::PumpToolkit(100);
  }
  return ok ? 0 : 1;
}
