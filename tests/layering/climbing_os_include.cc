// Compiled against the ground floor's include view: the proxy services sit
// above it, so this include must not be found.
#include "platform/net/auto_proxy.h"
#include "platform/os/file_system.h"
