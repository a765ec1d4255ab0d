#ifndef UPDATECHECKER_PROTOCOL_XML_UTIL_H_
#define UPDATECHECKER_PROTOCOL_XML_UTIL_H_

#include <memory>
#include <string>
#include <string_view>

#include "updatechecker/protocol/xml_library.h"

namespace talvo {

// Owners of libxml2's handles; a handle exists only once the library is
// loaded.
struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { Xml()->free_doc(doc); }
};
struct XmlXPathContextDeleter {
  void operator()(xmlXPathContext* context) const {
    Xml()->xpath_free_context(context);
  }
};
struct XmlXPathObjectDeleter {
  void operator()(xmlXPathObject* object) const {
    Xml()->xpath_free_object(object);
  }
};
struct XmlTextWriterDeleter {
  void operator()(xmlTextWriter* writer) const {
    Xml()->free_text_writer(writer);
  }
};
struct XmlCharDeleter {
  void operator()(xmlChar* text) const { (*Xml()->free)(text); }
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
