#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <tuple>

#include "app/Unit1.h"
#include "app/mask_edit.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

using app::TEditKey;
using app::TMaskEdit;
using testing_support::FakeView;
using testing_support::TestDir;

namespace {

// A focused field with a clipboard, driven by a small script: characters are
// typed, {Name} presses a key ({S-Name} with Shift), {ClickN} clicks at
// boundary N, {CaretN} puts the caret alone at N.
struct Field {
  TMaskEdit ed;
  std::string clipboard;
  int beeps = 0;
  int changes = 0;
  int focusBacks = 0;
  std::vector<std::string> errors;

  explicit Field(std::string_view text = "3000000", int index = 0) {
    ed.SetText(text);
    ed.OnChange = [this] { ++changes; };
    ed.OnBeep = [this] { ++beeps; };
    ed.OnFocusBack = [this] { ++focusBacks; };
    ed.OnReadClipboard = [this] { return clipboard; };
    ed.OnWriteClipboard = [this](const std::string& s) { clipboard = s; };
    ed.FocusEnter();
    ed.MouseDown(index);
  }

  void Run(std::string_view script) {
    static const std::map<std::string, TEditKey, std::less<>> keys{
        {"Left", TEditKey::Left},   {"Right", TEditKey::Right},   {"Up", TEditKey::Up},
        {"Down", TEditKey::Down},   {"Home", TEditKey::Home},     {"End", TEditKey::End},
        {"Del", TEditKey::Delete},  {"BS", TEditKey::Backspace},  {"Esc", TEditKey::Escape},
        {"Enter", TEditKey::Enter}, {"Copy", TEditKey::Copy},     {"Cut", TEditKey::Cut},
        {"Paste", TEditKey::Paste}, {"All", TEditKey::SelectAll},
    };
    for (size_t i = 0; i < script.size(); ++i) {
      if (script[i] != '{') {
        ed.KeyPress(script[i]);
        continue;
      }
      const size_t close = script.find('}', i);
      std::string name(script.substr(i + 1, close - i - 1));
      i = close;
      if (name.rfind("Click", 0) == 0) {
        ed.MouseDown(std::stoi(name.substr(5)));
      } else if (name.rfind("Caret", 0) == 0) {
        ed.SetCaret(std::stoi(name.substr(5)));
      } else if (name == "Exit") {
        Guard([this] { ed.FocusExit(); });
      } else if (name == "Focus") {
        ed.FocusEnter();
      } else {
        const bool shift = name.rfind("S-", 0) == 0;
        if (shift) name = name.substr(2);
        const TEditKey key = keys.at(name);
        Guard([&] { ed.KeyDown(key, shift); });
      }
    }
  }

  void Guard(const std::function<void()>& f) {
    try {
      f();
    } catch (const app::EDBEditError& e) {
      errors.emplace_back(e.what());
    }
  }
};

TEST(MaskEditFit, ExamplesFitToTenCharacters) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" 3.2  .   ", "03.200.000"}, {"", "00.000.000"},           {"1.2.3", "01.002.003"},
      {"122345.678", "45.678.000"}, {"12.3452678", "12.678.000"}, {"12.345.6782", "12.345.782"},
      {"ab.cde.fgh", "ab.cde.fgh"}, {"3000000", "03.000.000"},    {"12345678", "12.345.678"},
      {"123456789", "89.000.000"},  {"7", "00.000.007"},          {"1.2.3.4", "01.002.3.4"},
      {"-5", "-5.000.000"},         {"..", "00.000.000"},         {"  .   .   ", "00.000.000"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(TMaskEdit::Fit(in), out) << '"' << in << '"';
}

TEST(MaskEditFit, FieldTextWritesZeroAsBlank) {
  TMaskEdit ed;
  EXPECT_EQ(ed.ShownText(), "00.000.000");
  ed.SetText("62500010");
  EXPECT_EQ(ed.ShownText(), "62.500.010");
  EXPECT_EQ(ed.Text(), "62.5  . 1 ");
}

TEST(MaskEditFit, ChangeEventOnlyWhenShownTextChangesAndBeforeSetReturns) {
  TMaskEdit ed;
  std::vector<std::string> seen;
  ed.OnChange = [&] { seen.push_back(ed.ShownText()); };
  ed.SetText("3000000");
  ed.SetText(" 3.   .   ");  // the same shown text
  ed.SetText("03.000.000");
  ed.SetText("4000000");
  EXPECT_EQ(seen, (std::vector<std::string>{"03.000.000", "04.000.000"}));
}

struct KeyCase {
  std::string_view start;
  int index;
  std::string_view script;
  std::string_view shown;
  int current;
  int selLength;
  int beeps;
};

void ExpectCase(const KeyCase& c) {
  Field f(c.start, c.index);
  const std::string before = f.ed.ShownText();
  f.Run(c.script);
  const std::string where = std::string(c.start) + " @" + std::to_string(c.index) + " " + std::string(c.script);
  EXPECT_EQ(f.ed.ShownText(), c.shown) << where;
  EXPECT_EQ(f.ed.CurrentIndex(), c.current) << where;
  EXPECT_EQ(f.ed.SelLength(), c.selLength) << where;
  EXPECT_EQ(f.beeps, c.beeps) << where;
  if (f.ed.ShownText() == before) {
    EXPECT_EQ(f.changes, 0) << where;
  }
}

TEST(MaskEditKeys, TypingAndSeparators) {
  const KeyCase cases[] = {
      {"3000000", 0, "9", "93.000.000", 1, 1, 0},
      {"3000000", 1, "7", "07.000.000", 3, 1, 0},  // over the separator
      {"3000000", 9, "5", "03.000.005", 10, 0, 0},
      {"3000000", 0, "12345678", "12.345.678", 10, 0, 0},
      {"3000000", 0, "{End}7", "03.000.000", 10, 0, 0},  // a digit at the end does nothing
      {"3000000", 2, "5", "03.000.000", 3, 1, 0},        // separator current: it stays
      {"3000000", 6, "x", "03.000.000", 7, 1, 0},
      {"3000000", 0, ".", "03.000.000", 3, 1, 0},
      {"3000000", 4, ".", "03.000.000", 7, 1, 0},
      {"3000000", 8, ".", "03.000.000", 8, 1, 1},  // no group after the last
      {"3000000", 0, "a", "03.000.000", 0, 1, 1},
      {"3000000", 3, " ", "03.000.000", 3, 1, 1},
      {"3000000", 0, "\x01\r\x1b", "03.000.000", 0, 1, 0},  // control characters arrive as keys
      {"3000000", 10, ".", "03.000.000", 10, 0, 1},
      {"12345678", 1, "{S-Right}{S-Right}7", "17.045.678", 3, 1, 0},
      {"12345678", 2, "{S-Right}{S-Right}9", "12.905.678", 4, 1, 0},
      {"12345678", 0, "{All}5", "50.000.000", 1, 1, 0},
  };
  for (const KeyCase& c : cases) ExpectCase(c);
}

TEST(MaskEditKeys, MovingAndDeleting) {
  const KeyCase cases[] = {
      {"12345678", 0, "{Right}", "12.345.678", 1, 1, 0},
      {"12345678", 0, "{Right}{Right}", "12.345.678", 3, 1, 0},
      {"12345678", 9, "{Right}", "12.345.678", 10, 0, 0},
      {"12345678", 0, "{Caret4}{Right}", "12.345.678", 4, 1, 0},  // alone: Right first highlights
      {"12345678", 0, "{Caret10}{Right}", "12.345.678", 10, 0, 0},
      {"12345678", 3, "{Left}", "12.345.678", 1, 1, 0},
      {"12345678", 0, "{Left}", "12.345.678", 0, 1, 0},
      {"12345678", 10, "{Left}", "12.345.678", 9, 1, 0},
      {"12345678", 6, "{Left}", "12.345.678", 5, 1, 0},
      {"12345678", 6, "{Right}", "12.345.678", 7, 1, 0},
      {"12345678", 4, "{Up}{Down}", "12.345.678", 4, 1, 0},
      {"12345678", 5, "{Home}", "12.345.678", 0, 1, 0},
      {"12345678", 5, "{End}", "12.345.678", 10, 0, 0},
      {"12345678", 4, "{Del}", "12.305.678", 4, 1, 0},
      {"12345678", 2, "{Del}", "12.345.678", 2, 1, 0},
      {"12345678", 10, "{Del}", "12.345.678", 10, 0, 0},
      {"12345678", 3, "{BS}", "10.345.678", 1, 1, 0},
      {"12345678", 10, "{BS}", "12.345.670", 9, 1, 0},
      {"12345678", 0, "{BS}", "12.345.678", 0, 1, 0},
      {"12345678", 1, "{S-Right}{S-Right}{Del}", "10.045.678", 1, 1, 0},
      {"12345678", 5, "{S-Home}{BS}", "00.000.678", 0, 1, 0},
  };
  for (const KeyCase& c : cases) ExpectCase(c);
}

TEST(MaskEditKeys, ClipboardPasteRule) {
  struct Case {
    std::string_view clipboard;
    int index;
    std::string_view shown;
    int current;
  };
  const Case cases[] = {
      {"12.345", 0, "12.345.000", 7},     // "." used up at the separator
      {"1.2", 0, "10.200.000", 4},        // "." at a digit place empties it; "2" goes on past the separator
      {"12345678", 0, "12.345.678", 10},  //
      {"999", 8, "03.000.099", 10},       // beyond index 9 is dropped
      {"a1", 0, "01.000.000", 3},         // any other character empties its place
      {"7", 10, "03.000.000", 10},        //
      {"", 4, "03.000.000", 4},           //
      {"5", 2, "03.500.000", 4},          // at a separator a digit goes on to the next place
  };
  for (const Case& c : cases) {
    Field f("3000000", c.index);
    f.clipboard = c.clipboard;
    f.Run("{Paste}");
    EXPECT_EQ(f.ed.ShownText(), c.shown) << c.clipboard;
    EXPECT_EQ(f.ed.CurrentIndex(), c.current) << c.clipboard;
    EXPECT_LE(f.changes, 1);
  }
}

TEST(MaskEditKeys, CopyAndCut) {
  Field f("12345678", 4);
  f.Run("{Copy}");
  EXPECT_EQ(f.clipboard, "4");
  f.Run("{All}{Cut}");
  EXPECT_EQ(f.clipboard, "12.345.678");
  EXPECT_EQ(f.ed.ShownText(), "00.000.000");
  EXPECT_EQ(f.changes, 1);
  f.clipboard = "unchanged";
  f.Run("{End}{Copy}{Cut}");  // nothing selected: the clipboard keeps its text
  EXPECT_EQ(f.clipboard, "unchanged");
  f.Run("{Click0}{S-End}{Paste}");
  EXPECT_EQ(f.ed.ShownText(), "00.000.000");
  EXPECT_EQ(f.ed.CurrentIndex(), 10);
}

TEST(MaskEditKeys, EscapeGoesBackToLastFocusInOrProgramSet) {
  {
    Field f("12345678", 0);
    f.Run("98{Esc}");
    EXPECT_EQ(f.ed.ShownText(), "12.345.678");
    EXPECT_FALSE(f.ed.Modified());
  }
  {
    Field f("12345678", 0);
    f.Run("9{Exit}{Focus}1{Esc}");
    EXPECT_EQ(f.ed.ShownText(), "92.345.678");
    EXPECT_TRUE(f.errors.empty());
  }
  {
    Field f("12345678", 0);
    f.Run("9");
    f.ed.SetText("55555555");
    f.Run("1{Esc}");
    EXPECT_EQ(f.ed.ShownText(), "55.555.555");
  }
  {
    Field f("12345678", 0);
    f.Run("{Esc}{Right}{Esc}");
    EXPECT_EQ(f.changes, 0);
  }
}

TEST(MaskEditValidation, RequiredLastGroupAfterUserEdits) {
  struct Case {
    std::string_view start;
    std::string_view script;
    bool fails;
    int current;  // after a failure
  };
  const Case cases[] = {
      {"3000000", "{Click9}5{Exit}", true, 7},      {"3000000", "{Click9}5{Enter}", true, 7},
      {"12345678", "{Click8}{Del}{Exit}", true, 8}, {"12345678", "9{Exit}", false, 0},
      {"3000000", "{Exit}{Enter}", false, 0},       // the program's text is not validated
      {"3000000", "9{Esc}{Exit}", false, 0},        // nor what Escape brings back
      {"3000000", "{Click1}3{Exit}", false, 0},     // typing the same digit changes nothing
      {"ab.cde.fgh", "{Click0}1{Exit}", false, 0},  // letters are no empty places
  };
  for (const Case& c : cases) {
    Field f(c.start, 0);
    f.Run(c.script);
    const std::string where = std::string(c.start) + " " + std::string(c.script);
    if (!c.fails) {
      EXPECT_TRUE(f.errors.empty()) << where;
      continue;
    }
    ASSERT_EQ(f.errors, std::vector<std::string>{app::kInvalidInputMessage}) << where;
    EXPECT_EQ(f.beeps, 1) << where;
    EXPECT_EQ(f.focusBacks, 1) << where;
    EXPECT_EQ(f.ed.CurrentIndex(), c.current) << where;
    EXPECT_EQ(f.ed.SelLength(), 1) << where;
  }
}

TEST(MaskEditValidation, TypedTextStaysAndEscapeStillReachesTheEarlierOne) {
  Field f("3000000", 9);
  f.Run("5{Exit}");
  ASSERT_EQ(f.errors.size(), 1u);
  EXPECT_EQ(f.ed.ShownText(), "03.000.005");
  f.Run("{Focus}{Esc}");  // the focus coming back is no fresh focus-in
  EXPECT_EQ(f.ed.ShownText(), "03.000.000");
  f.Run("{Exit}");
  EXPECT_EQ(f.errors.size(), 1u);
}

TEST(MaskEditCaret, NoCaretUntilTheFieldFirstHadTheFocus) {
  TMaskEdit ed;
  ed.SetCaret(1);
  EXPECT_LT(ed.IndexAtCaret(), 0);
  ed.FocusEnter();
  EXPECT_EQ(ed.IndexAtCaret(), 1);
  ed.MouseDown(10);
  EXPECT_EQ(ed.IndexAtCaret(), 10);
  EXPECT_TRUE(ed.CaretAlone());
  ed.FocusExit();
  EXPECT_EQ(ed.IndexAtCaret(), 10);
}

// Where a click puts the caret, for edges as a face gives them: the
// separators narrower than the digits.
TEST(MaskEditCaret, AClickGoesToTheNearestBoundaryAndBetweenTwoToTheLeftOne) {
  const std::array<double, TMaskEdit::kLength + 1> lefts = {1, 20, 40, 50, 70, 90, 100, 120, 140, 160, 180};
  const struct {
    double x;
    int boundary;
  } cases[] = {
      {-5, 0}, {10, 0}, {10.5, 0}, {11, 1}, {45, 2}, {46, 3}, {96, 6}, {175, 10}, {500, 10},
  };
  for (const auto& c : cases) EXPECT_EQ(TMaskEdit::BoundaryAt(lefts, c.x), c.boundary) << "x " << c.x;
}

// TForm1 after start-up with the queued click handled.
struct Dial {
  TestDir dir;
  FakeView view;
  app::TForm1 form{view, dir.path()};
  int changes = 0;

  explicit Dial(std::string_view text = "3000000", int index = 0) {
    form.FormCreate();
    form.ed.FocusEnter();
    form.ed.MouseDown(0);
    form.ed.SetText(text);
    form.ed.Select(index);
    auto chained = form.ed.OnChange;
    form.ed.OnChange = [this, chained] {
      ++changes;
      chained();
    };
  }
  std::string StoredF() const {
    return testing_support::SettingsValue(dir.Read("settings.ini"), "F").value_or("<none>");
  }
};

TEST(Wheel, StepsTheDigitAtTheCaretWithinTheLimits) {
  struct Case {
    std::string_view start;
    int index;
    int delta;
    int steps;
    std::vector<std::string_view> shown;  // after each step
  };
  const Case cases[] = {
      {"3000000", 0, 120, 1, {"13.000.000"}},
      {"3000000", 0, -120, 1, {"03.000.000"}},
      {"09999999", 1, 120, 1, {"09.999.999"}},
      {"6000000", 0, 120, 6, {"16.000.000", "26.000.000", "36.000.000", "46.000.000", "56.000.000", "56.000.000"}},
      {"61000000", 1, 120, 2, {"62.000.000", "62.000.000"}},
      {"52000000", 0, 120, 1, {"62.000.000"}},
      {"64000000", 0, 120, 1, {"54.000.000"}},
      {"93000000", 0, -120, 1, {"53.000.000"}},
      {"12345678", 2, 120, 1, {"45.678.000"}},
      {"12345678", 2, -120, 1, {"45.678.000"}},
      {"12345678", 6, 1, 1, {"12.678.000"}},
      {"12345678", 10, 120, 1, {"12.345.782"}},
      {"12345678", 10, -120, 1, {"12.345.780"}},
      {"3000000", 9, 0, 1, {"03.000.000"}},                // zero counts as down
      {"3000000", 9, 7, 2, {"03.000.001", "03.000.002"}},  // only the sign counts
      {"ab.cde.fgh", 1, 120, 1, {"a2.cde.fgh"}},
  };
  for (const Case& c : cases) {
    Dial d(c.start, c.index);
    for (int s = 0; s < c.steps; ++s) {
      d.form.FormMouseWheel(c.delta);
      EXPECT_EQ(d.form.ed.ShownText(), c.shown[static_cast<size_t>(s)]) << c.start << " @" << c.index << " step " << s;
      EXPECT_EQ(d.form.ed.CurrentIndex(), c.index);
      EXPECT_TRUE(d.form.ed.CaretAlone());
    }
  }
}

TEST(Wheel, AChangeWritesOnceAndRenewsTheFrequencyText) {
  Dial d("3000000", 0);
  d.form.FormMouseWheel(120);
  EXPECT_EQ(d.changes, 1);
  EXPECT_EQ(d.StoredF(), "13.   .   ");
  EXPECT_EQ(d.form.Settings()->Value("F"), "13.   .   ");
  EXPECT_EQ(d.form.Frequency(), 13000000u);
}

TEST(Wheel, NoChangeWritesNothing) {
  for (auto [start, index, delta] : {std::tuple{"3000000", 0, -120}, {"09999999", 1, 120}, {"56000000", 0, 120}}) {
    Dial d(start, index);
    const std::uint32_t frequency = d.form.Frequency();
    std::filesystem::remove(d.dir.File("settings.ini"));
    d.form.FormMouseWheel(delta);
    EXPECT_FALSE(std::filesystem::exists(d.dir.File("settings.ini"))) << start;
    EXPECT_EQ(d.changes, 0);
    EXPECT_EQ(d.form.Frequency(), frequency);
  }
}

// What the field shows is what goes out, saved or not; the failure is shown.
TEST(Wheel, FailedSaveRenewsTheFrequencyTextAndIsReported) {
  Dial d("3000000", 1);
  d.form.ed.Select(4);
  std::filesystem::remove(d.dir.File("settings.ini"));
  std::filesystem::create_directory(d.dir.File("settings.ini"));
  d.form.Dispatch([&] { d.form.FormMouseWheel(120); });
  d.view.RunPosted();
  ASSERT_EQ(d.view.errorBoxes.size(), 1u);
  EXPECT_EQ(d.form.ed.ShownText(), "03.010.000");
  EXPECT_EQ(d.form.Settings()->Value("F"), " 3. 1 .   ");
  EXPECT_EQ(d.form.Frequency(), 3010000u);
  EXPECT_FALSE(d.form.ed.CaretAlone());  // the step ended before setting the caret
}

TEST(Wheel, NothingWithoutACaret) {
  TestDir dir;
  FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  form.FormMouseWheel(120);
  EXPECT_EQ(form.ed.ShownText(), "03.000.000");
}

TEST(Wheel, BeforeStartupTheChangeHandlerDoesNothing) {
  TestDir dir;
  FakeView view;
  app::TForm1 form(view, dir.path());
  form.ed.FocusEnter();
  form.FormMouseWheel(120);
  EXPECT_EQ(form.ed.ShownText(), "10.000.000");
  EXPECT_EQ(form.Frequency(), 3000000u);
  EXPECT_FALSE(std::filesystem::exists(dir.File("settings.ini")));
}

TEST(FieldInTheForm, TypingSavesAndValidationGoesThroughTheView) {
  Dial d("3000000", 0);
  d.form.Dispatch([&] { d.form.ed.KeyPress('9'); });
  EXPECT_EQ(d.form.Frequency(), 93000000u);
  EXPECT_EQ(d.StoredF(), "93.   .   ");
  d.form.Dispatch([&] { d.form.ed.FocusExit(); });
  d.view.RunPosted();
  EXPECT_EQ(d.view.errorBoxes, std::vector<std::string>{"Invalid input value.  Use escape key to abandon changes."});
  EXPECT_EQ(d.view.beeps, 1);
  EXPECT_EQ(d.view.log.back(), "error Invalid input value.  Use escape key to abandon changes.");
  EXPECT_EQ(d.view.log[d.view.log.size() - 2], "focus field");
  EXPECT_EQ(d.form.ed.CurrentIndex(), 7);
  d.form.ed.FocusEnter();
  d.form.Dispatch([&] { d.form.ed.KeyDown(TEditKey::Escape); });
  EXPECT_EQ(d.form.Frequency(), 3000000u);
  EXPECT_EQ(d.StoredF(), " 3.   .   ");
  d.form.Dispatch([&] { d.form.ed.KeyPress('x'); });
  EXPECT_EQ(d.view.beeps, 2);
}

}  // namespace
