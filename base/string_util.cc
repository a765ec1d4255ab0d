/*
 * Cleans text for display, logs and XML, all through one UTF-8 walker that hands each well-formed
 * sequence, or each stray byte, to a callback. ASCII helpers for case, whitespace, trimming and
 * splitting sit alongside. The three cleaners differ only in what they keep, replace or escape
 * among the code points the walker reports.
 */
#include "base/string_util.h"

#include <openssl/crypto.h>

#include <cstdint>

namespace base {
namespace {

// Calls |visit(code_point, bytes)| for each well-formed UTF-8 sequence of
// |text|, and |visit(-1, byte)| for each byte that starts none.
template <typename Visit>
void ForEachCodePoint(std::string_view text, Visit visit) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // The lead byte sets the length; continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up give
    // 0 and are reported alone.
    int length = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xe  ? 3
                 : (lead >> 3) == 0x1e ? 4
                                       : 0;
    int32_t code = length == 1   ? lead
                   : length == 2 ? (lead & 0x1f)
                   : length == 3 ? (lead & 0x0f)
                                 : (lead & 0x07);
    // A sequence cut off by the end of the text fails here, before any byte past the end is read.
    bool valid = length > 0 && i + static_cast<size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      unsigned char next =
          static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
      if ((next & 0xc0) != 0x80)
        valid = false;
      code = (code << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    static const int32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    // For example C0 80 decodes to 0, which is below kLeast[2] = 0x80, so it is rejected as
    // overlong.
    if (valid && (code < kLeast[length] || code > 0x10ffff ||
                  (code >= 0xd800 && code <= 0xdfff)))
      valid = false;
    // Only one byte is consumed, so the bytes after a bad lead are examined again as leads of
    // their own.
    if (!valid) {
      visit(-1, text.substr(i, 1));
      ++i;
      continue;
    }
    visit(code, text.substr(i, static_cast<size_t>(length)));
    i += static_cast<size_t>(length);
  }
}

bool IsBidiControl(int32_t code) {
  return code == 0x061c || code == 0x200e || code == 0x200f ||
         (code >= 0x202a && code <= 0x202e) ||
         (code >= 0x2066 && code <= 0x2069);
}

// Controls (C0, DEL, C1) and bidirectional controls: text that changes how
// the rest is shown rather than being shown itself.
bool IsUnsafeToShow(int32_t code) {
  return code < 0x20 || code == 0x7f || (code >= 0x80 && code <= 0x9f) ||
         IsBidiControl(code);
}

}  // namespace

std::string RemoveUnsafeDisplayCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&out](int32_t code, std::string_view bytes) {
    // Tab, line feed and carriage return are tested before IsUnsafeToShow, which would drop them;
    // a stray byte arrives as -1, counts as unsafe and is dropped.
    if (code == '\t' || code == '\n' || code == '\r') {
      out += ' ';
    } else if (!IsUnsafeToShow(code)) {
      out.append(bytes);
    }
  });
  return out;
}

std::string EscapeUnsafeLogCharacters(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  ForEachCodePoint(text, [&out](int32_t code, std::string_view bytes) {
    bool unsafe =
        code < 0 || IsUnsafeToShow(code) || code == 0x2028 || code == 0x2029;
    if (!unsafe) {
      out.append(bytes);
      return;
    }
    // Every byte of the sequence is escaped, so U+202E shows as \xe2\x80\xae and a stray byte as
    // its one \xNN.
    for (unsigned char c : bytes) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  });
  return out;
}

std::string KeepXmlCharacters(std::string_view text, size_t* dropped) {
  std::string out;
  out.reserve(text.size());
  size_t count = 0;
  ForEachCodePoint(text, [&out, &count](int32_t code, std::string_view bytes) {
    // Stray bytes come as -1 and fail every test; the walker never reports surrogates or anything
    // past U+10FFFF, so code >= 0x10000 is bounded.
    bool allowed = code == '\t' || code == '\n' || code == '\r' ||
                   (code >= 0x20 && code <= 0xd7ff) ||
                   (code >= 0xe000 && code <= 0xfffd) || code >= 0x10000;
    if (allowed)
      out.append(bytes);
    else
      ++count;
  });
  if (dropped)
    *dropped = count;
  return out;
}

bool IsStringASCII(std::string_view text) {
  for (unsigned char c : text) {
    if (c > 0x7f)
      return false;
  }
  return true;
}

bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

std::string ToLowerASCII(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool StartsWithCaseInsensitiveASCII(std::string_view text,
                                    std::string_view prefix) {
  return text.size() >= prefix.size() &&
         ToLowerASCII(text.substr(0, prefix.size())) == ToLowerASCII(prefix);
}

std::string TrimWhitespaceASCII(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size() && IsAsciiWhitespace(text[begin]))
    ++begin;
  return TrimTrailingWhitespaceASCII(text.substr(begin));
}

std::string TrimTrailingWhitespaceASCII(std::string_view text) {
  size_t end = text.size();
  while (end > 0 && IsAsciiWhitespace(text[end - 1]))
    --end;
  return std::string(text.substr(0, end));
}

void WipeString(std::string* secret) {
  // OPENSSL_cleanse writes in a way the compiler does not remove as a dead store, even though the
  // string is cleared right after.
  if (!secret->empty())
    OPENSSL_cleanse(secret->data(), secret->size());
  secret->clear();
}

std::string_view TrimString(std::string_view text, std::string_view chars) {
  size_t begin = text.find_first_not_of(chars);
  // Text made only of |chars|, or empty text, gives an empty view.
  if (begin == std::string_view::npos)
    return std::string_view();
  size_t end = text.find_last_not_of(chars);
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string_view> SplitStringPieces(std::string_view text,
                                                std::string_view separators) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  // Each separator ends one piece, so "a,,b" gives "a", "", "b"; a trailing separator adds an
  // empty last piece, and empty text gives one empty piece.
  while (true) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace base
