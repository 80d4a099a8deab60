// Which platform the window runs on, decided from the environment before the
// QApplication exists.
#include "ui/qt/platform_choice.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using qtui::PlatformEnvironment;
using qtui::PlatformToSet;

TEST(Platform, AWaylandSessionGoesThroughXWaylandUnlessTheUserChose) {
  struct Case {
    const char* name;
    PlatformEnvironment env;
    bool xAnswers;
    std::optional<std::string> set;
  };
  const Case cases[] = {
      {"Wayland with XWayland", {std::nullopt, "wayland-0", "", ":0"}, true, "xcb;wayland"},
      {"session type alone", {std::nullopt, "", "wayland", ":1"}, true, "xcb;wayland"},
      {"the user's choice", {"wayland", "wayland-0", "wayland", ":0"}, true, std::nullopt},
      {"the user's other choice", {"offscreen", "wayland-0", "", ":0"}, true, std::nullopt},
      {"no X display", {std::nullopt, "wayland-0", "wayland", ""}, true, std::nullopt},
      {"an X display nobody answers", {std::nullopt, "wayland-0", "", ":0"}, false, std::nullopt},
      {"an X11 session", {std::nullopt, "", "x11", ":0"}, true, std::nullopt},
      {"no session at all", {std::nullopt, "", "", ""}, true, std::nullopt},
  };
  for (const Case& c : cases) {
    std::string asked;
    const auto set = PlatformToSet(c.env, [&](const std::string& display) {
      asked = display;
      return c.xAnswers;
    });
    EXPECT_EQ(set, c.set) << c.name;
    if (set) {
      EXPECT_EQ(asked, c.env.display) << c.name;
    }
  }
}

// An X server's socket of our own, in the abstract namespace as the X server
// listens, at a display number nobody uses.
class FakeXSocket {
 public:
  explicit FakeXSocket(int number) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd_, 4) == 0;
  }
  ~FakeXSocket() { ::close(fd_); }
  bool listening() const { return listening_; }

 private:
  int fd_ = -1;
  bool listening_ = false;
};

TEST(Platform, AnXDisplayIsReachableWhenItsSocketAnswers) {
  const int number = 4000 + static_cast<int>(::getpid() % 20000);
  const std::string display = ":" + std::to_string(number);
  EXPECT_FALSE(qtui::XDisplayReachable(display));
  FakeXSocket x(number);
  ASSERT_TRUE(x.listening());
  for (const std::string& form : {display, display + ".0", "unix" + display}) {
    EXPECT_TRUE(qtui::XDisplayReachable(form)) << form;
  }
  for (const char* nonsense : {"", "0", ":", ":x", ":1x"}) {
    EXPECT_FALSE(qtui::XDisplayReachable(nonsense)) << nonsense;
  }
}

TEST(Platform, WithoutADisplayOneLineSaysWhichWasTried) {
  struct Case {
    PlatformEnvironment user;
    std::string platformArgument, why, line;
  };
  const Case cases[] = {
      {{std::nullopt, "", "", ""},
       "",
       "qt.qpa.xcb: could not connect to display",
       "ddsdial: no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      {{std::nullopt, "", "", ":5"},
       "",
       "qt.qpa.xcb: could not connect to display :5",
       "ddsdial: no display could be opened with DISPLAY=:5 (qt.qpa.xcb: could not connect to display :5)\n"},
      {{std::nullopt, "wayland-1", "wayland", ":0"},
       "",
       "",
       "ddsdial: no display could be opened with DISPLAY=:0, WAYLAND_DISPLAY=wayland-1\n"},
      {{"wayland", "wayland-1", "", ""},
       "",
       "x",
       "ddsdial: no display could be opened with QT_QPA_PLATFORM=wayland, WAYLAND_DISPLAY=wayland-1 (x)\n"},
      // The argument wins over the variable, as in Qt.
      {{"wayland", "", "", ":0"}, "xcb", "", "ddsdial: no display could be opened with -platform xcb, DISPLAY=:0\n"},
      {{"eglfs", "", "", ""}, "", "", "ddsdial: no display could be opened with QT_QPA_PLATFORM=eglfs\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(qtui::NoDisplayLine(c.user, c.platformArgument, c.why), c.line);
}

TEST(Platform, ThePlatformArgumentWithOneDashOrTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string platform;
  };
  const Case cases[] = {
      {{"ddsdial"}, ""},
      {{"ddsdial", "-platform", "xcb"}, "xcb"},
      {{"ddsdial", "--platform", "offscreen"}, "offscreen"},
      {{"ddsdial", "-reverse", "-platform", "wayland"}, "wayland"},
      {{"ddsdial", "-platform"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    EXPECT_EQ(qtui::PlatformArgument(static_cast<int>(argv.size()), argv.data()), c.platform);
  }
}

}  // namespace
