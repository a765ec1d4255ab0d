/*
 * A fake platform::Dialog for tests: every setter stores its argument in a public field keyed by
 * control id, and the getters read those fields back. ShowMessageBox records each box and answers
 * it from a queue that tests fill in advance. Tests drive the window logic against it and then
 * inspect the fields.
 */
#ifndef UPDATECHECKER_UI_TEST_RECORDING_DIALOG_H_
#define UPDATECHECKER_UI_TEST_RECORDING_DIALOG_H_

#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/gtk/dialog.h"
#include "platform/gtk/message_box_labels.h"

namespace talvo {

// A dialog that keeps what it is told, for tests of the window's logic.
class RecordingDialog : public platform::Dialog {
 public:
  // One recorded message box, with the button labels in effect at the moment it was shown.
  struct MessageBox {
    std::string text;
    std::string caption;
    MessageBoxKind kind;
    platform::ScopedMessageBoxLabels::Labels labels;
  };

  // The controls of |layout|, all shown, as a freshly built dialog has them.
  explicit RecordingDialog(const platform::DialogLayout& layout) {
    // The control ids of both pages become known and visible, so ShowControl can later hide them.
    for (auto page : {layout.main_page, layout.options_page}) {
      for (const platform::DialogLayout::Control& control : page) {
        controls.insert(control.id);
        visible.insert(control.id);
      }
    }
  }

  bool HasControl(int id) const override { return controls.count(id) != 0; }
  void ShowControl(int id, bool show) override {
    // Ids not in the layout are ignored, which keeps |visible| a subset of |controls|.
    if (!HasControl(id))
      return;
    if (show)
      visible.insert(id);
    else
      visible.erase(id);
  }
  void SetControlText(int id, const std::string& text) override {
    texts[id] = text;
  }
  void EnableControl(int id, bool enable) override { enabled[id] = enable; }
  void SetChecked(int id, bool checked) override {
    this->checked[id] = checked;
  }
  // An id that was never set reads as unchecked.
  bool IsChecked(int id) override {
    auto it = checked.find(id);
    return it != checked.end() && it->second;
  }
  void SetListEntries(int id,
                      const std::vector<std::string>& entries) override {
    lists[id] = entries;
    // New entries reset the selection to -1, the same value GetListSelection returns for a list
    // that was never filled.
    selection[id] = -1;
  }
  void SelectListEntry(int id, int index) override { selection[id] = index; }
  int GetListSelection(int id) override {
    auto it = selection.find(id);
    return it == selection.end() ? -1 : it->second;
  }
  void SetFocus(int id) override {
    // focus_changes counts every call, including repeated calls on the same id.
    focus = id;
    ++focus_changes;
  }
  // Kept in call order, repeats included.
  void Invalidate(int id) override { invalidated.push_back(id); }
  void SetTooltip(int id, const std::string& text) override {
    tooltips[id] = text;
  }
  void SetAccessibleName(int id, const std::string& name) override {
    accessible_names[id] = name;
  }
  void SetShield(int id, bool shield) override { shields[id] = shield; }
  void SetNotice(int id, const std::vector<NoticePart>& parts) override {
    notices[id] = parts;
  }
  void StartMarquee(int id) override {
    // Marquee and percent progress exclude each other: starting one clears the other for that id.
    marquee.insert(id);
    progress.erase(id);
  }
  void SetProgress(int id, int percent) override {
    marquee.erase(id);
    progress[id] = percent;
  }
  void SetTitle(const std::string& title) override { this->title = title; }
  void ShowOptionsPage(bool show) override { options_page = show; }
  void SetFailureBadge(bool show) override { failure_badge = show; }
  void Show(bool show) override { shown = show; }
  MessageBoxResult ShowMessageBox(const std::string& text,
                                  const std::string& caption,
                                  MessageBoxKind kind) override {
    boxes.push_back(
        {text, caption, kind, platform::ScopedMessageBoxLabels::Current()});
    // With no queued answer, a question is answered No and every other kind Ok.
    if (answers.empty())
      return kind == MessageBoxKind::kQuestion ? MessageBoxResult::kNo
                                               : MessageBoxResult::kOk;
    MessageBoxResult answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::set<int> controls;
  std::set<int> visible;
  std::map<int, std::string> texts;
  std::map<int, bool> enabled;
  std::map<int, bool> checked;
  std::map<int, std::vector<std::string>> lists;
  std::map<int, int> selection;
  // Stays -1 until SetFocus is called.
  int focus = -1;
  int focus_changes = 0;
  std::vector<int> invalidated;
  std::map<int, std::string> tooltips;
  std::map<int, std::string> accessible_names;
  std::map<int, bool> shields;
  std::map<int, std::vector<NoticePart>> notices;
  std::set<int> marquee;
  std::map<int, int> progress;
  std::string title;
  bool options_page = false;
  bool failure_badge = false;
  bool shown = false;
  std::vector<MessageBox> boxes;
  // Answers are consumed from the front, one per ShowMessageBox call.
  std::deque<MessageBoxResult> answers;
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_TEST_RECORDING_DIALOG_H_
