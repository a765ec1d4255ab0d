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
  // An end that says, through |callback| on its own thread, when the user
  // sees that the installation begins: the checker starts the package's
  // installer only then, so that nothing the installer prints comes first.
  virtual bool ConfirmsInstallingShown() const { return false; }
  virtual void SetInstallingShownCallback(std::function<void()> /*callback*/) {}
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
