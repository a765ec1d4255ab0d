/*
 * Computes a PE file's SHA-256 Authenticode hash as its bytes stream in. Update buffers up to 64
 * KiB of head, then StartHashing reads the layout from it with the size unknown and replays the
 * head through Follow. Follow hashes the parts of each chunk inside the hashed ranges and keeps
 * bytes from the certificate table onwards. Finish rereads the layout with the final size and
 * gives an image only if it matches and the whole table arrived. After any failure, bytes feed
 * only the optional whole-file digest.
 */
#include "platform/crypto/authenticode_image_digest.h"

#include <algorithm>
#include <string>

namespace platform {
namespace {

// Linkers put the PE headers within the first few hundred bytes.
constexpr size_t kHeadSize = 64 * 1024;

}  // namespace

AuthenticodeImageDigest::AuthenticodeImageDigest() = default;

AuthenticodeImageDigest::~AuthenticodeImageDigest() = default;

void AuthenticodeImageDigest::Update(const uint8_t* data,
                                     size_t size,
                                     base::Sha256* whole_file) {
  if (!failed_ && !hashing_) {
    // For example, with 60 KiB buffered and a 10 KiB chunk, 4 KiB fill the head and the other 6
    // KiB go to Follow after StartHashing.
    size_t take = std::min(size, kHeadSize - head_.size());
    head_.insert(head_.end(), data, data + take);
    if (whole_file)
      whole_file->Update(data, take);
    data += take;
    size -= take;
    if (head_.size() < kHeadSize)
      return;
    StartHashing();
  }
  if (!failed_)
    Follow(data, size, whole_file);
  else if (whole_file)
    whole_file->Update(data, size);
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
  // sha_ is finished below, so marking the object failed keeps any later Update from feeding it
  // and any later Finish from returning an image.
  failed_ = true;  // Spent.
  SignedImage image;
  image.layout = layout_;
  image.size = offset_;
  std::optional<base::Sha256::Digest> digest = sha_.Finish();
  if (!digest)
    return std::nullopt;
  image.sha256_image_digest.assign(digest->begin(), digest->end());
  image.table = std::move(table_);
  return image;
}

bool AuthenticodeImageDigest::ReadLayout(uint64_t file_size,
                                         PeLayout* layout) const {
  std::string error;
  return ReadPeLayout(PeMemoryReader(head_), file_size, layout, &error);
}

bool AuthenticodeImageDigest::StartHashing() {
  if (!ReadLayout(kPeSizeNotKnown, &layout_)) {
    failed_ = true;
    return false;
  }
  hashing_ = true;
  // No whole-file digest here: Update already fed it these head bytes.
  Follow(head_.data(), head_.size(), nullptr);
  return !failed_;
}

void AuthenticodeImageDigest::Follow(const uint8_t* data,
                                     size_t size,
                                     base::Sha256* whole_file) {
  const uint64_t begin = offset_, end = offset_ + size;
  offset_ = end;
  PeHashedRange ranges[kPeHashedRanges];
  GetPeHashedRanges(layout_, ranges);
  struct Piece {
    const uint8_t* data;
    size_t size;
  } pieces[kPeHashedRanges];
  size_t count = 0;
  for (const PeHashedRange& range : ranges) {
    uint64_t from = std::max(begin, range.begin);
    uint64_t to = std::min(end, range.end);
    if (from < to)
      pieces[count++] = {data + (from - begin), static_cast<size_t>(to - from)};
  }
  // Past the headers a piece of the file is one hashed range, and the whole
  // file's digest can run beside this one. A failed digest shows at Finish().
  if (whole_file && count == 1) {
    base::Sha256::UpdateBoth(*whole_file, data, size, sha_, pieces[0].data,
                             pieces[0].size);
  } else {
    if (whole_file)
      whole_file->Update(data, size);
    for (size_t i = 0; i < count; ++i)
      sha_.Update(pieces[i].data, pieces[i].size);
  }
  if (end <= layout_.table_offset)
    return;
  // Bytes past the table's end would make the file one no check accepts.
  if (end - layout_.table_offset > layout_.table_size) {
    failed_ = true;
    return;
  }
  uint64_t from = std::max(begin, layout_.table_offset);
  // Copies from the later of the chunk's start and the table's start to the chunk's end; the check
  // above keeps the total within table_size.
  table_.insert(table_.end(), data + (from - begin), data + size);
}

}  // namespace platform
