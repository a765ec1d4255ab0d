#ifndef UPDATECHECKER_UI_RC_L10N_HANDLER_RC_L10N_HANDLER_H_
#define UPDATECHECKER_UI_RC_L10N_HANDLER_RC_L10N_HANDLER_H_

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace talvo {

// The user-visible texts, string ids kStringFirst to kStringLast
// (resources/string_ids.h), in the current string language. One per process,
// created on first use by any thread.
class RcL10nHandler {
 public:
  static RcL10nHandler* GetInstance();

  // Empty when the string cannot be loaded in the current language.
  std::u16string GetString(int id) const;
  // With "$1".."$9" replaced by |substitutions| (see the .cc for the rules).
  std::u16string GetString(
      int id,
      const std::vector<std::u16string>& substitutions) const;
  // The UTF-8 form of GetString, for the toolkit.
  std::string GetUtf8String(int id) const;
  std::string GetUtf8String(
      int id,
      const std::vector<std::u16string>& substitutions) const;

  // Chooses the string language for |tag|, falling back through the user's
  // preferred interface languages and then to "en"; |tag| holds the tag
  // chosen afterwards.
  void SetLanguage(std::u16string* tag);
  uint16_t language() const {
    return language_.load(std::memory_order_relaxed);
  }

  // The installer window's tag from the user's default locale: the
  // locale's language when a supported tag is of that language ("de",
  // "en", "fr", "pl", "ru", "zh"), else "en".
  static std::string PickWindowLanguage();
  // The tags of resources/texts/supported_languages.txt, in its order: the
  // one list of the languages the installer speaks.
  static std::vector<std::string> SupportedLanguages();
  // The Windows language id of |tag| (case ignored); 0 when empty or unknown.
  static uint16_t LookupLcid(const std::u16string& tag);

  static std::u16string Substitute(
      const std::u16string& text,
      const std::vector<std::u16string>& substitutions);

  // Starts again with language 0, as at first use.
  void ResetForTesting() { language_.store(0, std::memory_order_relaxed); }

 private:
  RcL10nHandler() = default;

  static bool IsSupported(const std::u16string& tag);

  // Set on the UI thread, read by every thread that loads strings.
  std::atomic<uint16_t> language_{0};
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_RC_L10N_HANDLER_RC_L10N_HANDLER_H_
