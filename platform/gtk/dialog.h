#ifndef PLATFORM_GTK_DIALOG_H_
#define PLATFORM_GTK_DIALOG_H_

#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

// How a dialog is built: its controls by id, kind and place in dialog
// units, on a main page and on an options page laid over the main page's
// top left; the owner of the window gives it, the toolkit builds it.
struct DialogLayout {
  enum class Kind {
    kLogo,
    kButton,
    kDefaultButton,
    kLabel,
    kCentredLabel,
    kHeading,
    kBoldLabel,
    kNotice,
    kTermsText,
    kProgress,
    kCheckBox,
    kList,
    kComboEntry,
    kWarning
  };
  struct Control {
    int id;
    Kind kind;
    int x, y, width, height;  // Dialog units.
    const char* text;         // The template's placeholder.
  };

  std::span<const Control> main_page;
  int main_width = 0, main_height = 0;
  std::span<const Control> options_page;
  int options_width = 0, options_height = 0;
  // The logo's and the failure badge's images, and where the badge sits
  // on the logo, in pixels.
  int logo_image = 0, badge_image = 0;
  // The logo at twice the size, for screens at twice the scale.
  int logo_image_2x = 0;
  int badge_x = 0, badge_y = 0;
};

// What the user does in a dialog, delivered on the dialog's thread.
class DialogDelegate {
 public:
  enum class Notification { kClicked, kSelectionChanged, kFocused };

  virtual ~DialogDelegate() = default;
  virtual void OnCommand(int control, Notification notification) = 0;
  // The close box or Alt+F4; the dialog stays.
  virtual void OnClose() = 0;
  // A click on the link of a notice, with the link's target text.
  virtual void OnLink(const std::string& target) = 0;
};

// The installer's dialog: a main page and an options page whose controls are
// reached by their ids, whichever page holds them. Texts are UTF-8; a text
// may carry "&" before its mnemonic letter. Operations on an id the dialog
// does not have do nothing.
class Dialog {
 public:
  enum class MessageBoxKind { kError, kQuestion, kInformation };
  enum class MessageBoxResult { kOk, kYes, kNo };

  virtual ~Dialog() = default;

  virtual bool HasControl(int id) const = 0;
  // Shows without taking the focus, or hides.
  virtual void ShowControl(int id, bool show) = 0;
  virtual void SetControlText(int id, const std::string& text) = 0;
  virtual void EnableControl(int id, bool enable) = 0;
  virtual void SetChecked(int id, bool checked) = 0;
  // Reading a control's state is not const: a dialog may build its controls
  // only when they are first needed.
  virtual bool IsChecked(int id) = 0;
  virtual void SetListEntries(int id,
                              const std::vector<std::string>& entries) = 0;
  virtual void SelectListEntry(int id, int index) = 0;
  // -1 without a selection.
  virtual int GetListSelection(int id) = 0;
  // 0 clears the focus.
  virtual void SetFocus(int id) = 0;
  // Repaints the control, 0 the whole dialog.
  virtual void Invalidate(int id) = 0;
  virtual void SetTooltip(int id, const std::string& text) = 0;
  // What assistive technologies call a control that shows no text of its
  // own, such as a progress bar.
  virtual void SetAccessibleName(int id, const std::string& name) = 0;
  // The mark that an action needs administrator rights.
  virtual void SetShield(int id, bool shield) = 0;
  // A read-only notice: plain parts, and links that show their text and
  // report their target when clicked.
  struct NoticePart {
    std::string text;
    std::string target;  // Empty for plain text.
    bool operator==(const NoticePart& other) const = default;
  };
  virtual void SetNotice(int id, const std::vector<NoticePart>& parts) = 0;
  // The bar moves to and fro without a value...
  virtual void StartMarquee(int id) = 0;
  // ...or shows |percent| (0-100), also to assistive technologies.
  virtual void SetProgress(int id, int percent) = 0;

  virtual void SetTitle(const std::string& title) = 0;
  virtual void ShowOptionsPage(bool show) = 0;
  // Whether the logo area also shows the failure badge.
  virtual void SetFailureBadge(bool show) = 0;
  virtual void Show(bool show) = 0;
  // Blocks until dismissed; the buttons are labelled as
  // ScopedMessageBoxLabels says on this thread.
  virtual MessageBoxResult ShowMessageBox(const std::string& text,
                                          const std::string& caption,
                                          MessageBoxKind kind) = 0;
};

}  // namespace platform

#endif  // PLATFORM_GTK_DIALOG_H_
