#ifndef UPDATECHECKER_PROTOCOL_UPDATE_RESPONSE_H_
#define UPDATECHECKER_PROTOCOL_UPDATE_RESPONSE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/url.h"
#include "updatechecker/protocol/installer_setting.h"
#include "updatechecker/protocol/package_description.h"
#include "updatechecker/protocol/xml_util.h"

namespace talvo {

// The autoupdate server's XML answer: collected as it arrives, parsed once,
// and asked typed questions through XPath. Missing elements are never
// errors; they give empty answers.
class UpdateResponse {
 public:
  // Bodies beyond this are not an answer of our server; keeping them would
  // let a hostile peer fill the memory.
  static constexpr size_t kMaxBodySize = 16 * 1024 * 1024;
  // The parser's messages are kept up to this many bytes; longer ones are
  // cut to this length, saying so.
  static constexpr size_t kMaxErrorText = 512;

  UpdateResponse();
  virtual ~UpdateResponse();
  UpdateResponse(const UpdateResponse&) = delete;
  UpdateResponse& operator=(const UpdateResponse&) = delete;

  virtual void AppendBody(std::span<const uint8_t> data);
  // AU_INVALID_ARGUMENT for an empty body; AU_ERROR with the parser's
  // messages (printable, one line, at most kMaxErrorText bytes) in |error|
  // when it is not well-formed XML.
  virtual int Parse(std::string* error);
  virtual std::string GetUid();
  virtual std::string GetLut();
  // Milliseconds; 0 when absent or not a number.
  virtual uint32_t GetRetry();
  virtual base::Url GetFailureNotificationUrl();
  virtual PackageDescription GetMainPackage();
  virtual std::vector<InstallerSetting> GetInstallerSettings();
  // Forgets the body, the document and the per-answer caches; the settings
  // and the failure-notification URL stay once read.
  virtual void Reset();

  size_t body_size() const { return body_.size(); }

 private:
  // Parses the body unless a document exists; logs a failure with |label|.
  bool EnsureParsed(const char* label);
  // The first node matching |expression|, or null.
  xmlNode* FirstNode(const char* expression);
  // Trimmed content of the first node matching |expression|.
  std::string FirstNodeText(const char* expression);

  std::string body_;
  bool body_too_large_ = false;
  ScopedXmlDoc doc_;
  // Why the body is not a document, once that is known.
  std::optional<std::string> parse_error_;

  std::string uid_;
  std::string lut_;
  uint32_t retry_ = 0;
  bool retry_found_ = false;
  base::Url failure_url_;
  std::optional<PackageDescription> main_package_;
  std::vector<InstallerSetting> settings_;
};

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_UPDATE_RESPONSE_H_
