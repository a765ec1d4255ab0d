/*
 * Takes an update answer body in pieces, parses it once under limits, and reads values out of the
 * parsed tree with XPath. AppendBody caps the body at kMaxBodySize. Parse installs a capped error
 * collector and a handler that refuses entity declarations around the read, then either keeps the
 * document or keeps the error text, so later calls give that error without parsing again. Each
 * getter calls EnsureParsed first and caches its answer in a member; Reset clears the body,
 * document, kept error and the uid, lut, retry and main package values.
 */
#include "updatechecker/protocol/update_response.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/logging.h"
#include "base/string_number_conversions.h"
#include "base/string_util.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {
namespace {

// The parser's messages, kept only up to what a log line shows: a hostile
// answer can raise one message per few bytes.
struct ErrorCollector {
  // Never grows past kMaxErrorText + 1 characters, because each append is cut to the room left.
  std::string text;
  // Set only once a parser context exists; while null no stop is attempted.
  xmlParserCtxt* parser = nullptr;
};

// Once the text is full and the document is known to be broken, parsing
// the rest would only raise more messages nobody keeps. A document that is
// still well-formed (namespace warnings, say) is parsed to its end.
// xmlStopParser would also free the input, which the code that reported
// the error still reads (libxml2 2.9 crashes there): only the parser's
// state is set to its end, which every parsing loop checks.
void StopWhenFullAndBroken(ErrorCollector* collector) {
  xmlParserCtxt* parser = collector->parser;
  // Size above kMaxErrorText means the collector was filled to its last byte, so messages have
  // already been lost.
  if (collector->text.size() > UpdateResponse::kMaxErrorText && parser &&
      !parser->wellFormed) {
    parser->instate = XML_PARSER_EOF;
    parser->disableSAX = 1;
  }
}

void CollectGenericError(void* context, const char* format, ...) {
  auto* collector = static_cast<ErrorCollector*>(context);
  // The text never exceeds kMaxErrorText + 1, so this cannot underflow; with kMaxErrorText
  // characters already kept, room is 1 and only one more character fits, which lets the stop check
  // fire.
  size_t room = UpdateResponse::kMaxErrorText + 1 - collector->text.size();
  if (room > 0) {
    char piece[UpdateResponse::kMaxErrorText + 2];
    va_list args;
    va_start(args, format);
    // A buffer of room + 1 holds at most room characters plus the terminator; |size| is the full
    // formatted length, hence the min when appending.
    int size = vsnprintf(piece, room + 1, format, args);
    va_end(args);
    if (size > 0)
      collector->text.append(piece, std::min(static_cast<size_t>(size), room));
  }
  StopWhenFullAndBroken(collector);
}

// A text longer than kMaxErrorText keeps this much and says it was cut.
constexpr size_t kKeptErrorText = 492;
// A cut error is the first 492 characters plus this 20-character mark, 512 in all.
const char kCutMark[] = "... output too large";

const char kEntitiesRefused[] =
    "Entity declarations are not accepted in an answer\n";

// A real answer declares no entities; one that does is stopped at the
// declaration, before any reference to it can be multiplied.
void RefuseEntityDeclaration(void* context,
                             const xmlChar*,
                             int,
                             const xmlChar*,
                             const xmlChar*,
                             xmlChar*) {
  // Parse points _private at its local flag before reading, and the flag is read back after the
  // read returns.
  auto* parser = static_cast<xmlParserCtxt*>(context);
  *static_cast<bool*>(parser->_private) = true;
  // Parse discards any document once the flag is set, so the refusal holds even if parsing had
  // gone on.
  Xml()->stop_parser(parser);
}

struct ParserContextDeleter {
  void operator()(xmlParserCtxt* context) const {
    // Frees the context however the read ended, including when no document came back.
    Xml()->free_parser_ctxt(context);
  }
};

bool IsElement(const xmlNode* node, const char* name) {
  // Compares the local name only; a namespace prefix does not change the match.
  return node->type == XML_ELEMENT_NODE &&
         Xml()->str_cmp(node->name, ToXmlChar(name)) == 0;
}

// Calls |visit| for every element below |root|, parents before children.
template <typename Visit>
void ForEachDescendantElement(xmlNode* root, Visit visit) {
  for (xmlNode* child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE)
      continue;
    // The visitor sees a parent before its children, so when a name repeats the last one met in
    // document order wins, e.g. a second "name" under files replaces the first.
    visit(child);
    ForEachDescendantElement(child, visit);
  }
}

void ReadMirror(xmlNode* element, MirrorDescription* mirror) {
  for (xmlAttr* attr = element->properties; attr; attr = attr->next) {
    std::string name = FromXmlChar(attr->name);
    // size, checksum and filename are read from attributes, in any order; others are ignored.
    if (name == "size") {
      base::StringToUint32(AttributeValue(attr), &mirror->size);
    } else if (name == "checksum") {
      mirror->checksum = base::TrimWhitespaceASCII(AttributeValue(attr));
    } else if (name == "filename") {
      mirror->file_name = base::TrimWhitespaceASCII(AttributeValue(attr));
    }
  }
  // The URL is the element's trimmed text, not an attribute.
  mirror->url = base::Url(base::TrimWhitespaceASCII(NodeContent(element)));
  // Only the web may serve a package; a file: or ftp: mirror is no mirror.
  if (!mirror->url.is_empty() && !mirror->url.SchemeIsHTTPOrHTTPS()) {
    LOG(ERROR) << "[AU] Refusing the " << FromXmlChar(element->name)
               << " mirror: its URL is not http or https: "
               << mirror->url.spec();
    mirror->url = base::Url();
  }
}

void ReadMirrors(xmlNode* download, PackageDescription* package) {
  // "primary" and "fallback" are taken from any depth below "download", each later one replacing
  // an earlier one.
  ForEachDescendantElement(download, [package](xmlNode* element) {
    if (IsElement(element, "primary"))
      ReadMirror(element, &package->primary);
    else if (IsElement(element, "fallback"))
      ReadMirror(element, &package->fallback);
  });
}

void ReadManifest(xmlNode* manifest, PackageDescription* package) {
  // Only direct children of "manifest" become entries, keyed by element name with their trimmed
  // attributes.
  for (xmlNode* entry = manifest->children; entry; entry = entry->next) {
    if (entry->type != XML_ELEMENT_NODE)
      continue;
    PackageDescription::Attributes attributes;
    for (xmlAttr* attr = entry->properties; attr; attr = attr->next) {
      attributes.emplace(FromXmlChar(attr->name),
                         base::TrimWhitespaceASCII(AttributeValue(attr)));
    }
    package->manifest.emplace(FromXmlChar(entry->name), std::move(attributes));
  }
}

InstallerSetting ReadSetting(xmlNode* node) {
  InstallerSetting setting;
  ForEachDescendantElement(node, [&setting](xmlNode* element) {
    if (IsElement(element, "key")) {
      setting.key = base::TrimWhitespaceASCII(NodeContent(element));
    } else if (IsElement(element, "type")) {
      setting.type = base::TrimWhitespaceASCII(NodeContent(element));
    } else if (IsElement(element, "data")) {
      // Only the first two attributes count.
      int examined = 0;
      // For example, in <data a="x" type="t" value="v"> the third attribute is never reached, so
      // data_type is "t" and value stays empty.
      for (xmlAttr* attr = element->properties; attr && examined < 2;
           attr = attr->next, ++examined) {
        std::string name = FromXmlChar(attr->name);
        if (name == "type")
          setting.data_type = base::TrimWhitespaceASCII(AttributeValue(attr));
        else if (name == "value")
          setting.value = base::TrimWhitespaceASCII(AttributeValue(attr));
      }
    }
  });
  return setting;
}

}  // namespace

UpdateResponse::UpdateResponse() = default;
UpdateResponse::~UpdateResponse() = default;

void UpdateResponse::AppendBody(std::span<const uint8_t> data) {
  // Once over the limit every later piece is ignored until Reset.
  if (body_too_large_)
    return;
  // A body of exactly kMaxBodySize bytes is still accepted; one byte more drops it all and
  // releases its memory.
  if (body_.size() + data.size() > kMaxBodySize) {
    body_too_large_ = true;
    body_.clear();
    body_.shrink_to_fit();
    return;
  }
  body_.append(data.begin(), data.end());
}

int UpdateResponse::Parse(std::string* error) {
  if (body_too_large_) {
    if (error)
      *error = "Response body larger than " + std::to_string(kMaxBodySize) +
               " bytes";
    return AU_ERROR;
  }
  // An empty body gives AU_INVALID_ARGUMENT and keeps no error, so appending more data and parsing
  // again is still possible.
  if (body_.empty())
    return AU_INVALID_ARGUMENT;

  if (parse_error_) {
    if (error)
      *error = *parse_error_;
    return AU_ERROR;
  }

  const XmlLibrary* xml = Xml();
  if (!xml) {
    if (error)
      *error = "The XML library is not loaded";
    return AU_ERROR;
  }
  ErrorCollector messages;
  // The handler and context are global to the library, so the previous ones are saved and put back
  // after the read, before |messages| goes out of scope.
  xmlGenericErrorFunc previous_handler = *xml->generic_error();
  void* previous_context = *xml->generic_error_context();
  xml->set_generic_error_func(&messages, &CollectGenericError);
  std::unique_ptr<xmlParserCtxt, ParserContextDeleter> parser(
      xml->new_parser_ctxt());
  bool entity_declared = false;
  xmlDoc* doc = nullptr;
  if (parser) {
    messages.parser = parser.get();
    parser->_private = &entity_declared;
    parser->sax->entityDecl = &RefuseEntityDeclaration;
    // Nothing is ever fetched on behalf of a document from the network.
    doc = xml->ctxt_read_memory(parser.get(), body_.data(),
                                static_cast<int>(body_.size()), nullptr,
                                nullptr, XML_PARSE_NONET);
  }
  xml->set_generic_error_func(previous_context, previous_handler);
  // Any declaration discards the document even if it parsed, and the fixed message replaces what
  // the parser said.
  if (entity_declared) {
    if (doc)
      xml->free_doc(doc);
    doc = nullptr;
    messages.text = kEntitiesRefused;
  }
  if (!doc) {
    // The messages quote the body; they must stay printable and one line.
    // A failed parse is kept, so that no question parses it again.
    parse_error_ = base::RemoveUnsafeDisplayCharacters(messages.text);
    // The raw length is checked too: messages that filled the collector are marked as cut even
    // when cleaning shortened them below the limit.
    if (messages.text.size() > kMaxErrorText ||
        parse_error_->size() > kMaxErrorText)
      *parse_error_ = parse_error_->substr(0, kKeptErrorText) + kCutMark;
    if (error)
      *error = *parse_error_;
    return AU_ERROR;
  }
  // doc_ now owns the document, and EnsureParsed stops calling Parse.
  doc_.reset(doc);
  return AU_OK;
}

bool UpdateResponse::EnsureParsed(const char* label) {
  // A failed parse leaves doc_ empty, so every getter call after a failure goes through Parse's
  // kept error and logs it again.
  if (doc_)
    return true;
  std::string error;
  if (Parse(&error) == AU_OK)
    return true;
  LOG(ERROR) << "[AU]" << error << " got while trying to retrieve " << label
             << " from the response";
  return false;
}

// Needs a parsed doc_; the node returned belongs to the document, so it stays valid after the
// XPath result is freed.
xmlNode* UpdateResponse::FirstNode(const char* expression) {
  const XmlLibrary* xml = Xml();
  ScopedXPathContext context(xml->xpath_new_context(doc_.get()));
  if (!context)
    return nullptr;
  ScopedXPathObject result(
      xml->xpath_eval_expression(ToXmlChar(expression), context.get()));
  if (!result || !result->nodesetval || result->nodesetval->nodeNr <= 0)
    return nullptr;
  // Only the first match counts, whatever the expression selects.
  return result->nodesetval->nodeTab[0];
}

std::string UpdateResponse::FirstNodeText(const char* expression) {
  xmlNode* node = FirstNode(expression);
  // A missing node gives an empty string, and the text is trimmed either way.
  return node ? base::TrimWhitespaceASCII(NodeContent(node)) : std::string();
}

std::string UpdateResponse::GetUid() {
  // An empty uid is not cached, so a missing one is queried again on every call.
  if (uid_.empty() && EnsureParsed("UUID"))
    uid_ = FirstNodeText("//uid/text()");
  return uid_;
}

std::string UpdateResponse::GetLut() {
  if (lut_.empty() && EnsureParsed("LUT"))
    lut_ = FirstNodeText("//lut/text()");
  return lut_;
}

uint32_t UpdateResponse::GetRetry() {
  // A separate flag, because 0 is itself a valid retry value.
  if (retry_found_)
    return retry_;
  if (!EnsureParsed("retry time"))
    return 0;
  uint32_t value = 0;
  // Missing or non-numeric text gives 0 and is not cached.
  if (!base::StringToUint32(FirstNodeText("//retry/text()"), &value))
    return 0;
  retry_ = value;
  retry_found_ = true;
  return retry_;
}

base::Url UpdateResponse::GetFailureNotificationUrl() {
  if (failure_url_.is_empty() && EnsureParsed("Failure Notifiaction URL"))
    failure_url_ =
        base::Url(FirstNodeText("//metricsfailurenotificationurl/text()"));
  return failure_url_;
}

PackageDescription UpdateResponse::GetMainPackage() {
  // Caches even an empty package once parsed; a failed parse is not cached and is tried again.
  if (main_package_)
    return *main_package_;
  if (!EnsureParsed("the main resource"))
    return PackageDescription();
  PackageDescription package;
  if (xmlNode* files = FirstNode("//product/files")) {
    ForEachDescendantElement(files, [&package](xmlNode* element) {
      if (IsElement(element, "name"))
        package.name = base::TrimWhitespaceASCII(NodeContent(element));
      else if (IsElement(element, "version"))
        package.version = base::TrimWhitespaceASCII(NodeContent(element));
      else if (IsElement(element, "download"))
        ReadMirrors(element, &package);
      else if (IsElement(element, "manifest"))
        ReadManifest(element, &package);
    });
  }
  main_package_ = package;
  return package;
}

std::vector<InstallerSetting> UpdateResponse::GetInstallerSettings() {
  if (!settings_.empty())
    return settings_;
  if (!EnsureParsed("installer setting resources"))
    return {};
  if (xmlNode* settings = FirstNode("//product/settings")) {
    for (xmlNode* child = settings->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE)
        continue;
      InstallerSetting setting = ReadSetting(child);
      // A setting with no field filled in is skipped, e.g. a child with no key, type or data.
      if (setting == InstallerSetting())
        continue;
      settings_.push_back(std::move(setting));
    }
  }
  // An empty list is not cached, so a missing settings element is searched for again on each call.
  return settings_;
}

void UpdateResponse::Reset() {
  body_.clear();
  body_too_large_ = false;
  doc_.reset();
  parse_error_.reset();
  uid_.clear();
  lut_.clear();
  retry_ = 0;
  retry_found_ = false;
  main_package_.reset();
}

}  // namespace talvo
