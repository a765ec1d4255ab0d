// Compiled against the proxy services' include view: the toolkit's floor
// sits above it, so this include must not be found.
#include "platform/gtk/installer_dialog.h"
#include "platform/net/auto_proxy.h"
