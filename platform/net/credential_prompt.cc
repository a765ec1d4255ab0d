/*
 * Defines CredentialPrompt's destructor, which wipes the password it carried.
 */
#include "platform/net/credential_prompt.h"

#include "base/string_util.h"

namespace platform {

CredentialPrompt::~CredentialPrompt() {
  base::WipeString(&password);
}

}  // namespace platform
