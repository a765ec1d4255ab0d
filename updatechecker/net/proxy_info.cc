#include "updatechecker/net/proxy_info.h"

#include <openssl/crypto.h>

namespace talvo {
namespace {

void Wipe(std::string* secret) {
  if (!secret->empty()) OPENSSL_cleanse(secret->data(), secret->size());
  secret->clear();
}

}  // namespace

void ProxyInfo::Clear() {
  proxy_url = base::Url();
  user_name.clear();
  Wipe(&password);
  realm.clear();
  cancelled_by_user = false;
  no_ui = false;
}

}  // namespace talvo
