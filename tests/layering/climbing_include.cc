// Compiled against the update protocol's include view: the orchestrator sits
// above the protocol, so this include must not be found.
#include "updatechecker/protocol/checker.h"
#include "updatechecker/autoupdatechecker.h"
