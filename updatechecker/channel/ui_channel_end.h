#ifndef UPDATECHECKER_CHANNEL_UI_CHANNEL_END_H_
#define UPDATECHECKER_CHANNEL_UI_CHANNEL_END_H_

#include <functional>
#include <string>

#include "updatechecker/channel/channel_end.h"
#include "updatechecker/channel/user_choices.h"

namespace talvo {

// The window's end of the channel: it owns the installer window and, when
// the user accepts, hands the choices to the checker and runs the check on
// the window's thread.
class UiChannelEnd : public ChannelEnd {
 public:
  using CheckForUpdateCallback = std::function<void()>;
  using OptionsChosenCallback = std::function<bool(const UserChoices&)>;

  virtual void SetCheckerCallbacks(CheckForUpdateCallback check_for_update,
                                   OptionsChosenCallback options_chosen) = 0;
  // Tells the user, in their language, that another copy of the installer
  // is running, before anything else starts; returns once it is told.
  virtual void ReportAlreadyRunning() = 0;
  // Something about the run's switches the user should know, where a user
  // of a terminal reads it, before the end starts; the window leaves it to
  // the log.
  virtual bool ShowsStartupWarnings() const { return false; }
  virtual void ReportStartupWarning(const std::string& /*text*/) {}
};

}  // namespace talvo

#endif  // UPDATECHECKER_CHANNEL_UI_CHANNEL_END_H_
