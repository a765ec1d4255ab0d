/*
 * Extracts the text of nodes and attributes from a parsed libxml2 tree. It walks text and CDATA
 * descendants recursively and checks a byte bound before each append. AppendNode and
 * AppendSiblings call each other, one per node and one per run of siblings. Finish turns a walk
 * that went over the bound into an empty string with a log line, and otherwise strips characters
 * unsafe for display.
 */
#include "updatechecker/protocol/xml_util.h"

#include "base/logging.h"
#include "base/string_util.h"

namespace talvo {
namespace {

bool AppendSiblings(const xmlNode* first, std::string* out);

// Appends the text of |node| and below to |out|; entity references are
// never expanded (the parser keeps them as nodes). False once |out| would
// pass kMaxXmlTextSize.
bool AppendNode(const xmlNode* node, std::string* out) {
  if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
    if (!node->content)
      return true;
    std::string_view text(reinterpret_cast<const char*>(node->content));
    // The check comes before the append, so |out| never exceeds the bound, and a text of exactly
    // kMaxXmlTextSize bytes still fits.
    if (out->size() + text.size() > kMaxXmlTextSize)
      return false;
    out->append(text);
    return true;
  }
  if (node->type == XML_ELEMENT_NODE)
    return AppendSiblings(node->children, out);
  // Other node types, entity references among them, add nothing and do not stop the walk.
  return true;
}

bool AppendSiblings(const xmlNode* first, std::string* out) {
  for (const xmlNode* node = first; node; node = node->next) {
    if (!AppendNode(node, out))
      return false;
  }
  return true;
}

std::string Finish(bool within_bound, const std::string& text) {
  if (!within_bound) {
    LOG(ERROR) << "[AU] A text of the response is longer than "
               << kMaxXmlTextSize << " bytes; it is ignored";
    return std::string();
  }
  return base::RemoveUnsafeDisplayCharacters(text);
}

}  // namespace

std::string NodeContent(const xmlNode* node) {
  std::string text;
  // A null node or attribute counts as within the bound and gives an empty string with no log
  // line.
  bool within_bound = !node || AppendNode(node, &text);
  return Finish(within_bound, text);
}

std::string AttributeValue(const xmlAttr* attr) {
  std::string text;
  bool within_bound = !attr || AppendSiblings(attr->children, &text);
  return Finish(within_bound, text);
}

}  // namespace talvo
