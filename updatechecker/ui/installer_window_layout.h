#ifndef UPDATECHECKER_UI_INSTALLER_WINDOW_LAYOUT_H_
#define UPDATECHECKER_UI_INSTALLER_WINDOW_LAYOUT_H_

#include "platform/gtk/dialog.h"

namespace talvo {

// The installer window's controls, by the ids its template gives them.
enum InstallerControl {
  kLogo = 1000,
  kOptions = 1001,
  kCancel = 1002,
  kAccept = 1003,
  kFullInstaller = 1004,
  kTryAgain = 1005,
  kUninstall = 1006,
  kTagline = 1007,
  kNotice = 1008,
  kThanks = 1009,
  kInstallFailed = 1010,
  kStage = 1011,
  kTermsText = 1012,
  kBack = 1013,
  kLanguageList = 1014,
  kInstallFor = 1015,
  kInstallPath = 1016,
  kChangePath = 1017,
  kMakeDefault = 1022,
  kImport = 1023,
  kShareUsage = 1024,
  kProgress = 1025,
  kPathWarning = 1027,
  kUninstallQuestion = 1028,
  kDeleteUserData = 1029,
  kLanguageLabel = 1030,
  kInstallForLabel = 1031,
  kPathLabel = 1032,
  kUninstallFailed = 1036,
};

// Where each control sits and what kind it is: the window's template, the
// one table the toolkit builds the window from.
const platform::DialogLayout& InstallerWindowLayout();

}  // namespace talvo

#endif  // UPDATECHECKER_UI_INSTALLER_WINDOW_LAYOUT_H_
