#include "platform/gtk/credential_dialog.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "base/test/scoped_env.h"
#include "base/test/wait_until.h"
#include "platform/gtk/installer_dialog.h"
#include "platform/gtk/modal_dialogs.h"
#include "platform/gtk/test/screen_capture.h"
#include "platform/gtk/test/toolkit_loop.h"
#include "platform/gtk/test/virtual_display.h"

namespace platform {
namespace {

const char kCaption[] = "Talvo Zeph Installer";

// What has the keyboard focus: "entry:<its text>", "check:<0 or 1>", or
// the widget's type.
std::string FocusState() {
  return RunOnToolkitLoop<std::string>([] {
    std::string state;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(item->data));
      if (!focus || !gtk_widget_get_visible(GTK_WIDGET(item->data)))
        continue;
      if (GTK_IS_ENTRY(focus))
        state = std::string("entry:") + gtk_entry_get_text(GTK_ENTRY(focus));
      else if (GTK_IS_CHECK_BUTTON(focus))
        state = std::string("check:") +
                (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(focus)) ? "1"
                                                                        : "0");
      else
        state = G_OBJECT_TYPE_NAME(focus);
    }
    g_list_free(windows);
    return state;
  });
}

// Presses |key|, then waits until the focus shows |state|.
bool PressAndExpect(VirtualDisplay* display,
                    const char* key,
                    bool alt,
                    const std::string& state) {
  display->PressKey(key, alt);
  if (base::WaitUntil([&state] { return FocusState() == state; }))
    return true;
  ADD_FAILURE() << key << ": " << FocusState() << " instead of " << state;
  return false;
}

// Shows the dialog on this thread while |user| acts on it from another, as
// a person at the keyboard would.
CredentialPromptResult Prompt(VirtualDisplay* display,
                              CredentialPrompt* prompt,
                              const std::function<void()>& user) {
  std::thread person([display, &user] {
    base::WaitUntil([display] { return display->CountWindows(kCaption) == 1; });
    // Without a window manager the keys go to the window under the pointer.
    display->MovePointer(640, 512);
    // Keys sent before the dialog has its focus would be lost.
    base::WaitUntil([] { return FocusState().rfind("entry:", 0) == 0; });
    user();
  });
  CredentialPromptResult result = PromptForCredentials(prompt);
  person.join();
  return result;
}

// Presses |key| until the dialog has closed: a key sent while a new window
// is still being mapped can be lost.
void PressUntilClosed(VirtualDisplay* display, const char* key) {
  if (!display->PressKeyUntil(
          key, [display] { return display->CountWindows(kCaption) == 0; }))
    ADD_FAILURE() << key << " did not close the dialog";
}

void Type(VirtualDisplay* display, const std::string& text) {
  std::string typed = "entry:";
  for (char c : text) {
    std::string key(1, c);
    typed += c;
    PressAndExpect(display, key.c_str(), false, typed);
  }
}

TEST(CredentialDialogTest, AsksForTheUserNameAndPassword) {
  base::ScopedEnv locale("LC_ALL", "C");
  CredentialPrompt before_toolkit;
  EXPECT_EQ(PromptForCredentials(&before_toolkit),
            CredentialPromptResult::kNoUi);

  VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  ASSERT_TRUE(InitializeToolkit());

  // Typed in, saved, accepted; the proxy's realm shows as written.
  CredentialPrompt prompt;
  prompt.caption = kCaption;
  prompt.message =
      "Please sign in to the proxy server at proxy:3128\nServer's message: "
      "<Test> &";
  std::vector<std::string> texts;
  EXPECT_EQ(Prompt(&display, &prompt,
                   [&] {
                     texts = RunOnToolkitLoop<std::vector<std::string>>(
                         &VisibleTexts);
                     Type(&display, "bob");
                     PressAndExpect(&display, "Tab", false, "entry:");
                     Type(&display, "pw");
                     PressAndExpect(&display, "f", /*alt=*/true, "check:1");
                     PressUntilClosed(&display, "Return");
                   }),
            CredentialPromptResult::kOk);
  EXPECT_NE(std::find(texts.begin(), texts.end(), prompt.message), texts.end())
      << testing::PrintToString(texts);
  EXPECT_EQ(prompt.user, "bob");
  EXPECT_EQ(prompt.password, "pw");
  EXPECT_TRUE(prompt.save);

  // Pre-filled and ticked: accepting keeps all three.
  CredentialPrompt saved;
  saved.caption = kCaption;
  saved.user = "alice";
  saved.password = "s3cret";
  saved.save = true;
  EXPECT_EQ(
      Prompt(&display, &saved, [&] { PressUntilClosed(&display, "Return"); }),
      CredentialPromptResult::kOk);
  EXPECT_EQ(saved.user, "alice");
  EXPECT_EQ(saved.password, "s3cret");
  EXPECT_TRUE(saved.save);

  // Nowhere to keep them: no box to tick, and nothing is to be saved.
  CredentialPrompt unsaved;
  unsaved.caption = kCaption;
  unsaved.save = true;
  unsaved.can_save = false;
  std::vector<std::string> unsaved_texts;
  EXPECT_EQ(Prompt(&display, &unsaved,
                   [&] {
                     unsaved_texts = RunOnToolkitLoop<std::vector<std::string>>(
                         &VisibleTexts);
                     PressUntilClosed(&display, "Return");
                   }),
            CredentialPromptResult::kOk);
  EXPECT_FALSE(unsaved.save);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Remember forever"),
            texts.end())
      << testing::PrintToString(texts);
  EXPECT_EQ(
      std::find(unsaved_texts.begin(), unsaved_texts.end(), "Remember forever"),
      unsaved_texts.end())
      << testing::PrintToString(unsaved_texts);

  // Escape cancels.
  CredentialPrompt cancelled;
  cancelled.caption = kCaption;
  EXPECT_EQ(Prompt(&display, &cancelled,
                   [&] { PressUntilClosed(&display, "Escape"); }),
            CredentialPromptResult::kCancelled);
}

// The run ends while the sign-in waits for the user: the dialog goes as if
// cancelled, and no later one opens, so nothing keeps the run alive.
TEST(CredentialDialogTest, EndingTheRunDismissesTheDialog) {
  VirtualDisplay display;
  ASSERT_TRUE(display.ok());
  base::ScopedEnv locale("LC_ALL", "C");
  ASSERT_TRUE(InitializeToolkit());
  CredentialPrompt prompt;
  prompt.caption = kCaption;
  EXPECT_EQ(Prompt(&display, &prompt,
                   [] {
                     RunOnToolkitLoop<bool>([] {
                       DismissModalDialogs();
                       return true;
                     });
                   }),
            CredentialPromptResult::kCancelled);
  // The toolkit's own connection tells the server in its own time.
  EXPECT_TRUE(base::WaitUntil(
      [&display] { return display.CountWindows(kCaption) == 0; }));
  CredentialPrompt later;
  later.caption = kCaption;
  EXPECT_EQ(PromptForCredentials(&later), CredentialPromptResult::kCancelled);
}

}  // namespace
}  // namespace platform
