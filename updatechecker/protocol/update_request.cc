/*
 * Builds the autoupdate request as an XML tree through the Xml() library table. EnsureRoot creates
 * the document and its autoupdate root on first use, and each Compose call opens a tree writer on
 * that root, appends its element and flushes, so call order sets child order. GetText serialises
 * the document once and keeps the text until Reset drops both tree and text; type_ survives Reset
 * and is read only when a root is created. Attribute values pass through XmlSafe, so characters
 * XML cannot carry are dropped and logged instead of failing the element.
 */
#include "updatechecker/protocol/update_request.h"

#include "base/logging.h"
#include "base/string_util.h"
#include "updatechecker/net/result_codes.h"

namespace talvo {
namespace {

// The writer calls report failure as a negative return, so any value of 0 or more counts as
// success.
bool StartElement(xmlTextWriter* writer, const char* name) {
  return Xml()->text_writer_start_element(writer, ToXmlChar(name)) >= 0;
}

bool EndElement(xmlTextWriter* writer) {
  return Xml()->text_writer_end_element(writer) >= 0;
}

// |value| without what XML cannot carry at all (a control character, bytes
// that are not UTF-8), so the element is still written; the rest is escaped
// by the writer.
std::string XmlSafe(const char* name, const std::string& value) {
  size_t dropped = 0;
  // |dropped| counts what was removed; the name is used only in the log line.
  std::string safe = base::KeepXmlCharacters(value, &dropped);
  if (dropped) {
    LOG(ERROR) << "[AU] Dropped " << dropped
               << " character(s) XML cannot carry from the value of \"" << name
               << "\"";
  }
  return safe;
}

// The value is cleaned before the writer sees it, so a control character costs that character, not
// the attribute.
bool WriteAttribute(xmlTextWriter* writer,
                    const char* name,
                    const std::string& value) {
  return Xml()->text_writer_write_attribute(
             writer, ToXmlChar(name),
             ToXmlChar(XmlSafe(name, value).c_str())) >= 0;
}

}  // namespace

// Any major of 10 or more gives "10" and 7 to 9 give "8.1"; under 6, 5.0 is "2000", 5.1 and up
// "XP", and anything older "9x". For example, 6.4 gives "8.1" and 6.0 gives "Vista".
std::string OsVersionName(int major, int minor) {
  if (major >= 10)
    return "10";
  if (major >= 7)
    return "8.1";
  if (major == 6) {
    if (minor >= 3)
      return "8.1";
    if (minor == 2)
      return "8";
    if (minor == 1)
      return "7";
    return "Vista";
  }
  if (major == 5)
    return minor >= 1 ? "XP" : "2000";
  return "9x";
}

UpdateRequest::UpdateRequest() = default;
UpdateRequest::~UpdateRequest() = default;

void UpdateRequest::SetType(const std::string& type) {
  type_ = type;
}

// type_ is kept, so a request reset between checks still carries the last SetType value.
void UpdateRequest::Reset() {
  doc_.reset();
  text_.reset();
}

bool UpdateRequest::EnsureRoot() {
  const XmlLibrary* xml = Xml();
  if (!xml)
    return false;
  // Reused across Compose calls, so ComposeMain and ComposeProduct append to one document.
  if (!doc_)
    doc_.reset(xml->new_doc(ToXmlChar("1.0")));
  if (!doc_)
    return false;
  // An existing root means this is a later Compose call, and type_ is not read again; a SetType
  // after the root exists changes nothing in this document.
  if (xml->doc_get_root_element(doc_.get()))
    return true;
  xmlNode* root = xml->new_node(nullptr, ToXmlChar("autoupdate"));
  if (!root)
    return false;
  if (!xml->new_prop(root, ToXmlChar("schema-version"), ToXmlChar("2.1")) ||
      !xml->new_prop(root, ToXmlChar("type"),
                     ToXmlChar(XmlSafe("type", type_).c_str()))) {
    // The root is not yet attached to the document, so it must be freed here; doc_ stays and the
    // next call retries.
    xml->free_node(root);
    return false;
  }
  xml->doc_set_root_element(doc_.get(), root);
  return true;
}

// The writer's parent is the root, so every element it writes becomes a child of autoupdate; the
// writer is freed when the returned handle goes out of scope.
ScopedTextWriter UpdateRequest::OpenWriter() {
  if (!EnsureRoot())
    return nullptr;
  const XmlLibrary* xml = Xml();
  return ScopedTextWriter(xml->new_text_writer_tree(
      doc_.get(), xml->doc_get_root_element(doc_.get()), 0));
}

int UpdateRequest::ComposeMain(SystemInfoProvider* system,
                               MetricsProvider* metrics) {
  ScopedTextWriter writer = OpenWriter();
  if (!writer)
    return AU_ERROR;
  xmlTextWriter* w = writer.get();
  // "system" stays open after "platform" closes so that "metrics" can nest inside it; it is closed
  // further down.
  bool ok = StartElement(w, "system") && StartElement(w, "platform") &&
            WriteAttribute(w, "opsys", system->GetOsName()) &&
            WriteAttribute(w, "opsys-version", system->GetOsVersion()) &&
            WriteAttribute(w, "arch", system->GetArchitecture()) &&
            WriteAttribute(w, "package", system->GetPackageKind()) &&
            EndElement(w);
  if (!ok)
    return AU_ERROR;

  // A null |metrics| is treated as kNone, and with kNone no metrics method is called at all.
  MetricsMode mode = metrics ? metrics->GetMetricsMode() : MetricsMode::kNone;
  if (mode != MetricsMode::kNone) {
    ok = StartElement(w, "metrics");
    // Only kFull adds uid and lut; kWithoutIds still writes mid, the first-run values and the
    // counters.
    if (ok && mode == MetricsMode::kFull) {
      ok = WriteAttribute(w, "uid", metrics->GetInstallationId()) &&
           WriteAttribute(w, "lut", metrics->GetLastUpdateToken());
    }
    int64_t global = 0;
    // An unknown global count is written as "NaN" rather than whatever |global| holds.
    bool known = metrics->GetGlobalAttemptCount(&global);
    ok = ok && WriteAttribute(w, "mid", metrics->GetMachineId()) &&
         WriteAttribute(w, "firstrun-version", metrics->GetFirstRunVersion()) &&
         WriteAttribute(w, "firstrun-timestamp",
                        metrics->GetFirstRunTimestamp()) &&
         StartElement(w, "counters") &&
         WriteAttribute(w, "global", known ? std::to_string(global) : "NaN") &&
         WriteAttribute(w, "per-session",
                        std::to_string(metrics->GetSessionAttemptCount())) &&
         EndElement(w) && EndElement(w);
    if (!ok)
      return AU_ERROR;
  }
  // Closes "system"; the flush pushes the written elements into the tree before the writer is
  // freed.
  if (!EndElement(w) || Xml()->text_writer_flush(w) < 0)
    return AU_ERROR;
  return AU_OK;
}

// One "product" element with its attributes in fixed order; a read-only installer setting is
// written as "1", otherwise "0".
int UpdateRequest::ComposeProduct(ProductInfoProvider* product) {
  ScopedTextWriter writer = OpenWriter();
  if (!writer)
    return AU_ERROR;
  xmlTextWriter* w = writer.get();
  bool ok = StartElement(w, "product") &&
            WriteAttribute(w, "installer-settings-ro",
                           product->IsSettingsReadOnly() ? "1" : "0") &&
            WriteAttribute(w, "name", product->GetProductName()) &&
            WriteAttribute(w, "version", product->GetVersion()) &&
            WriteAttribute(w, "language", product->GetLanguage()) &&
            WriteAttribute(w, "edition", product->GetEdition()) &&
            WriteAttribute(w, "tracking", product->GetTracking()) &&
            EndElement(w) && Xml()->text_writer_flush(w) >= 0;
  return ok ? AU_OK : AU_ERROR;
}

std::string UpdateRequest::GetText() {
  // Cached text is returned even if a Compose call changed the tree since, so compose before the
  // first GetText or Reset first.
  if (text_)
    return *text_;
  // No document yet gives an empty string without caching it, so a later Compose still shows up.
  if (!doc_)
    return std::string();
  xmlChar* memory = nullptr;
  int size = 0;
  Xml()->doc_dump_memory(doc_.get(), &memory, &size);
  // The dumped buffer is owned and freed here; |size| bounds the copy.
  ScopedXmlChar owned(memory);
  text_ = memory ? std::string(reinterpret_cast<const char*>(memory),
                               static_cast<size_t>(size))
                 : std::string();
  return *text_;
}

}  // namespace talvo
