#ifndef PLATFORM_CRYPTO_OPENSSL_UTIL_H_
#define PLATFORM_CRYPTO_OPENSSL_UTIL_H_

#include <openssl/x509.h>

#include <ctime>
#include <memory>
#include <string>

namespace platform {

template <typename T, void (*Free)(T*)>
struct OpenSslDeleter {
  void operator()(T* p) const { Free(p); }
};
// An OpenSSL object with the function that frees it.
template <typename T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, OpenSslDeleter<T, Free>>;

// The roots a signature may chain to: the system's, or the bundle that
// SSL_CERT_FILE names. Null when none can be had.
Owned<X509_STORE, X509_STORE_free> NewTrustStore();

// |time| (UTCTime or GeneralizedTime) as seconds since the epoch.
bool Asn1TimeToTime(const ASN1_TIME* time, time_t* out);

// The reason of the newest OpenSSL error, with its detail when there is one;
// the error queue is emptied.
std::string TakeOpenSslError();

}  // namespace platform

#endif  // PLATFORM_CRYPTO_OPENSSL_UTIL_H_
