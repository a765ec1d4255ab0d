// Compiled against the update protocol's include view: the protocol may use
// the HTTP client below it.
#include "updatechecker/net/network.h"
#include "updatechecker/protocol/checker.h"
