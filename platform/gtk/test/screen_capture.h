#ifndef PLATFORM_GTK_TEST_SCREEN_CAPTURE_H_
#define PLATFORM_GTK_TEST_SCREEN_CAPTURE_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Lets the toolkit handle what is pending, for up to |ms| milliseconds.
void PumpToolkit(int ms);

// Saves the area of the screen covered by the toolkit's visible top-level
// windows as a PNG; false when there is none or it cannot be written.
bool CaptureWindows(const std::filesystem::path& png);

// Answers the first message box shown from now on with |button| ("ok",
// "yes" or "no") after calling |while_shown|, from the toolkit's loop.
void AnswerNextMessageBox(const std::string& button,
                          std::function<void()> while_shown);

// The visible texts of the toolkit's widgets that are shown on screen now
// (labels, buttons, check boxes, progress texts, titles of top-level
// windows), mnemonic markers removed.
std::vector<std::string> VisibleTexts();

// Where |text| shows on screen, in root-window coordinates: the middle of
// the first character of its first appearance in a visible label; false
// when it is not shown.
bool ScreenPositionOfText(const std::string& text, int* x, int* y);

// The size of the mapped top-level window titled |title|; false when there
// is none.
bool WindowSize(const std::string& title, int* width, int* height);

// The accessible names of the links in the visible labels, as a screen
// reader reads them.
std::vector<std::string> AccessibleLinkNames();
// Switches the toolkit's theme ("Adwaita", "HighContrast"), dark or not.
void UseTheme(const char* name, bool dark);
// The contrast ratio (1 to 21) of the shown progress bar's percentage to
// the window's background, as WCAG counts it; 0 without a bar.
double ProgressTextContrast();
// The width in pixels of the ring a focused default button shows; 0
// without a ring or such a button.
int FocusRingWidth();
// The same for the links in the shown labels (the lowest of them).
double LinkTextContrast();
// What assistive technologies can do with the shown labels' links: the
// description of each action they offer, and doing the one at |index|.
std::vector<std::string> LinkActionDescriptions();
bool DoLinkAction(int index);
// The accessible names of the shown progress bars.
std::vector<std::string> AccessibleProgressBarNames();

}  // namespace platform

#endif  // PLATFORM_GTK_TEST_SCREEN_CAPTURE_H_
