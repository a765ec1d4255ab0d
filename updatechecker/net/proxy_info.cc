/*
 * Resets a ProxyInfo to empty, wiping the password's bytes instead of just dropping them.
 */
#include "updatechecker/net/proxy_info.h"

#include "base/string_util.h"

namespace talvo {

void ProxyInfo::Clear() {
  proxy_url = base::Url();
  user_name.clear();
  base::WipeString(&password);
  realm.clear();
  cancelled_by_user = false;
  no_ui = false;
}

}  // namespace talvo
