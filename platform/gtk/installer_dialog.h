#ifndef PLATFORM_GTK_INSTALLER_DIALOG_H_
#define PLATFORM_GTK_INSTALLER_DIALOG_H_

#include <memory>
#include <string>

#include "platform/gtk/dialog.h"

namespace platform {

// Brings up the toolkit on the calling thread, which then runs the UI loop;
// false when it cannot start (no display, or the toolkit's libraries are
// missing).
bool InitializeToolkit();
// True once InitializeToolkit() has succeeded on some thread.
bool IsToolkitInitialized();

// An error box of its own, with no window behind it, labelled as
// ScopedMessageBoxLabels says on this thread; returns once it is
// dismissed. On the toolkit's thread.
void ShowErrorBox(const std::string& text, const std::string& caption);

// Builds the installer's dialog (hidden) on the toolkit's thread from
// |layout|, which must outlive it: the main page and the options page with
// their controls placed from dialog units; null when it cannot be built.
std::unique_ptr<Dialog> CreateInstallerDialog(const DialogLayout& layout,
                                              DialogDelegate* delegate);

}  // namespace platform

#endif  // PLATFORM_GTK_INSTALLER_DIALOG_H_
