#ifndef UPDATECHECKER_PROTOCOL_XML_UTIL_H_
#define UPDATECHECKER_PROTOCOL_XML_UTIL_H_

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <string_view>

namespace talvo {

// Owners of libxml2's handles.
struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlXPathContextDeleter {
  void operator()(xmlXPathContext* context) const {
    xmlXPathFreeContext(context);
  }
};
struct XmlXPathObjectDeleter {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct XmlTextWriterDeleter {
  void operator()(xmlTextWriter* writer) const { xmlFreeTextWriter(writer); }
};
struct XmlCharDeleter {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

using ScopedXmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;
using ScopedXPathContext =
    std::unique_ptr<xmlXPathContext, XmlXPathContextDeleter>;
using ScopedXPathObject =
    std::unique_ptr<xmlXPathObject, XmlXPathObjectDeleter>;
using ScopedTextWriter = std::unique_ptr<xmlTextWriter, XmlTextWriterDeleter>;
using ScopedXmlChar = std::unique_ptr<xmlChar, XmlCharDeleter>;

inline const xmlChar* ToXmlChar(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}
inline std::string FromXmlChar(const xmlChar* text) {
  return text ? std::string(reinterpret_cast<const char*>(text))
              : std::string();
}

// No text of a real answer comes near this; anything longer is hostile.
constexpr size_t kMaxXmlTextSize = 16 * 1024;

// The node's whole text content, and the value of the attribute |attr|, as
// they may be shown or logged: entity references are never expanded,
// unsafe characters are removed, and a text longer than kMaxXmlTextSize is
// ignored (empty) with a log line.
std::string NodeContent(const xmlNode* node);
std::string AttributeValue(const xmlAttr* attr);

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_XML_UTIL_H_
