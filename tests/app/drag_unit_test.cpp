#include <gtest/gtest.h>

#include "app/Unit1.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

using testing_support::FakeView;

namespace {

TEST(FormDrag, OnlyTheLeftButtonAloneMovesTheWindow) {
  struct Case {
    app::TShiftState shift;
    bool moves;
  };
  using namespace app;
  const Case cases[] = {
      {ssLeft, true},   {ssLeft | ssShift, false}, {ssLeft | ssCtrl, false},  {ssLeft | ssAlt, false},
      {ssRight, false}, {ssMiddle, false},         {ssLeft | ssRight, false}, {ssLeft | ssMiddle, false},
      {0, false},
  };
  for (const Case& c : cases) {
    FakeView view;
    TForm1 form(view, "/nonexistent-dir/");
    form.FormMouseDown(10, 20);
    form.FormMouseMove(c.shift, 15, 12);
    EXPECT_EQ(view.left, c.moves ? 105 : 100) << c.shift;
    EXPECT_EQ(view.top, c.moves ? 92 : 100) << c.shift;
  }
}

TEST(FormDrag, MovementIsMeasuredOnTheScreenFromThePress) {
  FakeView view;
  app::TForm1 form(view, "/nonexistent-dir/");
  // Control-local points: the control's offset in the window never shows.
  form.FormMouseDown(3, 4);
  form.FormMouseMove(app::ssLeft, 13, -6);  // pointer +10,-10 on the screen
  EXPECT_EQ(view.left, 110);
  EXPECT_EQ(view.top, 90);
  // The window has moved under the pointer: the same screen point is now 3,4
  // again, one further pixel right is 4,4.
  form.FormMouseMove(app::ssLeft, 4, 4);
  EXPECT_EQ(view.left, 111);
  EXPECT_EQ(view.top, 90);
  // Far off the screen is allowed.
  form.FormMouseMove(app::ssLeft, -5000, -5000);
  EXPECT_EQ(view.left, 111 - 5003);
  EXPECT_EQ(view.top, 90 - 5004);
}

TEST(ClosePictureForm, PressSinksReleaseRestoresAndCloses) {
  FakeView view;
  app::TForm1 form(view, "/nonexistent-dir/");
  form.Image1MouseDown();
  EXPECT_EQ(view.tops[app::TImageId::Image1], 6);
  EXPECT_FALSE(view.closed);
  form.Image1MouseUp();
  EXPECT_EQ(view.tops[app::TImageId::Image1], 5);
  EXPECT_TRUE(view.closed);
}

TEST(ClosePictureForm, CloseEntryClosesAndNothingIsWrittenAtTheEnd) {
  testing_support::TestDir dir;
  FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  dir.Write("settings.ini", "marker");
  form.Close1Click();
  EXPECT_TRUE(view.closed);
  form.FormDestroy();
  EXPECT_EQ(dir.Read("settings.ini"), "marker");
  EXPECT_TRUE(view.errorBoxes.empty());
}

}  // namespace
