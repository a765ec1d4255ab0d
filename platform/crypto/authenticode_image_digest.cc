#include "platform/crypto/authenticode_image_digest.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {
namespace {

// Linkers put the PE headers within the first few hundred bytes.
constexpr size_t kHeadSize = 64 * 1024;

}  // namespace

AuthenticodeImageDigest::AuthenticodeImageDigest()
    : context_(EVP_MD_CTX_new()) {
  failed_ = !context_ ||
            EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1;
}

AuthenticodeImageDigest::~AuthenticodeImageDigest() = default;

void AuthenticodeImageDigest::Update(const uint8_t* data, size_t size) {
  if (failed_)
    return;
  if (!hashing_) {
    size_t take = std::min(size, kHeadSize - head_.size());
    head_.insert(head_.end(), data, data + take);
    data += take;
    size -= take;
    if (head_.size() < kHeadSize)
      return;
    if (!StartHashing())
      return;
  }
  Follow(data, size);
}

std::optional<SignedImage> AuthenticodeImageDigest::Finish() {
  if (!failed_ && !hashing_)
    StartHashing();  // The whole file fitted in the head.
  PeLayout final_layout;
  if (failed_ || !ReadLayout(offset_, &final_layout) ||
      final_layout != layout_ || table_.size() != layout_.table_size) {
    failed_ = true;
    return std::nullopt;
  }
  failed_ = true;  // Spent.
  SignedImage image;
  image.layout = layout_;
  image.size = offset_;
  image.sha256_image_digest.resize(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_.get(), image.sha256_image_digest.data(),
                         &size) != 1) {
    return std::nullopt;
  }
  image.sha256_image_digest.resize(size);
  image.table = std::move(table_);
  return image;
}

bool AuthenticodeImageDigest::ReadLayout(uint64_t file_size,
                                         PeLayout* layout) const {
  std::string error;
  auto read = [this](uint64_t offset, void* out, size_t size) {
    if (offset > head_.size() || size > head_.size() - offset)
      return false;
    memcpy(out, head_.data() + offset, size);
    return true;
  };
  return ReadPeLayout(read, file_size, layout, &error);
}

bool AuthenticodeImageDigest::StartHashing() {
  if (!ReadLayout(kPeSizeNotKnown, &layout_)) {
    failed_ = true;
    return false;
  }
  hashing_ = true;
  Follow(head_.data(), head_.size());
  return !failed_;
}

void AuthenticodeImageDigest::Follow(const uint8_t* data, size_t size) {
  const uint64_t begin = offset_, end = offset_ + size;
  offset_ = end;
  PeHashedRange ranges[kPeHashedRanges];
  GetPeHashedRanges(layout_, ranges);
  for (const PeHashedRange& range : ranges) {
    uint64_t from = std::max(begin, range.begin);
    uint64_t to = std::min(end, range.end);
    if (from < to && EVP_DigestUpdate(context_.get(), data + (from - begin),
                                      to - from) != 1) {
      failed_ = true;
      return;
    }
  }
  if (end <= layout_.table_offset)
    return;
  // Bytes past the table's end would make the file one no check accepts.
  if (end - layout_.table_offset > layout_.table_size) {
    failed_ = true;
    return;
  }
  uint64_t from = std::max(begin, layout_.table_offset);
  table_.insert(table_.end(), data + (from - begin), data + size);
}

}  // namespace platform
