#include "updatechecker/xml_util.h"

namespace talvo {
namespace {

bool IsAsciiWhitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

}  // namespace

std::string TrimAsciiWhitespace(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsAsciiWhitespace(text[begin])) ++begin;
  while (end > begin && IsAsciiWhitespace(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string NodeContent(const xmlNode* node) {
  ScopedXmlChar content(xmlNodeGetContent(node));
  return FromXmlChar(content.get());
}

std::string AttributeValue(const xmlAttr* attr) {
  ScopedXmlChar value(xmlNodeListGetString(attr->doc, attr->children, 1));
  return FromXmlChar(value.get());
}

bool StringToUint32(std::string_view text, uint32_t* value) {
  constexpr uint64_t kMax = 4294967295u;
  size_t i = 0;
  bool whole = true;
  while (i < text.size() && IsAsciiWhitespace(text[i])) {
    whole = false;
    ++i;
  }
  if (i < text.size() && text[i] == '-') {
    *value = 0;
    return false;
  }
  if (i < text.size() && text[i] == '+') ++i;
  size_t first_digit = i;
  uint64_t number = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + static_cast<uint64_t>(text[i] - '0');
    if (number > kMax) {
      overflow = true;
      number = kMax;
    }
  }
  if (i == first_digit) {
    *value = 0;
    return false;
  }
  *value = static_cast<uint32_t>(number);
  return whole && !overflow && i == text.size();
}

}  // namespace talvo
