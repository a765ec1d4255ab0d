/*
 * String helpers for libxml2 text: trimming ASCII whitespace, and copying node or attribute text
 * into std::string while ScopedXmlChar owns the libxml buffer.
 */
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
  // " a b\n" gives "a b", and all-whitespace input gives "".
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

}  // namespace talvo
