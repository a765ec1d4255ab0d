/*
 * Serves localized UI strings out of the platform's string-table resources for one process-wide
 * language id, and chooses that id from a requested tag. SetLanguage normalises the tag, checks it
 * against the supported-language text resource, falls back through the user's preferred UI
 * languages and then "en", and stores the id from kLcids in an atomic. Each GetString call reads
 * that atomic to pick the resource language. Substitute expands "$n" placeholders after lookup.
 * GetInstance creates the single handler lazily and registers its deletion with the at-exit
 * manager.
 */
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

#include <cstring>
#include <string_view>

#include "base/at_exit.h"
#include "base/logging.h"
#include "base/string_util.h"
#include "base/utf_string_conversions.h"
#include "platform/os/locale.h"
#include "platform/os/resources.h"

namespace talvo {
namespace {

// Resource id of the newline-separated list of supported tags, which SupportedLanguages reads with
// language 0.
constexpr int kSupportedLanguagesResource = 134;
// Only ever logged when a string block is missing; the logged value is always this constant, not
// the id that was asked for.
constexpr int kErrorResourceNotFound = 1814;

// The published handler; null until the first GetInstance, and null again after the at-exit
// callback has deleted it.
std::atomic<RcL10nHandler*> g_handler{nullptr};

struct LcidEntry {
  const char* tag;
  uint16_t lcid;
};
// Tag to language-id pairs in no particular order, so lookup scans linearly and the first
// case-insensitive match wins; several tags share an id, and "neutral" maps to 0, the same value
// LookupLcid returns for an unknown tag.
constexpr LcidEntry kLcids[] = {
    {"el", 1032},    {"gu", 1095},    {"en", 1033},     {"userdefault", 1024},
    {"fr-ca", 3084}, {"vi", 1066},    {"ca", 1027},     {"fake-bidi", 1037},
    {"am", 1118},    {"it", 1040},    {"iw", 1037},     {"kn", 1099},
    {"zh-hk", 3076}, {"ar", 1025},    {"ml", 1100},     {"zu", 1077},
    {"cs", 1029},    {"et", 1061},    {"gl", 1110},     {"id", 1057},
    {"es", 3082},    {"en-gb", 2057}, {"ru", 1049},     {"eu", 1069},
    {"nl", 1043},    {"nn", 2068},    {"no", 1044},     {"nb", 1044},
    {"af", 1078},    {"tr", 1055},    {"tl", 1024},     {"lv", 1062},
    {"lt", 1063},    {"pa", 1094},    {"sw", 1089},     {"th", 1054},
    {"te", 1098},    {"ro", 1048},    {"is", 1039},     {"fil", 1124},
    {"ta", 1097},    {"fr", 1036},    {"bg", 1026},     {"ms", 1086},
    {"sl", 1060},    {"hr", 1050},    {"bn", 1093},     {"de", 1031},
    {"hu", 1038},    {"fa", 1065},    {"neutral", 0},   {"hi", 1081},
    {"pt-br", 1046}, {"sa", 1103},    {"fi", 1035},     {"da", 1030},
    {"ja", 1041},    {"he", 1037},    {"es-419", 2058}, {"ne", 1121},
    {"pt-pt", 2070}, {"zh-tw", 1028}, {"ko", 1042},     {"sv", 1053},
    {"ur", 1056},    {"sk", 1051},    {"zh-cn", 2052},  {"si", 1115},
    {"pl", 1045},    {"uk", 1058},    {"sr", 2074},     {"ti", 2163},
    {"mr", 1102},    {"or", 1096},
};

// Compares a UTF-16 tag with an ASCII tag, folding only A-Z; a differing length rejects at once,
// and each unit is compared with the byte read as unsigned.
bool EqualsIgnoringCase(const std::u16string& a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i];
    char y = b[i];
    if (x >= u'A' && x <= u'Z')
      x = static_cast<char16_t>(x - u'A' + u'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != static_cast<unsigned char>(y))
      return false;
  }
  return true;
}

// Lowercases only A-Z and leaves every other unit as it is, which is enough for the ASCII tags
// this file compares.
std::u16string ToLower(const std::u16string& text) {
  std::u16string lower = text;
  for (char16_t& c : lower)
    if (c >= u'A' && c <= u'Z')
      c = static_cast<char16_t>(c - u'A' + u'a');
  return lower;
}

}  // namespace

// Lock-free lazy creation: each racing thread may build a handler, but compare_exchange_strong
// lets only one of them publish it.
RcL10nHandler* RcL10nHandler::GetInstance() {
  RcL10nHandler* current = g_handler.load(std::memory_order_acquire);
  if (current)
    return current;
  auto* created = new RcL10nHandler();
  RcL10nHandler* expected = nullptr;
  // On failure compare_exchange_strong writes the already published pointer into |expected|, and
  // that is what the losing thread returns after deleting its own handler.
  if (g_handler.compare_exchange_strong(expected, created,
                                        std::memory_order_acq_rel)) {
    // Only the winner registers cleanup, so the handler is deleted once; the exchange also resets
    // g_handler, so a later GetInstance builds a fresh handler.
    base::AtExitManager::RegisterCallback(
        [] { delete g_handler.exchange(nullptr, std::memory_order_acq_rel); });
    return created;
  }
  // Another thread published its handler first.
  delete created;
  return expected;
}

std::u16string RcL10nHandler::GetString(int id) const {
  uint16_t language = this->language();
  // String tables come in blocks of 16: id 37005 lives in block 37005 / 16 + 1 = 2313 at position
  // 37005 % 16 = 13, looked up in the current language.
  std::optional<std::string_view> block = platform::FindResource(
      platform::ResourceType::kStringTable, id / 16 + 1, language);
  if (!block) {
    LOG(ERROR) << "Failed to find string: " << kErrorResourceNotFound;
    return std::u16string();
  }
  // Each entry: a 16-bit length, then that many UTF-16 units.
  size_t offset = 0;
  // Reads a little-endian 16-bit length at |at|, refusing when the two bytes would run past the
  // block.
  auto length_at = [&block](size_t at, uint16_t* length) {
    if (at + 2 > block->size())
      return false;
    *length = static_cast<uint16_t>(
        static_cast<unsigned char>((*block)[at]) |
        (static_cast<unsigned char>((*block)[at + 1]) << 8));
    return true;
  };
  uint16_t length = 0;
  // Steps over the entries before the wanted one; an entry of length n takes 2 + 2n bytes, and an
  // offset pushed past the end is caught by the next length_at.
  for (int skip = id % 16; skip > 0; --skip) {
    if (!length_at(offset, &length))
      return std::u16string();
    offset += 2 + 2 * static_cast<size_t>(length);
  }
  // The wanted entry's text must lie wholly inside the block; a zero-length entry yields an empty
  // string, just as a missing one does.
  if (!length_at(offset, &length) ||
      offset + 2 + 2 * size_t{length} > block->size())
    return std::u16string();
  std::u16string text(length, u'\0');
  std::memcpy(text.data(), block->data() + offset + 2, 2 * size_t{length});
  return text;
}

std::u16string RcL10nHandler::GetString(
    int id,
    const std::vector<std::u16string>& substitutions) const {
  return Substitute(GetString(id), substitutions);
}

std::string RcL10nHandler::GetUtf8String(int id) const {
  return base::UTF16ToUTF8(GetString(id));
}

std::string RcL10nHandler::GetUtf8String(
    int id,
    const std::vector<std::u16string>& substitutions) const {
  return base::UTF16ToUTF8(GetString(id, substitutions));
}

// "$1".."$9" take a substitution (nothing when there are fewer); a run of
// "$" followed by more "$" gives one "$" for each further one; "$" before
// any other character drops both; a "$" at the end is dropped.
std::u16string RcL10nHandler::Substitute(
    const std::u16string& text,
    const std::vector<std::u16string>& substitutions) {
  // With no substitutions the text comes back untouched, so its "$" sequences are not processed
  // either.
  if (substitutions.empty())
    return text;
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'$') {
      out.push_back(text[i]);
      continue;
    }
    // A lone trailing "$" is dropped.
    if (i + 1 >= text.size())
      break;
    char16_t next = text[i + 1];
    if (next >= u'1' && next <= u'9') {
      // '1' maps to index 0; a digit beyond the vector adds nothing but is still consumed together
      // with its "$". "$0" is not a placeholder and falls to the last branch.
      size_t index = static_cast<size_t>(next - u'1');
      if (index < substitutions.size())
        out += substitutions[index];
      ++i;
    } else if (next == u'$') {
      // The loop leaves |i| on the last "$" of the run, so "$$$2" emits two "$" and the outer loop
      // then copies "2", giving "$$2".
      while (i + 1 < text.size() && text[i + 1] == u'$') {
        out.push_back(u'$');
        ++i;
      }
    } else {
      // Skips the character after "$", so "$x" vanishes.
      ++i;
    }
  }
  return out;
}

std::vector<std::string> RcL10nHandler::SupportedLanguages() {
  std::vector<std::string> tags;
  // Read anew on each call; a missing resource gives an empty list, which makes every tag
  // unsupported.
  std::optional<std::string_view> list = platform::FindResource(
      platform::ResourceType::kText, kSupportedLanguagesResource, 0);
  if (!list)
    return tags;
  for (std::string_view line : base::SplitStringPieces(*list, "\n")) {
    // Trimming also strips a trailing carriage return, and blank lines are skipped.
    std::string tag = base::TrimWhitespaceASCII(line);
    if (!tag.empty())
      tags.push_back(tag);
  }
  return tags;
}

bool RcL10nHandler::IsSupported(const std::u16string& tag) {
  for (char16_t c : tag)
    if (c > 0x7f)
      return false;
  for (const std::string& supported : SupportedLanguages())
    if (EqualsIgnoringCase(tag, supported))
      return true;
  return false;
}

void RcL10nHandler::SetLanguage(std::u16string* tag) {
  // Aliases are matched case-insensitively but replaced by fixed tags; any other tag keeps its
  // caller's case, which LookupLcid ignores.
  std::u16string lower = ToLower(*tag);
  if (lower == u"no")
    *tag = u"nb";
  else if (lower == u"pt")
    *tag = u"pt-PT";
  else if (lower == u"tl")
    *tag = u"fil";

  bool chosen = IsSupported(*tag);
  if (!chosen) {
    // Each candidate is tried as given, then reduced to its language with a region-derived suffix:
    // "es-MX" becomes "es-419", "zh-HK" becomes "zh-TW", other zh regions become "zh-CN", and
    // "en-AU" becomes "en-GB".
    for (const std::string& candidate : platform::GetPreferredUILanguages()) {
      *tag = base::UTF8ToUTF16(candidate);
      if ((chosen = IsSupported(*tag)))
        break;
      size_t dash = tag->find(u'-');
      // Without a region, or with nothing before the dash, there is nothing to reduce.
      if (dash == std::u16string::npos || dash == 0)
        continue;
      std::u16string language = ToLower(tag->substr(0, dash));
      std::u16string region = ToLower(tag->substr(dash + 1));
      *tag = tag->substr(0, dash);
      if (language == u"es" && region != u"es") {
        *tag += u"-419";
      } else if (language == u"zh") {
        *tag += (region == u"hk" || region == u"mo") ? u"-TW" : u"-CN";
      } else if (language == u"en") {
        *tag += (region == u"au" || region == u"ca" || region == u"nz" ||
                 region == u"za")
                    ? u"-GB"
                    : u"-US";
      } else if (language == u"no") {
        *tag = u"nb";
      } else if (language == u"fil") {
        *tag = u"tl";
      }
      if ((chosen = IsSupported(*tag)))
        break;
    }
  }
  // When no candidate is supported, the tag becomes "en" without checking the list.
  if (!chosen)
    *tag = u"en";
  // A supported tag absent from kLcids stores 0.
  language_.store(LookupLcid(*tag), std::memory_order_relaxed);
}

std::string RcL10nHandler::PickWindowLanguage() {
  std::string name;
  if (!platform::GetUserDefaultLocaleName(&name))
    return "en";
  // The locale's language, when a supported tag is of that language.
  std::string language = name.substr(0, name.find('-'));
  for (const std::string& tag : SupportedLanguages())
    if (tag.substr(0, tag.find('-')) == language)
      return language;
  return "en";
}

uint16_t RcL10nHandler::LookupLcid(const std::u16string& tag) {
  VLOG(1) << "Looking up LCID for " << base::UTF16ToUTF8(tag);
  if (tag.empty())
    return 0;
  for (const LcidEntry& entry : kLcids)
    if (EqualsIgnoringCase(tag, entry.tag))
      return entry.lcid;
  return 0;
}

}  // namespace talvo
