#ifndef PLATFORM_CRYPTO_AUTHENTICODE_TIMESTAMP_H_
#define PLATFORM_CRYPTO_AUTHENTICODE_TIMESTAMP_H_

#include <openssl/pkcs7.h>

#include <ctime>
#include <string>

namespace platform {

// What a signature's timestamp says: when an authority the user trusts saw
// the signature, so that its certificate is judged at that time.
struct Timestamp {
  enum class State {
    kNone,     // The signature carries none.
    kCounts,   // |time| may stand for the signing.
    kRefused,  // It carries one that does not count; |refusal| says why.
  };
  State state = State::kNone;
  time_t time = 0;
  std::string refusal;
};

// Reads and judges the timestamp among |signer|'s unsigned attributes: an
// RFC 3161 token or the older PKCS #9 countersignature. It counts when its
// own signature verifies, its authority chains to the trusted roots at the
// stamp's time and may stamp time (timeStamping usage), and what it stamps
// is the hash of this very signature's encrypted digest. Nothing is fetched.
Timestamp ReadTimestamp(PKCS7* p7, PKCS7_SIGNER_INFO* signer);

}  // namespace platform

#endif  // PLATFORM_CRYPTO_AUTHENTICODE_TIMESTAMP_H_
