// Writes screenshots of the installer window in each of its languages:
// welcome, terms, options, progress, error box and close confirmation.
//
// Usage: installer_window_screenshots OUTDIR   (needs a display)
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/gtk/installer_dialog.h"
#include "platform/gtk/test/screen_capture.h"
#include "resources/string_ids.h"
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
  const char* locales[] = {"en_US.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8",
                           "pl_PL.UTF-8", "ru_RU.UTF-8", "zh_CN.UTF-8"};
  for (const char* locale : locales) {
    setenv("LC_ALL", locale, 1);
    unsetenv("LANGUAGE");
    std::string tag = std::string(locale).substr(0, std::string(locale).find('.'));
    std::u16string language = u"en";
    talvo::RcL10nHandler::GetInstance()->SetLanguage(&language);
    auto window = talvo::InstallerWindow::Create(&platform::CreateInstallerDialog);
    if (!window) return 1;
    ok &= Capture(out / (tag + "_1_welcome.png"));
    window->OnLink("tos");
    ok &= Capture(out / (tag + "_2_terms.png"));
    window->SetPage(3);
    ok &= Capture(out / (tag + "_3_options.png"));
    window->ShowProgress();
    window->SetStage(0);
    ok &= Capture(out / (tag + "_4_progress.png"));
    platform::AnswerNextMessageBox("ok", [&] { ok &= Capture(out / (tag + "_5_error.png")); });
    window->ShowError(talvo::RcL10nHandler::GetInstance()->GetUtf8String(talvo::kStringDownloadFailed));
    platform::AnswerNextMessageBox("no", [&] { ok &= Capture(out / (tag + "_6_close.png")); });
    window->OnClose();
    window.reset();
    platform::PumpToolkit(100);
  }
  return ok ? 0 : 1;
}
