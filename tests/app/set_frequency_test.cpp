// The window's one way in for control channels, whatever their protocol:
// SetFrequency with each of its outcomes, and State, on a started window in
// a scratch folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "app/Unit1.h"
#include "tests/serial/fake_comm.h"

// After the serial headers: on Windows it brings <windows.h>, whose macros
// would rename what they declare.
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

namespace {

using app::TSetOutcome;
using testing_support::FakeView;
using testing_support::TestDir;

// A view whose field fails to show its next change, once armed.
class FailingView : public FakeView {
 public:
  bool failNextChange = false;
  void FieldChanged() override {
    if (!failNextChange) return;
    failNextChange = false;
    throw std::runtime_error("The field could not be drawn");
  }
};

// A window started on a settings file that holds 3000000 Hz.
struct Window {
  TestDir dir;
  FailingView view;
  std::unique_ptr<app::TForm1> form;

  explicit Window(std::set<int> missingResources = {}) {
    dir.Write("settings.ini", "COM=COM5\r\nF= 3.   .   \r\n");
    view.missingResources = std::move(missingResources);
    form = std::make_unique<app::TForm1>(view, dir.path());
    form->Clock = testing_support::OnePeriodPerTick();
    form->FormCreate();
  }
};

TEST(SetFrequency, EachOutcomeAsTheWindowAndTheFileShowIt) {
  enum TSetUp { started, startupFailed, readOnlyFile, fieldFails };
  struct Case {
    const char* name;
    TSetUp setUp;
    std::int64_t hertz;
    TSetOutcome outcome;
    std::uint32_t frequency;  // afterwards
    const char* stored;       // F= line of settings.ini afterwards
    const char* shown;        // the field afterwards; nullptr: not asked
    bool box;                 // an error box, with the result's error
  };
  for (const Case& c : std::vector<Case>{
           {"in range", started, 7050000, TSetOutcome::Taken, 7050000, "F= 7. 5 .   ", "07.050.000", false},
           {"zero", started, 0, TSetOutcome::Taken, 0, "F=  .   .   ", "00.000.000", false},
           {"highest", started, 99999999, TSetOutcome::Taken, 99999999, "F=99.999.999", "99.999.999", false},
           {"unchanged", started, 3000000, TSetOutcome::Taken, 3000000, "F= 3.   .   ", "03.000.000", false},
           {"one above", started, 100000000, TSetOutcome::OutOfRange, 3000000, "F= 3.   .   ", "03.000.000", false},
           {"negative", started, -1, TSetOutcome::OutOfRange, 3000000, "F= 3.   .   ", "03.000.000", false},
           // 2^32 + 7050000 would be 7050000 cut to 32 bits.
           {"beyond 32 bits", started, (std::int64_t{1} << 32) + 7050000, TSetOutcome::OutOfRange, 3000000,
            "F= 3.   .   ", "03.000.000", false},
           {"largest", started, std::numeric_limits<std::int64_t>::max(), TSetOutcome::OutOfRange, 3000000,
            "F= 3.   .   ", "03.000.000", false},
           {"lowest", started, std::numeric_limits<std::int64_t>::min(), TSetOutcome::OutOfRange, 3000000,
            "F= 3.   .   ", "03.000.000", false},
           // The box of the failed start-up is the only one.
           {"before start-up", startupFailed, 7050000, TSetOutcome::NotStarted, 3000000, "F= 3.   .   ", nullptr,
            false},
           // What the field shows is what goes out, saved or not.
           {"failed save", readOnlyFile, 7050000, TSetOutcome::TakenNotSaved, 7050000, "F= 3.   .   ", "07.050.000",
            true},
           {"failed before taken", fieldFails, 7050000, TSetOutcome::Failed, 3000000, "F= 3.   .   ", nullptr, true},
       }) {
    SCOPED_TRACE(c.name);
    Window w(c.setUp == startupFailed ? std::set<int>{7} : std::set<int>{});
    ASSERT_EQ(w.form->StartupDone(), c.setUp != startupFailed);
    w.view.RunPosted();
    const size_t boxesBefore = w.view.errorBoxes.size();
    if (c.setUp == readOnlyFile) {
      ASSERT_TRUE(testing_support::SetReadOnly(w.dir.File("settings.ini"), true));
    }
    w.view.failNextChange = c.setUp == fieldFails;

    const app::TSetResult r = w.form->SetFrequency(c.hertz);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(w.form->Frequency(), c.frequency);
    EXPECT_EQ(w.form->State().frequency, c.frequency);
    if (c.shown) {
      EXPECT_EQ(w.form->ed.ShownText(), c.shown);
    }
    EXPECT_NE(w.dir.Read("settings.ini").find(std::string("\r\n") + c.stored + "\r\n"), std::string::npos)
        << w.dir.Read("settings.ini");
    w.view.RunPosted();
    if (c.box) {
      ASSERT_EQ(w.view.errorBoxes.size(), boxesBefore + 1);
      EXPECT_FALSE(r.error.empty());
      EXPECT_EQ(w.view.errorBoxes.back(), app::ErrorBoxText(r.error));
    } else {
      EXPECT_EQ(w.view.errorBoxes.size(), boxesBefore);
      EXPECT_TRUE(r.error.empty()) << r.error;
    }
    testing_support::SetReadOnly(w.dir.File("settings.ini"), false);
  }
}

TEST(SetFrequency, ValueNotSavedIsSavedWhenSetAgain) {
  Window w;
  ASSERT_TRUE(testing_support::SetReadOnly(w.dir.File("settings.ini"), true));
  EXPECT_EQ(w.form->SetFrequency(7050000).outcome, TSetOutcome::TakenNotSaved);
  ASSERT_TRUE(testing_support::SetReadOnly(w.dir.File("settings.ini"), false));
  // The field shows it already, so nothing changes in it; the save is made
  // all the same.
  EXPECT_EQ(w.form->SetFrequency(7050000).outcome, TSetOutcome::Taken);
  EXPECT_NE(w.dir.Read("settings.ini").find("\r\nF= 7. 5 .   \r\n"), std::string::npos);
}

TEST(SetFrequency, CaretStaysWhereTheUserHadIt) {
  Window w;
  w.form->ed.FocusEnter();
  w.form->ed.SetCaret(4);
  EXPECT_EQ(w.form->SetFrequency(12345678).outcome, TSetOutcome::Taken);
  EXPECT_EQ(w.form->ed.ShownText(), "12.345.678");
  EXPECT_EQ(w.form->ed.IndexAtCaret(), 4);
}

TEST(FormState, IsWhatTheWindowHoldsAndSends) {
  fake::FakeComm comm;
  fake::ScopedCommApi scoped(&comm);
  bool present = true;
  Window w;
  w.form->PresenceTest = [&present](int) { return present; };
  // Start-up opened COM5 on the recording driver.
  w.form->Dispatch([&] { w.form->Timer1Timer(); });
  EXPECT_EQ(comm.Written(), "3000000");
  app::TFormState s = w.form->State();
  EXPECT_EQ(s.frequency, 3000000u);
  EXPECT_EQ(s.port, "COM5");
  EXPECT_TRUE(s.linkUp);

  ASSERT_EQ(w.form->SetFrequency(7050000).outcome, TSetOutcome::Taken);
  EXPECT_EQ(w.form->State().frequency, 7050000u);
  w.form->Dispatch([&] { w.form->Timer1Timer(); });
  EXPECT_EQ(comm.Written(),
            "3000000"
            "7050000");

  present = false;
  w.form->Dispatch([&] { w.form->Timer1Timer(); });
  s = w.form->State();
  EXPECT_FALSE(s.linkUp);
  EXPECT_EQ(s.frequency, 7050000u);
  EXPECT_EQ(s.port, "COM5");
  w.form->FormDestroy();
}

}  // namespace
