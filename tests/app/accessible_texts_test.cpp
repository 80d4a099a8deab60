// What a screen reader reads of the window, as both front ends take it from
// the core: the frequency read out, the lamps' names, and which lamp picture
// TForm1 says it shows beside the picture it really showed.
#include "app/accessible_texts.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/serial/fake_comm.h"

// After the serial headers: on Windows it brings <windows.h>, whose macros
// would rename what they declare.
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

namespace {

using app::TImageId;
using app::TLamp;
using testing_support::FakeView;
using testing_support::TestDir;

TEST(AccessibleTexts, TheFrequencyIsReadInGroupsOfThreeWithItsUnit) {
  struct Case {
    std::uint32_t hertz;
    const char* spoken;
  };
  for (const Case& c : std::initializer_list<Case>{{0, "0 Hz"},
                                                   {7, "7 Hz"},
                                                   {999, "999 Hz"},
                                                   {1000, "1 000 Hz"},
                                                   {10000, "10 000 Hz"},
                                                   {100000, "100 000 Hz"},
                                                   {3000000, "3 000 000 Hz"},
                                                   {7050000, "7 050 000 Hz"},
                                                   {62999999, "62 999 999 Hz"},
                                                   {99999999, "99 999 999 Hz"}}) {
    EXPECT_EQ(app::SpokenFrequency(c.hertz), c.spoken) << c.hertz;
  }
}

// The description follows the field's text through the program's own rule:
// blanks are zeros, and the text the field gives and the one it shows read
// the same.
TEST(AccessibleTexts, TheFieldsDescriptionIsTheFrequencyItsTextHolds) {
  struct Case {
    const char* fieldText;
    const char* spoken;
  };
  for (const Case& c : std::initializer_list<Case>{{" 7. 5 .   ", "7 050 000 Hz"},
                                                   {"07.050.000", "7 050 000 Hz"},
                                                   {"  .   .   ", "0 Hz"},
                                                   {"62.999.999", "62 999 999 Hz"},
                                                   {"  .   .  1", "1 Hz"}}) {
    EXPECT_EQ(app::FieldDescription(c.fieldText), c.spoken) << '"' << c.fieldText << '"';
  }
  app::TMaskEdit ed;
  ed.SetText(app::FieldTextFromHertz(7050000));
  EXPECT_EQ(app::FieldDescription(ed.Text()), app::FieldDescription(ed.ShownText()));
}

TEST(AccessibleTexts, EachLampIsNamedForWhatItShows) {
  struct Case {
    TImageId lamp;
    TLamp shown;
    const char* name;
  };
  for (const Case& c : std::initializer_list<Case>{{TImageId::arrow, TLamp::layout, "Link: not connected"},
                                                   {TImageId::arrow, TLamp::green, "Link: connected"},
                                                   {TImageId::arrow, TLamp::red, "Link: not connected"},
                                                   {TImageId::arrow2, TLamp::layout, "Sent: nothing sent yet"},
                                                   {TImageId::arrow2, TLamp::green, "Sent: green"},
                                                   {TImageId::arrow2, TLamp::amber, "Sent: amber"},
                                                   {TImageId::arrow2, TLamp::red, "Sent: message failed"}}) {
    EXPECT_EQ(app::LampName(c.lamp, c.shown), c.name) << static_cast<int>(c.lamp) << " " << static_cast<int>(c.shown);
  }
  EXPECT_NE(app::LampDescription(TImageId::arrow), "");
  EXPECT_NE(app::LampDescription(TImageId::arrow2), "");
  EXPECT_NE(app::LampDescription(TImageId::arrow), app::LampDescription(TImageId::arrow2));
}

// What TForm1 says a lamp shows is the picture it put there, through a
// whole link's life: connected, two messages that blink, one that fails,
// the port gone. The names a screen reader reads come from that state.
TEST(AccessibleTexts, TheLampStateIsThePictureShown) {
  fake::FakeComm comm;
  fake::ScopedCommApi scoped(&comm);
  TestDir dir;
  FakeView view;
  dir.Write("settings.ini", "COM=COM5\r\nF=07.050.000\r\n");
  auto form = std::make_unique<app::TForm1>(view, dir.path());
  form->Clock = testing_support::OnePeriodPerTick();
  bool present = true;
  form->PresenceTest = [&](int) { return present; };
  EXPECT_EQ(form->Lamp(TImageId::arrow), TLamp::layout);
  EXPECT_EQ(form->Lamp(TImageId::arrow2), TLamp::layout);
  form->FormCreate();
  ASSERT_TRUE(form->LinkReady());

  // The indicator of each colour, as the lamp test of the link reads them.
  auto indicator = [&](TLamp l) -> const app::TBitmap* {
    switch (l) {
      case TLamp::red:
        return &form->Indicator(0);
      case TLamp::green:
        return &form->Indicator(1);
      case TLamp::amber:
        return &form->Indicator(3);
      case TLamp::layout:
        break;
    }
    return nullptr;
  };
  auto shown = [&](TImageId id) -> const app::TBitmap* {
    auto it = view.shown.find(id);
    return it == view.shown.end() ? nullptr : it->second;
  };
  auto tick = [&] {
    form->Dispatch([&] { form->Timer1Timer(); });
    view.RunPosted();
  };
  struct Step {
    const char* what;
    std::function<void()> run;
    TLamp link, sent;
  };
  const Step steps[] = {
      {"start-up", [] {}, TLamp::green, TLamp::layout},
      {"a message", tick, TLamp::green, TLamp::green},
      {"the next", tick, TLamp::green, TLamp::amber},
      {"a message the port refuses",
       [&] {
         comm.SetWriteTakes(3);
         tick();
         comm.SetWriteTakes(0xFFFFFFFF);
       },
       TLamp::green, TLamp::red},
      {"a whole one again", tick, TLamp::green, TLamp::green},
      {"the port gone",
       [&] {
         present = false;
         tick();
       },
       TLamp::red, TLamp::green},
  };
  for (const Step& s : steps) {
    s.run();
    EXPECT_EQ(form->Lamp(TImageId::arrow), s.link) << s.what;
    EXPECT_EQ(form->Lamp(TImageId::arrow2), s.sent) << s.what;
    EXPECT_EQ(shown(TImageId::arrow), indicator(form->Lamp(TImageId::arrow))) << s.what;
    EXPECT_EQ(shown(TImageId::arrow2), indicator(form->Lamp(TImageId::arrow2))) << s.what;
  }
  EXPECT_EQ(app::LampName(TImageId::arrow, form->Lamp(TImageId::arrow)), "Link: not connected");
  form->FormDestroy();
}

}  // namespace
