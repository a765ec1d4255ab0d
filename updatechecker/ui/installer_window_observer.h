#ifndef UPDATECHECKER_UI_INSTALLER_WINDOW_OBSERVER_H_
#define UPDATECHECKER_UI_INSTALLER_WINDOW_OBSERVER_H_

namespace talvo {

// What the installer window tells its observers, on the window's thread.
class InstallerWindowObserver {
 public:
  virtual ~InstallerWindowObserver() = default;
  // Accept or Try again was pressed.
  virtual void OnAccept() = 0;
  // The user confirmed quitting or dismissed an error box.
  virtual void OnCancel() = 0;
};

}  // namespace talvo

#endif  // UPDATECHECKER_UI_INSTALLER_WINDOW_OBSERVER_H_
