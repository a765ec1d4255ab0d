// Compiled against the update protocol's include view: the orchestrator sits
// above the protocol, so this include must not be found.
#include "updatechecker/autoupdatechecker.h"
#include "updatechecker/protocol/checker.h"
