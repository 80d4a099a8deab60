// The real ddsdial on a bare X server of the test's own: no window manager,
// so nobody activates the window or gives it the focus, as with
// focus-stealing prevention or an autostart before the desktop is up. Driven
// by X's own pointer (xdotool), never by windowfocus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Dial;
using e2e::Eventually;
using e2e::XServer;

std::string StoredF(const Dial& dial) {
  return testing_support::SettingsValue(dial.Dir().Read("settings.ini"), "F").value_or("<none>");
}

// The program on an X server of the test's own, its window shown.
class e2eWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dial.Start(&x);
    window = x.WindowOf(dial.Pid());
    ASSERT_FALSE(window.empty()) << "no window";
  }
  XServer x;
  Dial dial;
  std::string window;
};

TEST_F(e2eWindow, TheWheelStepsTheFirstDigitRightAfterStartWithoutAWindowManager) {
  ASSERT_TRUE(Eventually([&] { return StoredF(dial) == "3000000"; })) << StoredF(dial);
  // One wheel notch up over the field (35,49, 200 x 47). The program may not
  // have handled its own start-up click when the first one comes, so it comes
  // again while nothing has changed; any later step shows up as a digit
  // higher still.
  for (int i = 0; i < 20 && StoredF(dial) == "3000000"; ++i) {
    x.Xdotool({"mousemove", "--window", window, "100", "70", "click", "4"});
    Eventually([&] { return StoredF(dial) != "3000000"; }, 500ms);
  }
  const std::string f = StoredF(dial);
  ASSERT_NE(f, "3000000") << "the wheel did nothing";
  ASSERT_EQ(f.size(), 10u) << f;
  EXPECT_GE(f[0], '1') << f;
  EXPECT_EQ(f.substr(1), "3.   .   ") << "the first digit is the one stepped";
  EXPECT_TRUE(dial.Running());
}

// The program asks for its window to be made active when it is first shown:
// with nobody refusing, the field holds the focus right after start, and
// only then draws its selection, the highlighted first digit.
TEST_F(e2eWindow, TheFieldHasTheFocusRightAfterStartWithoutAWindowManager) {
  // Near the top left of the field (35,49), inside the first digit's cell
  // and above the digit: the LCD yellow of the selected cell, where the
  // field without the focus shows its green.
  auto highlighted = [&] {
    int r = -1, g = -1, b = -1;
    const std::string rgb = x.Run({GRAB_WINDOW_PATH, "--pixel", "39", "52", window});
    std::istringstream channels(rgb);
    return (channels >> r >> g >> b) && r > 200 && g > 200 && b < 60;
  };
  EXPECT_TRUE(Eventually(highlighted)) << x.Run({GRAB_WINDOW_PATH, "--pixel", "39", "52", window});
  EXPECT_TRUE(dial.Running());
}

// Window lists, pagers and `xdotool search --name` find the window by its
// name: the program's, in both the old and the EWMH property.
TEST_F(e2eWindow, TheWindowIsNamedAfterTheProgram) {
  const std::string names = x.Run({"xprop", "-id", window, "WM_NAME", "_NET_WM_NAME"});
  EXPECT_EQ(names, "WM_NAME(STRING) = \"ddsdial\"\n_NET_WM_NAME(UTF8_STRING) = \"ddsdial\"\n");
}

// Where X has a window and how large it is, as xdotool reports it.
struct TPlace {
  int x = -1, y = -1, width = -1, height = -1;
  bool operator==(const TPlace&) const = default;
};

TPlace PlaceOf(const XServer& x, const std::string& window) {
  TPlace p;
  std::istringstream shell(x.Run({"xdotool", "getwindowgeometry", "--shell", window}));
  for (std::string line; std::getline(shell, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = static_cast<int>(std::strtol(line.c_str() + eq + 1, nullptr, 10));
    if (key == "X") p.x = value;
    if (key == "Y") p.y = value;
    if (key == "WIDTH") p.width = value;
    if (key == "HEIGHT") p.height = value;
  }
  return p;
}

std::ostream& operator<<(std::ostream& out, const TPlace& p) {
  return out << p.width << "x" << p.height << " at " << p.x << "," << p.y;
}

class e2eWindowPlace : public ::testing::TestWithParam<XServer::TManager> {};

// On a 1280 x 1024 screen, at 96 dpi and at 1.5 and 2 times it, the window
// opens centred to the pixel, as X reports it: the room left over the same
// on either side, the odd pixel of it right of and below the window. A
// window manager, placing windows of its own choice, leaves a program's own
// place as it is.
TEST_P(e2eWindowPlace, OpensCentredToThePixelAtEachScale) {
  const struct {
    const char* scale;
    TPlace expected;
  } cases[] = {
      {"1", {467, 423, 346, 178}},
      {"1.5", {380, 378, 519, 267}},  // 761 and 757 pixels to spare
      {"2", {294, 334, 692, 356}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("scale ") + c.scale);
    XServer x(GetParam(), "1280x1024x24");
    Dial dial;
    dial.Start(&x, {std::string("QT_SCALE_FACTOR=") + c.scale});
    const std::string window = x.WindowOf(dial.Pid());
    ASSERT_FALSE(window.empty()) << dial.Dir().Read("log");
    // Where the window has settled: the same twice, 200 ms apart.
    TPlace seen = PlaceOf(x, window), last;
    for (int i = 0; i < 50 && !(seen == last); ++i) {
      std::this_thread::sleep_for(200ms);
      last = seen;
      seen = PlaceOf(x, window);
    }
    EXPECT_EQ(seen, c.expected);
    EXPECT_TRUE(dial.Running());
  }
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, e2eWindowPlace, testing::Values(XServer::bare, XServer::openbox),
                         [](const testing::TestParamInfo<XServer::TManager>& p) {
                           return p.param == XServer::bare ? std::string("WithoutOne") : std::string("Openbox");
                         });

}  // namespace
