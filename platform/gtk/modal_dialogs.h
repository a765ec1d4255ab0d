#ifndef PLATFORM_GTK_MODAL_DIALOGS_H_
#define PLATFORM_GTK_MODAL_DIALOGS_H_

namespace platform {

// Ends every modal dialog the program shows (message boxes, the proxy
// sign-in) as if the user had closed it, and lets no new one open: the run
// is ending, and a dialog left open would keep it alive. Call on the
// toolkit's thread.
void DismissModalDialogs();

// True once DismissModalDialogs() has run.
bool AreModalDialogsDismissed();

}  // namespace platform

#endif  // PLATFORM_GTK_MODAL_DIALOGS_H_
