#ifndef UPDATECHECKER_UI_INSTALLER_WINDOW_H_
#define UPDATECHECKER_UI_INSTALLER_WINDOW_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/dialog.h"
#include "updatechecker/channel/user_choices.h"
#include "updatechecker/ui/installer_window_observer.h"

namespace talvo {

// The installer window's logic: its pages, what each shows, the options and
// the choices, the texts in the window's language. It drives a
// platform::Dialog and lives on the thread that runs the dialog.
class InstallerWindow : public platform::DialogDelegate {
 public:
  using DialogFactory = std::function<std::unique_ptr<platform::Dialog>(
      const platform::DialogLayout&,
      platform::DialogDelegate*)>;

  // What the window asks of the system; tests give their own.
  struct Environment {
    int windows_major = 10;
    int windows_minor = 0;
    std::optional<std::string> user_name;
    static Environment FromSystem();
  };

  // The window's pages.
  enum class Page {
    kWelcome,
    kUninstall,
    kTerms,
    kOptions,
    kProgress,
    kFailure,
    kNone
  };
  // What the progress page says is under way; stages after kInstalling
  // read as installing.
  enum class Stage {
    kChecking = 0,
    kDownloading = 1,
    kExtracting = 2,
    kInstalling = 3
  };

  // Builds the dialog through |factory| and brings it up on the welcome page
  // in the window's language; null, with a log line, when the dialog cannot
  // be built.
  static std::unique_ptr<InstallerWindow> Create(
      const DialogFactory& factory,
      Environment environment = Environment::FromSystem());
  ~InstallerWindow() override;

  void Show(bool show);
  void AddObserver(InstallerWindowObserver* observer);
  void ShowProgress();
  // The download's share in percent on the progress bar; ShowProgress
  // returns it to the marquee.
  void ShowDownloadProgress(int percent);
  void SetStage(Stage stage);
  // The stage line with a text of the caller's, such as the download's
  // figures.
  void SetStageText(const std::string& text);
  // The check waits to ask the server again: no download is under way.
  void ShowConnecting();
  // A download attempt failed; the next begins in |seconds|. The bar keeps
  // what was received.
  void ShowRetryIn(int64_t seconds);
  // Each blocks until its box is dismissed, then tells the observers
  // OnCancel: the window's work is over.
  void ShowError(const std::string& text);
  void ShowNotice(const std::string& text);
  const UserChoices& GetUserChoices() const { return choices_; }

  Page current_page() const { return page_; }
  bool failure_badge() const { return failure_badge_; }
  void SetPage(Page page);

  // platform::DialogDelegate:
  void OnCommand(int control, Notification notification) override;
  void OnClose() override;
  void OnLink(const std::string& target) override;

  // The notice's text with each anchor turned into "$1" target "$2" text
  // "$3", and those markers turned into the notice's parts.
  static std::string RewriteAnchors(const std::string& text);
  static std::vector<platform::Dialog::NoticePart> NoticeParts(
      const std::string& rewritten);

 private:
  void ShowLastBox(const std::string& text,
                   platform::Dialog::MessageBoxKind kind);
  explicit InstallerWindow(Environment environment);

  void InitializeOptionsPage();
  void Localize();
  void Refresh();
  void ConfirmClose();
  std::string TooltipText() const;
  void ForEachObserver(
      const std::function<void(InstallerWindowObserver*)>& call);

  Environment environment_;
  std::unique_ptr<platform::Dialog> dialog_;
  Page page_ = Page::kNone;  // So that the first switch takes effect.
  bool failure_badge_ = false;
  bool has_tooltip_ = false;
  std::vector<InstallerWindowObserver*> observers_;
  UserChoices choices_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_INSTALLER_WINDOW_H_
