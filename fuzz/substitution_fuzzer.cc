// Localized texts with "$" placeholders, filled with text a server chose.
#include <cstdint>
#include <string>
#include <vector>

#include "base/utf_string_conversions.h"
#include "updatechecker/ui/rc_l10n_handler/rc_l10n_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t split = text.find('\n');
  std::u16string pattern = base::UTF8ToUTF16(text.substr(0, split));
  std::vector<std::u16string> substitutions;
  if (split != std::string::npos) {
    std::string rest = text.substr(split + 1);
    for (size_t start = 0; substitutions.size() < 12;) {
      size_t end = rest.find('\n', start);
      substitutions.push_back(
          base::UTF8ToUTF16(rest.substr(start, end - start)));
      if (end == std::string::npos)
        break;
      start = end + 1;
    }
  }
  talvo::RcL10nHandler::Substitute(pattern, substitutions);
  return 0;
}
