/*
 * Checks MachineId against a table-backed reader: each case sets up hardware values, a volume or a
 * GUID and expects the exact digest text with its mask or fallback suffix, then checks that a
 * second Get returns the same text without reading again. A second test walks IsMeaningful through
 * degenerate and meaningful values.
 */
#include "updatechecker/metrics/machine_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "base/hex_digest.h"

namespace talvo {
namespace {

using platform::HardwareProperty;
using platform::HardwareValue;

HardwareValue Text(const std::string& text) {
  return {false, 0, text};
}
HardwareValue Number(int32_t number) {
  return {true, number, ""};
}

// Hardware as a table; a property missing from it cannot be asked for.
class TableReader : public platform::HardwareReader {
 public:
  std::map<HardwareProperty, std::vector<HardwareValue>> values;
  std::optional<int32_t> volume;
  std::string guid;
  // Counts Read calls so the test can prove that Get does not read the hardware a second time.
  int reads = 0;

  bool Read(HardwareProperty property,
            std::vector<HardwareValue>* out) override {
    ++reads;
    auto it = values.find(property);
    // A property absent from the table reads as a failure, which clears its bit in the mask.
    if (it == values.end())
      return false;
    *out = it->second;
    return true;
  }
  std::optional<int32_t> RootVolumeId() override { return volume; }
  std::string MachineGuid() override { return guid; }
};

std::string Digest(const std::string& text) {
  std::string digest = base::Sha256Hex(text);
  std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
  return digest;
}

std::map<HardwareProperty, std::vector<HardwareValue>> AMachine() {
  return {{HardwareProperty::kProductUuid,
           {Text("4C4C4544-0042-4810-8056-B2C04F4A3732")}},
          {HardwareProperty::kProductVendor, {Text("Dell Inc.")}},
          {HardwareProperty::kProductName, {Text("OptiPlex 7070")}},
          {HardwareProperty::kBoardSerial, {Text("/B2ZJ732/CN1296")}},
          {HardwareProperty::kBoardVendor, {Text("Dell Inc.")}},
          {HardwareProperty::kBoardProduct, {Text("0YNVJG")}},
          {HardwareProperty::kProcessorId, {Text("BFEBFBFF000906ED")}},
          {HardwareProperty::kProcessorFamily, {Number(198)}},
          {HardwareProperty::kProcessorArchitecture, {Number(9)}}};
}
// AMachine's values joined with "/"; the board serial begins with "/" itself, hence "//" before
// it.
const char kMachineText[] =
    "4C4C4544-0042-4810-8056-B2C04F4A3732/Dell Inc./OptiPlex "
    "7070//B2ZJ732/CN1296/Dell Inc./"
    "0YNVJG/BFEBFBFF000906ED/198/9";

TEST(MachineIdTest, IdentifiesTheMachineByItsHardwareOrItsFallbacks) {
  struct Case {
    const char* name;
    std::function<void(TableReader*)> set_up;
    std::string id;
  } cases[] = {
      {"all meaningful", [](TableReader* r) { r->values = AMachine(); },
       Digest(kMachineText) + "/0"},
      {"zero serial, all-F uuid",
       [](TableReader* r) {
         r->values = AMachine();
         r->values[HardwareProperty::kProductUuid] = {
             Text("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF")};
         // The all-F uuid without dashes is one repeated character, and "0" is a single character:
         // bits 0 and 4 are cleared, so the suffix is 1 + 16 = 17.
         r->values[HardwareProperty::kBoardSerial] = {Text("0")};
       },
       Digest("FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF/Dell Inc./OptiPlex "
              "7070/0/Dell Inc./0YNVJG/"
              "BFEBFBFF000906ED/198/9") +
           "/17"},
      {"two processors",
       [](TableReader* r) {
         r->values = AMachine();
         // Both processor ids are appended in order and neither is degenerate, so the mask suffix
         // stays 0.
         r->values[HardwareProperty::kProcessorId] = {Text("BFEBFBFF000906ED"),
                                                      Text("BFEBFBFF000906EA")};
       },
       Digest("4C4C4544-0042-4810-8056-B2C04F4A3732/Dell Inc./OptiPlex "
              "7070//B2ZJ732/CN1296/"
              "Dell Inc./0YNVJG/BFEBFBFF000906ED/BFEBFBFF000906EA/198/9") +
           "/0"},
      {"unreadable descriptions",
       [](TableReader* r) {
         r->values = AMachine();
         // The empty uuid adds no text but still sets the separator, so the digest text begins
         // with "/"; bits 0 and 9 (the removed family) give 1 + 512 = 513.
         r->values[HardwareProperty::kProductUuid] = {Text("")};
         r->values.erase(HardwareProperty::kProcessorFamily);
       },
       Digest("/Dell Inc./OptiPlex 7070//B2ZJ732/CN1296/Dell "
              "Inc./0YNVJG/BFEBFBFF000906ED/9") +
           "/513"},
      {"volume only",
       [](TableReader* r) { r->volume = static_cast<int32_t>(0x80000001u); },
       Digest("-2147483647") + "/F"},
      {"machine id only", [](TableReader* r) { r->guid = "0123abcd"; },
       Digest("0123abcd") + "/LASTRESORT"},
      {"nothing", [](TableReader*) {}, Digest("") + "/LASTRESORT"},
  };
  // With an empty table every Read fails, so the volume, else the GUID, else an empty GUID is
  // hashed; 0x80000001 as int32_t is -2147483647, the text hashed in the volume case.
  for (const Case& c : cases) {
    auto reader = std::make_unique<TableReader>();
    c.set_up(reader.get());
    TableReader* table = reader.get();
    MachineId id(std::move(reader));
    EXPECT_EQ(id.Get(), c.id) << c.name;
    // One machine, one identifier, however often it is asked for.
    int reads = table->reads;
    EXPECT_EQ(id.Get(), c.id) << c.name;
    EXPECT_EQ(table->reads, reads) << c.name;
  }
}

// Dashes are dropped before the repeated-character test, and characters are counted in UTF-32, so
// the two-byte "Ä" is one character.
TEST(MachineIdTest, MeaningfulValues) {
  struct Case {
    HardwareValue value;
    bool meaningful;
  } cases[] = {{Text(""), false},
               {Text("0"), false},
               {Text("----"), false},
               {Text("AAAA-AAAA"), false},
               {Text("AB"), true},
               {Text("0-1"), true},
               // Characters, not bytes.
               {Text("\xc3\x84"), false},
               {Text("\xc3\x84\xc3\x84"), false},
               {Text("\xc3\x84-\xc3\x96"), true},
               {Number(0), true},
               {Number(7), true},
               {Number(-5), true}};
  for (const Case& c : cases) {
    EXPECT_EQ(MachineId::IsMeaningful(c.value), c.meaningful)
        << c.value.text << " " << c.value.integer;
  }
}

}  // namespace
}  // namespace talvo
