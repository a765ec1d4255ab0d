#ifndef PLATFORM_GTK_MODAL_DIALOGS_GTK_H_
#define PLATFORM_GTK_MODAL_DIALOGS_GTK_H_

#include <gtk/gtk.h>

namespace platform::gtk {

// gtk_dialog_run() for the program's modal dialogs, so DismissModalDialogs()
// can end them; GTK_RESPONSE_DELETE_EVENT at once after it has run.
int RunModalDialog(GtkDialog* dialog);

}  // namespace platform::gtk

#endif  // PLATFORM_GTK_MODAL_DIALOGS_GTK_H_
