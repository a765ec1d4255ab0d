/*
 * Wraps three OpenSSL chores: a store with the default certificate paths loaded, an ASN.1 time
 * turned into epoch seconds via timegm, and one message built from the error queue, which it
 * drains.
 */
#include "platform/crypto/openssl_util.h"

#include <openssl/asn1.h>
#include <openssl/err.h>

namespace platform {

Owned<X509_STORE, X509_STORE_free> NewTrustStore() {
  Owned<X509_STORE, X509_STORE_free> store(X509_STORE_new());
  if (!store || X509_STORE_set_default_paths(store.get()) != 1)
    return nullptr;
  return store;
}

bool Asn1TimeToTime(const ASN1_TIME* time, time_t* out) {
  tm broken{};
  if (!time || ASN1_TIME_to_tm(time, &broken) != 1)
    return false;
  *out = timegm(&broken);
  return *out != static_cast<time_t>(-1);
}

std::string TakeOpenSslError() {
  const char* data = nullptr;
  int flags = 0;
  unsigned long code = 0, last = 0;
  std::string detail;
  while ((code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) !=
         0) {
    last = code;
    // Each pass overwrites the detail, so only the newest error's text string survives; an entry
    // without one clears it.
    detail = (data && (flags & ERR_TXT_STRING)) ? data : "";
  }
  const char* reason = last ? ERR_reason_error_string(last) : nullptr;
  std::string text = reason ? reason : "unknown error";
  if (!detail.empty())
    text += " (" + detail + ")";
  return text;
}

}  // namespace platform
