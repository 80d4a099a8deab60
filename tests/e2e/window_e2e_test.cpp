// The real ddsdial on a bare X server of the test's own: no window manager,
// so nobody activates the window or gives it the focus, as with
// focus-stealing prevention or an autostart before the desktop is up. Driven
// by X's own pointer (xdotool), never by windowfocus.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Dial;
using e2e::Eventually;
using e2e::XServer;

std::string StoredF(const Dial& dial) {
  const std::string file = dial.Dir().Read("settings.ini");
  const auto at = file.find("\r\nF=");
  return at == std::string::npos ? "<none>" : file.substr(at + 4, file.find("\r\n", at + 4) - at - 4);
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

}  // namespace
