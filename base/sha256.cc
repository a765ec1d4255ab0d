/*
 * Computes SHA-256 either through OpenSSL's EVP digest or with the block functions over the state_
 * words. On the block path, input first completes the pending partial block. Whole blocks are then
 * hashed straight from the caller's buffer, and a leftover under 64 bytes waits for the next call.
 * Finish pads and appends the bit length. UpdateBoth feeds two digests at once so their blocks are
 * hashed in pairs.
 */
#include "base/sha256.h"

#include <algorithm>
#include <cstring>

#include "base/sha256_blocks.h"

namespace base {
namespace {

constexpr size_t kBlockSize = 64;
constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372,
                                       0xa54ff53a, 0x510e527f, 0x9b05688c,
                                       0x1f83d9ab, 0x5be0cd19};

bool& ShaInstructionsAllowed() {
  static bool allowed = true;
  return allowed;
}

// The hardware check runs once; the testing flag is read each time a digest is constructed.
bool NewDigestsUseShaInstructions() {
  static const bool present = HasSha256Instructions();
  return present && ShaInstructionsAllowed();
}

}  // namespace

Sha256::Sha256() {
  memcpy(state_, kInitialState, sizeof(state_));
  if (NewDigestsUseShaInstructions())
    return;
  context_.reset(EVP_MD_CTX_new());
  ok_ =
      context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() = default;

Sha256::Sha256(const Sha256& other)
    : pending_size_(other.pending_size_),
      length_(other.length_),
      ok_(other.ok_) {
  memcpy(state_, other.state_, sizeof(state_));
  memcpy(pending_, other.pending_, sizeof(pending_));
  if (other.context_) {
    context_.reset(EVP_MD_CTX_new());
    // If the context copy fails, the copy reports failure from then on.
    ok_ = ok_ && context_ &&
          EVP_MD_CTX_copy_ex(context_.get(), other.context_.get()) == 1;
  }
}

bool Sha256::Update(const void* data, size_t size) {
  if (!ok_)
    return false;
  if (!UsesShaInstructions()) {
    ok_ = EVP_DigestUpdate(context_.get(), data, size) == 1;
    return ok_;
  }
  auto bytes = static_cast<const uint8_t*>(data);
  // With 10 bytes pending and an Update of 200, FillPending takes 54 and hashes the full block,
  // leaving 146. Two blocks (128 bytes) are hashed here and KeepRest keeps 18; length_ becomes
  // 210.
  FillPending(bytes, size);
  Sha256Blocks(state_, bytes, size / kBlockSize);
  KeepRest(bytes, size);
  return true;
}

bool Sha256::UpdateBoth(Sha256& first,
                        const uint8_t* first_data,
                        size_t first_size,
                        Sha256& second,
                        const uint8_t* second_data,
                        size_t second_size) {
  if (!first.ok_ || !second.ok_ || !first.UsesShaInstructions() ||
      !second.UsesShaInstructions()) {
    // Both are updated even when the first fails, and the result is true only if both succeed.
    bool first_ok = first.Update(first_data, first_size);
    return second.Update(second_data, second_size) && first_ok;
  }
  first.FillPending(first_data, first_size);
  second.FillPending(second_data, second_size);
  // With empty pending buffers, 300 and 130 bytes give 2 pairs. The first then hashes 2 more
  // blocks and keeps 44 bytes, and the second keeps 2.
  size_t pairs = std::min(first_size, second_size) / kBlockSize;
  Sha256BlockPairs(first.state_, first_data, second.state_, second_data, pairs);
  first_data += pairs * kBlockSize;
  first_size -= pairs * kBlockSize;
  second_data += pairs * kBlockSize;
  second_size -= pairs * kBlockSize;
  // What one has beyond the other's blocks.
  Sha256Blocks(first.state_, first_data, first_size / kBlockSize);
  first.KeepRest(first_data, first_size);
  Sha256Blocks(second.state_, second_data, second_size / kBlockSize);
  second.KeepRest(second_data, second_size);
  return true;
}

std::optional<Sha256::Digest> Sha256::Finish() {
  if (!ok_)
    return std::nullopt;
  // A digest finishes once; later Finish or Update calls fail.
  ok_ = false;
  Digest digest;
  if (!UsesShaInstructions()) {
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &size) != 1 ||
        size != digest.size()) {
      return std::nullopt;
    }
    return digest;
  }
  const uint64_t bits = length_ * 8;
  uint8_t tail[2 * kBlockSize] = {};
  memcpy(tail, pending_, pending_size_);
  // 55 pending bytes still fit the marker and the length in one block (55 + 9 = 64); 56 need a
  // second.
  tail[pending_size_] = 0x80;
  // The length takes the last eight bytes, in a second block if need be.
  size_t tail_size =
      pending_size_ + 9 <= kBlockSize ? kBlockSize : 2 * kBlockSize;
  for (int i = 0; i < 8; ++i)
    tail[tail_size - 1 - i] = static_cast<uint8_t>(bits >> (8 * i));
  Sha256Blocks(state_, tail, tail_size / kBlockSize);
  for (size_t i = 0; i < 8; ++i) {
    for (size_t b = 0; b < 4; ++b)
      digest[4 * i + b] = static_cast<uint8_t>(state_[i] >> (24 - 8 * b));
  }
  return digest;
}

void Sha256::UseShaInstructionsForTesting(bool use) {
  ShaInstructionsAllowed() = use;
}

void Sha256::FillPending(const uint8_t*& data, size_t& size) {
  length_ += size;
  // With no partial block there is nothing to complete, so data and size are left for whole
  // blocks.
  if (pending_size_ == 0)
    return;
  size_t take = std::min(size, kBlockSize - pending_size_);
  if (take > 0)
    memcpy(pending_ + pending_size_, data, take);
  pending_size_ += take;
  data += take;
  size -= take;
  // After this, either the pending buffer is empty or all the input went into it, so KeepRest
  // writes from the buffer's start or keeps nothing.
  if (pending_size_ == kBlockSize) {
    Sha256Blocks(state_, pending_, 1);
    pending_size_ = 0;
  }
}

void Sha256::KeepRest(const uint8_t* data, size_t size) {
  size_t rest = size % kBlockSize;
  if (rest > 0)
    memcpy(pending_ + pending_size_, data + (size - rest), rest);
  pending_size_ += rest;
}

}  // namespace base
