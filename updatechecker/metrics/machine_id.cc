/*
 * Derives a stable identifier for the machine: reads each listed hardware property through the
 * reader, joins every value's text with "/", hashes that to upper-case SHA-256 hex and appends the
 * mask of properties that were unreadable or held a meaningless value. When no property can be
 * read at all, it hashes the root volume id instead, or else the machine GUID. Get keeps the
 * result in id_, so the reader is consulted only once per object.
 */
#include "updatechecker/metrics/machine_id.h"

#include <algorithm>

#include "base/hex_digest.h"
#include "base/utf_string_conversions.h"

namespace talvo {
namespace {

using platform::HardwareProperty;

// Bits 3, 7, 11 and 12 have no entry, so they stay set in mask and never show in the reported
// value ~mask & kAllBits.
constexpr unsigned kAllBits = 8191;  // 13 bits.

struct Entry {
  HardwareProperty property;
  int bit;
};
constexpr Entry kEntries[] = {
    {HardwareProperty::kProductUuid, 0},
    {HardwareProperty::kProductVendor, 1},
    {HardwareProperty::kProductName, 2},
    {HardwareProperty::kBoardSerial, 4},
    {HardwareProperty::kBoardVendor, 5},
    {HardwareProperty::kBoardProduct, 6},
    {HardwareProperty::kProcessorId, 8},
    {HardwareProperty::kProcessorFamily, 9},
    {HardwareProperty::kProcessorArchitecture, 10},
};

std::string UpperSha256(const std::string& text) {
  std::string digest = base::Sha256Hex(text);
  std::transform(
      digest.begin(), digest.end(), digest.begin(),
      [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return digest;
}

}  // namespace

MachineId::MachineId(std::unique_ptr<platform::HardwareReader> reader)
    : reader_(std::move(reader)) {}

MachineId::~MachineId() = default;

const std::string& MachineId::ForThisMachine() {
  // Built on the first call and never deleted, so the returned reference stays valid for the rest
  // of the process.
  static MachineId* id = new MachineId(platform::CreateHardwareReader());
  return id->Get();
}

const std::string& MachineId::Get() {
  if (!id_) {
    id_ = FromHardware();
    if (!id_)
      id_ = BaseIdentifier();
  }
  return *id_;
}

bool MachineId::IsMeaningful(const platform::HardwareValue& value) {
  // Characters, not bytes: "Ä" is one character, "ÄÄ" two equal ones.
  std::u32string text = base::UTF8ToUTF32(
      value.is_integer ? std::to_string(value.integer) : value.text);
  if (text.empty())
    return false;
  std::erase(text, U'-');
  bool degenerate =
      text.size() < 2 || std::all_of(text.begin(), text.end(),
                                     [&](char32_t c) { return c == text[0]; });
  // An integer 0 counts as meaningful, while the text "0", a single character, does not.
  return !degenerate || value.is_integer;
}

std::optional<std::string> MachineId::FromHardware() {
  if (!reader_)
    return std::nullopt;
  std::string joined;
  std::string separator;
  unsigned mask = kAllBits;
  bool any_read = false;
  for (const Entry& entry : kEntries) {
    std::vector<platform::HardwareValue> values;
    // A property that cannot be read clears its bit and adds nothing to the text, not even a
    // separator.
    if (!reader_->Read(entry.property, &values)) {
      mask &= ~(1u << entry.bit);
      continue;
    }
    any_read = true;
    for (const platform::HardwareValue& value : values) {
      if (!IsMeaningful(value))
        mask &= ~(1u << entry.bit);
      std::string text =
          value.is_integer ? std::to_string(value.integer) : value.text;
      if (!text.empty())
        joined += separator + text;
      // Set after the first value even when that value was empty, so an empty first value still
      // makes the next one start with "/".
      separator = "/";
    }
  }
  // No description could be asked for: as when the hardware service is
  // missing.
  if (!any_read)
    return std::nullopt;
  return UpperSha256(joined) + "/" + std::to_string(~mask & kAllBits);
}

std::string MachineId::BaseIdentifier() {
  std::string text;
  std::string reason = "F";
  if (std::optional<int32_t> volume =
          reader_ ? reader_->RootVolumeId() : std::nullopt)
    text = std::to_string(*volume);
  if (text.empty()) {
    text = reader_ ? reader_->MachineGuid() : std::string();
    reason = "LASTRESORT";
  }
  return UpperSha256(text) + "/" + reason;
}

}  // namespace talvo
