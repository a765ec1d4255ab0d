/*
 * Pulls one piece out of an HTTP header. The header name is found case-insensitively anywhere in
 * the text, and its value starts after the next colon. Then either the first word (the scheme) or
 * the value of a named, comma-separated parameter is written out. Parameter values lose their
 * quotes and surrounding blanks, and a later parameter of the same name overwrites an earlier one.
 */
#include "updatechecker/net/header_parameter.h"

#include <string_view>

#include "base/string_util.h"

namespace talvo {

// |key| is compared with this text by content, so any caller passing the same text gets the scheme
// instead of a parameter.
const char kAuthSchemeKey[] = "auth scheme fake^H^H special key";

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

std::string Unquote(std::string_view value) {
  value = TrimBlanks(value);
  std::string result;
  for (char c : value) {
    // Every quote is dropped, not only the outer ones.
    if (c != '"')
      result.push_back(c);
  }
  return result;
}

}  // namespace

void ExtractHeaderParameter(const std::string& text,
                            const std::string& header,
                            const std::string& key,
                            std::string* output) {
  std::string lower = base::ToLowerASCII(text);
  // ASCII lowering keeps every position, so an index found in |lower| is also valid in |text|.
  size_t name_at = lower.find(base::ToLowerASCII(header));
  if (name_at == std::string::npos)
    return;
  size_t colon = text.find(':', name_at);
  if (colon == std::string::npos)
    return;
  // The line end is searched from the start of |text|. When it lies before the colon, as in a
  // header block, the value runs to the end of the text. With no line end at all, nothing is
  // extracted.
  size_t line_end = text.find_first_of("\r\n");
  if (line_end == std::string::npos)
    return;
  std::string_view value(text);
  value = line_end < colon ? value.substr(colon + 1)
                           : value.substr(colon + 1, line_end - colon - 1);

  size_t scheme_start = 0;
  while (scheme_start < value.size() && IsBlank(value[scheme_start]))
    ++scheme_start;
  if (scheme_start == value.size())
    return;
  size_t scheme_end = scheme_start;
  while (scheme_end < value.size() && !IsBlank(value[scheme_end]))
    ++scheme_end;
  if (key == kAuthSchemeKey) {
    *output =
        std::string(value.substr(scheme_start, scheme_end - scheme_start));
    return;
  }

  // name=value pairs separated by commas; a comma inside quotes is text.
  std::string_view rest = TrimBlanks(value.substr(scheme_end));
  size_t start = 0;
  bool quoted = false;
  // i == rest.size() acts as a closing comma, so the last pair is handled too. For `Realm=a,
  // nonce="x,y", realm=b`, the quoted comma stays inside nonce and the output ends as "b".
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] == '"')
      quoted = !quoted;
    if (i < rest.size() && (rest[i] != ',' || quoted))
      continue;
    std::string_view pair = rest.substr(start, i - start);
    start = i + 1;
    size_t equals = pair.find('=');
    if (equals == std::string_view::npos)
      continue;
    // Only the parameter name is lowered, so |key| must be given in lower case to match.
    if (base::ToLowerASCII(TrimBlanks(pair.substr(0, equals))) == key)
      *output = Unquote(pair.substr(equals + 1));
  }
}

}  // namespace talvo
