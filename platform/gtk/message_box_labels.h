#ifndef PLATFORM_GTK_MESSAGE_BOX_LABELS_H_
#define PLATFORM_GTK_MESSAGE_BOX_LABELS_H_

#include <string>

namespace platform {

// The labels a message box shown on this thread gives its buttons, while an
// object of this class lives on it, so the box speaks the window's language.
class ScopedMessageBoxLabels {
 public:
  struct Labels {
    std::string ok;
    std::string yes;
    std::string no;
  };
  explicit ScopedMessageBoxLabels(Labels labels);
  ~ScopedMessageBoxLabels();
  ScopedMessageBoxLabels(const ScopedMessageBoxLabels&) = delete;
  ScopedMessageBoxLabels& operator=(const ScopedMessageBoxLabels&) = delete;

  // The labels in force on this thread; an empty one keeps the system's.
  static Labels Current();

 private:
  Labels previous_;
};

}  // namespace platform

#endif  // PLATFORM_GTK_MESSAGE_BOX_LABELS_H_
