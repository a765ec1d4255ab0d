#ifndef UPDATECHECKER_PROTOCOL_UPDATE_REQUEST_H_
#define UPDATECHECKER_PROTOCOL_UPDATE_REQUEST_H_

#include <optional>
#include <string>

#include "updatechecker/protocol/request_providers.h"
#include "updatechecker/protocol/xml_util.h"

namespace talvo {

// Composes the update request document: an "autoupdate" root holding a
// "system" and a "product" element, built as a tree and serialised once.
class UpdateRequest {
 public:
  UpdateRequest();
  virtual ~UpdateRequest();
  UpdateRequest(const UpdateRequest&) = delete;
  UpdateRequest& operator=(const UpdateRequest&) = delete;

  // |metrics| may be null.
  virtual int ComposeMain(SystemInfoProvider* system, MetricsProvider* metrics);
  virtual int ComposeProduct(ProductInfoProvider* product);
  virtual std::string GetText();
  virtual void Reset();
  virtual void SetType(const std::string& type);

  const std::string& type() const { return type_; }

 private:
  bool EnsureRoot();
  // A writer appending children to the root, or null.
  ScopedTextWriter OpenWriter();

  ScopedXmlDoc doc_;
  std::optional<std::string> text_;
  std::string type_ = "automatic";
};

}  // namespace talvo

#endif  // UPDATECHECKER_PROTOCOL_UPDATE_REQUEST_H_
