#include "updatechecker/protocol/xml_util.h"

namespace talvo {
std::string NodeContent(const xmlNode* node) {
  ScopedXmlChar content(xmlNodeGetContent(node));
  return FromXmlChar(content.get());
}

std::string AttributeValue(const xmlAttr* attr) {
  ScopedXmlChar value(xmlNodeListGetString(attr->doc, attr->children, 1));
  return FromXmlChar(value.get());
}

}  // namespace talvo
