// Which Qt platform the window runs on, decided before the QApplication is
// made. On a Wayland session the program goes through XWayland: only there
// may a window keep itself above the others and choose where it opens (the
// Wayland protocol gives a client neither, so natively the window would
// neither stay on top nor be centred, and our own notice balloon would land
// anywhere). A user who sets QT_QPA_PLATFORM, e.g. to wayland, gets that.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QApplication;

namespace qtui {

struct PlatformEnvironment {
  std::optional<std::string> qtQpaPlatform;  // QT_QPA_PLATFORM, when set
  std::string waylandDisplay;                // WAYLAND_DISPLAY
  std::string sessionType;                   // XDG_SESSION_TYPE
  std::string display;                       // DISPLAY
};

// What QT_QPA_PLATFORM is to be set to; nothing to leave Qt its own choice
// (not a Wayland session, the user chose, or no X display is reachable).
std::optional<std::string> PlatformToSet(const PlatformEnvironment& env,
                                         const std::function<bool(const std::string& display)>& xReachable);

// Whether an X server accepts connections on DISPLAY's socket. Only the
// local forms (":0", "unix:0.0", a socket path) are tried; a remote one is
// taken as reachable and left to Qt.
bool XDisplayReachable(const std::string& display);

// The environment as the user set it, before ChoosePlatform.
PlatformEnvironment UserPlatformEnvironment();

// Reads the environment and sets QT_QPA_PLATFORM when PlatformToSet says so;
// on X11 the window's pictures go through the socket rather than shared
// memory, unless the user set QT_XCB_NO_MITSHM.
void ChoosePlatform();

// The one line for standard error when Qt could open no display: which one
// was tried, by the user's environment and the -platform argument (empty
// when none was given), and why, the first thing Qt or the display's
// library said (may be empty).
std::string NoDisplayLine(const PlatformEnvironment& user, std::string_view platformArgument, std::string_view why);

// The value of -platform (or --platform) among main's arguments; empty when
// there is none.
std::string PlatformArgument(int argc, char** argv);

// The QApplication, made from main's arguments after ChoosePlatform. When Qt
// can open no display, it would abort the program with a core dump and
// advice to reinstall it; the program ends instead, after leaving (what
// main has to undo before it ends), with NoDisplayLine on standard error and
// exit status 1. What Qt says while it looks for a display is held back and,
// when one opens, passed on as ever.
std::unique_ptr<QApplication> OpenDisplay(const PlatformEnvironment& user, int& argc, char** argv,
                                          const std::function<void()>& leaving);

}  // namespace qtui
