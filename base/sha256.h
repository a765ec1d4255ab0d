#ifndef BASE_SHA256_H_
#define BASE_SHA256_H_

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace base {

// SHA-256 over data given in pieces, which can take two digests side by
// side: a package is checked by two digests over nearly the same bytes, and
// on a processor with SHA instructions two streams hashed together cost
// little more than one. Without those instructions OpenSSL's digest does
// the work.
class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();
  ~Sha256();
  Sha256(const Sha256& other);
  Sha256& operator=(const Sha256&) = delete;

  // False once the digest has failed (OpenSSL's may) or was finished.
  bool Update(const void* data, size_t size);
  // Updates |first| with |first_data| and |second| with |second_data|,
  // hashing the two together as far as both have whole blocks.
  static bool UpdateBoth(Sha256& first,
                         const uint8_t* first_data,
                         size_t first_size,
                         Sha256& second,
                         const uint8_t* second_data,
                         size_t second_size);
  // The digest of everything given; none on failure. The digest is spent
  // afterwards; a copy taken before can go on.
  std::optional<Digest> Finish();

  // Whether new digests use the processor's SHA instructions where it has
  // them, so that tests cover OpenSSL's path as well.
  static void UseShaInstructionsForTesting(bool use);

 private:
  struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  };

  bool UsesShaInstructions() const { return !context_; }
  // Adds the front of |data| to the partial block; hashes it once whole.
  void FillPending(const uint8_t*& data, size_t& size);
  void KeepRest(const uint8_t* data, size_t size);

  // With SHA instructions: the working state, the bytes of an unfinished
  // block and the count of all bytes.
  uint32_t state_[8] = {};
  uint8_t pending_[64] = {};
  size_t pending_size_ = 0;
  uint64_t length_ = 0;
  // Without them.
  std::unique_ptr<EVP_MD_CTX, ContextDeleter> context_;
  bool ok_ = true;
};

}  // namespace base

#endif  // BASE_SHA256_H_
