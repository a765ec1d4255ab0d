#include <atomic>
#include <vector>

#include "platform/gtk/modal_dialogs_gtk.h"
#include "platform/gtk/toolkit_gtk.h"

namespace platform::gtk {
namespace {

std::atomic<bool> g_dismissed{false};

// The dialogs being run, innermost last; on the toolkit's thread only.
std::vector<GtkDialog*>& Running() {
  static std::vector<GtkDialog*>* running = new std::vector<GtkDialog*>;
  return *running;
}

}  // namespace

int RunModalDialog(GtkDialog* dialog) {
  if (g_dismissed)
    return GTK_RESPONSE_DELETE_EVENT;
  Running().push_back(dialog);
  int response = gtk_dialog_run(dialog);
  std::erase(Running(), dialog);
  return response;
}

void DismissModalDialogs() {
  g_dismissed = true;
  // Each response ends its dialog's own loop once control returns to it.
  std::vector<GtkDialog*> running = Running();
  for (GtkDialog* dialog : running)
    gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
}

bool AreModalDialogsDismissed() {
  return g_dismissed;
}

}  // namespace platform::gtk
