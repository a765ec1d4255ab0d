/*
 * Defines the window's template as constant tables: the id, kind, position, size and placeholder
 * text of each control in dialog units, for the main page and for the options page, along with
 * image resource ids and the badge position. Several main-page controls share a spot, such as the
 * headings at 12,160 and Options and Back at 7,224. This works because kPageTable never shows two
 * controls of the same spot on one page.
 */
#include "updatechecker/ui/installer_window_layout.h"

namespace talvo {
namespace {

using Kind = platform::DialogLayout::Kind;
using Control = platform::DialogLayout::Control;

// The main page, 378 x 248 dialog units.
constexpr Control kMainPage[] = {
    {kLogo, Kind::kLogo, 126, 10, 130, 140, ""},
    {kOptions, Kind::kButton, 7, 224, 85, 17, "&Options"},
    {kCancel, Kind::kButton, 286, 224, 85, 17, "Cancel"},
    {kAccept, Kind::kDefaultButton, 223, 224, 148, 17, "Accept and Install"},
    {kFullInstaller, Kind::kButton, 168, 224, 100, 17, "Get &full installer"},
    {kTryAgain, Kind::kButton, 271, 224, 100, 17, "&Try Again"},
    {kUninstall, Kind::kButton, 160, 224, 122, 17, "&Uninstall"},
    {kTagline, Kind::kHeading, 12, 160, 357, 16, "Tagline"},
    {kNotice, Kind::kNotice, 88, 182, 203, 40, ""},
    {kThanks, Kind::kHeading, 12, 160, 357, 16, "Thank you"},
    {kInstallFailed, Kind::kHeading, 12, 160, 357, 16, "Failed"},
    {kStage, Kind::kCentredLabel, 12, 199, 357, 24, "Downloading"},
    {kTermsText, Kind::kTermsText, 7, 7, 361, 155, ""},
    {kBack, Kind::kButton, 7, 224, 85, 17, "&Back"},
    {kProgress, Kind::kProgress, 61, 182, 261, 11, ""},
    {kUninstallQuestion, Kind::kBoldLabel, 12, 166, 357, 20, "Uninstall?"},
    {kDeleteUserData, Kind::kCheckBox, 10, 187, 359, 16,
     "De&lete my user data"},
    {kUninstallFailed, Kind::kHeading, 12, 160, 357, 16, "Failed to uninstall"},
};

// The options page, 378 x 179 dialog units at the main page's top left.
constexpr Control kOptionsPage[] = {
    {kLanguageLabel, Kind::kLabel, 24, 29, 68, 8, "&Language"},
    {kLanguageList, Kind::kList, 95, 26, 259, 14, ""},
    {kInstallForLabel, Kind::kLabel, 24, 48, 68, 8, "&Install for"},
    {kInstallFor, Kind::kList, 95, 45, 259, 14, ""},
    {kPathLabel, Kind::kLabel, 24, 67, 68, 8, "Install &path"},
    {kInstallPath, Kind::kComboEntry, 95, 64, 211, 14, ""},
    {kChangePath, Kind::kButton, 308, 64, 46, 14, "&Change"},
    {kMakeDefault, Kind::kCheckBox, 24, 92, 344, 8, "Make default"},
    {kImport, Kind::kCheckBox, 24, 111, 344, 8, "Import"},
    {kShareUsage, Kind::kCheckBox, 24, 130, 344, 8, "Share"},
    {kPathWarning, Kind::kWarning, 95, 79, 259, 8, "Invalid path"},
};

// Resource ids passed to the dialog as they stand.
constexpr int kLogoImage = 140;
constexpr int kBadgeImage = 141;
constexpr int kLogoImage2x = 142;

}  // namespace

const platform::DialogLayout& InstallerWindowLayout() {
  // A function-local static built on the first call; the returned reference stays valid for the
  // program's life, and it points into this file's constexpr arrays.
  static const platform::DialogLayout layout{
      .main_page = kMainPage,
      .main_width = 378,
      .main_height = 248,
      .options_page = kOptionsPage,
      .options_width = 378,
      .options_height = 179,
      .logo_image = kLogoImage,
      .badge_image = kBadgeImage,
      .logo_image_2x = kLogoImage2x,
      .badge_x = 117,
      .badge_y = 125,
  };
  return layout;
}

}  // namespace talvo
