#include <gtk/gtk.h>

#include <future>

#include "platform/gtk/modal_dialogs_gtk.h"
#include "platform/gtk/toolkit_gtk.h"

namespace platform::gtk {
namespace {

// The toolkit's own translations, so the fixed labels speak the system's
// language as the rest of its dialogs do.
const char* ToolkitText(const char* text) {
  return g_dgettext("gtk30", text);
}

GtkWidget* AddRow(GtkGrid* grid,
                  int row,
                  const char* label_text,
                  GtkWidget* field) {
  GtkWidget* label = gtk_label_new_with_mnemonic(ToolkitText(label_text));
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), field);
  gtk_widget_set_hexpand(field, TRUE);
  gtk_grid_attach(grid, label, 0, row, 1, 1);
  gtk_grid_attach(grid, field, 1, row, 1, 1);
  return field;
}

CredentialPromptResult RunDialog(CredentialPrompt* prompt) {
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      prompt->caption.c_str(), nullptr, GTK_DIALOG_MODAL,
      ToolkitText("_Cancel"), GTK_RESPONSE_CANCEL, ToolkitText("_OK"),
      GTK_RESPONSE_OK, nullptr);
  if (!dialog)
    return CredentialPromptResult::kFailed;
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  // The message names text the proxy chose: never markup.
  GtkWidget* message = gtk_label_new(nullptr);
  gtk_label_set_text(GTK_LABEL(message), prompt->message.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(message), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(message), 60);
  gtk_label_set_xalign(GTK_LABEL(message), 0.0f);
  gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 0);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  GtkWidget* user = AddRow(GTK_GRID(grid), 0, "_Username", gtk_entry_new());
  GtkWidget* password = AddRow(GTK_GRID(grid), 1, "_Password", gtk_entry_new());
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  gtk_entry_set_input_purpose(GTK_ENTRY(password), GTK_INPUT_PURPOSE_PASSWORD);
  gtk_entry_set_activates_default(GTK_ENTRY(user), TRUE);
  gtk_entry_set_activates_default(GTK_ENTRY(password), TRUE);
  gtk_entry_set_text(GTK_ENTRY(user), prompt->user.c_str());
  gtk_entry_set_text(GTK_ENTRY(password), prompt->password.c_str());
  gtk_box_pack_start(GTK_BOX(box), grid, FALSE, FALSE, 0);
  GtkWidget* save =
      gtk_check_button_new_with_mnemonic(ToolkitText("Remember _forever"));
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(save),
                               prompt->save && prompt->can_save);
  gtk_box_pack_start(GTK_BOX(box), save, FALSE, FALSE, 0);
  gtk_container_add(
      GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box);
  gtk_widget_show_all(box);
  // Without a place to keep them, a promise to remember would be false.
  gtk_widget_set_visible(save, prompt->can_save);
  gtk_widget_grab_focus(prompt->user.empty() ? user : password);

  Host().wipe_string(&prompt->password);
  int response = RunModalDialog(GTK_DIALOG(dialog));
  CredentialPromptResult result = CredentialPromptResult::kCancelled;
  if (response == GTK_RESPONSE_OK) {
    prompt->user = gtk_entry_get_text(GTK_ENTRY(user));
    prompt->password = gtk_entry_get_text(GTK_ENTRY(password));
    prompt->save = prompt->can_save &&
                   gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(save));
    result = CredentialPromptResult::kOk;
  }
  // The entry's buffer overwrites what it held when it lets it go.
  gtk_entry_set_text(GTK_ENTRY(password), "");
  gtk_widget_destroy(dialog);
  // Gone from the screen now, even when no loop runs here afterwards.
  gdk_display_flush(gdk_display_get_default());
  return result;
}

}  // namespace

CredentialPromptResult PromptForCredentials(CredentialPrompt* prompt) {
  if (!IsInitialized())
    return CredentialPromptResult::kNoUi;
  // The run is ending: nobody is there to answer.
  if (AreModalDialogsDismissed())
    return CredentialPromptResult::kCancelled;
  GMainContext* context = g_main_context_default();
  // The toolkit's thread, or no thread runs its loop: show it here.
  if (g_main_context_acquire(context)) {
    CredentialPromptResult result = RunDialog(prompt);
    g_main_context_release(context);
    return result;
  }
  struct Job {
    CredentialPrompt* prompt;
    std::promise<CredentialPromptResult> done;
  } job{prompt, {}};
  std::future<CredentialPromptResult> done = job.done.get_future();
  g_main_context_invoke(
      context,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<Job*>(data);
        job->done.set_value(RunDialog(job->prompt));
        return G_SOURCE_REMOVE;
      },
      &job);
  return done.get();
}

}  // namespace platform::gtk
