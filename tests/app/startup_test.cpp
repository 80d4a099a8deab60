#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "app/Unit1.h"
#include "app/file_io.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

using testing_support::FakeView;
using testing_support::TestDir;

namespace {

struct Started {
  TestDir dir;
  FakeView view;
  std::unique_ptr<app::TForm1> form;

  explicit Started(const std::optional<std::string>& settings = std::nullopt, std::set<int> missing = {}) {
    if (settings) dir.Write("settings.ini", *settings);
    view.missingResources = std::move(missing);
    form = std::make_unique<app::TForm1>(view, dir.path());
    form->FormCreate();
    view.RunPosted();
  }
  bool Logged(const std::string& entry) const {
    return std::find(view.log.begin(), view.log.end(), entry) != view.log.end();
  }
};

TEST(Startup, FirstStartCreatesDefaultFileAndRewritesItUnchanged) {
  Started s;
  EXPECT_EQ(s.dir.Read("settings.ini"), app::DefaultSettingsContent());
  EXPECT_EQ(s.view.lcomText, "COM7");
  EXPECT_EQ(s.form->ed.ShownText(), "03.000.000");
  EXPECT_EQ(s.form->Frequency(), 3000000u);
  EXPECT_TRUE(s.form->StartupDone());
  EXPECT_TRUE(s.view.timerEnabled);
  EXPECT_TRUE(s.view.errorBoxes.empty());
}

TEST(Startup, AnUnchangedFileIsNotWrittenAgain) {
  TestDir dir;
  dir.Write("settings.ini", app::DefaultSettingsContent());
  // A year back, as the file system keeps it (some keep less than the clock).
  std::filesystem::last_write_time(dir.File("settings.ini"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  const auto stamp = std::filesystem::last_write_time(dir.File("settings.ini"));
  FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  view.RunPosted();
  EXPECT_TRUE(view.errorBoxes.empty());
  EXPECT_EQ(std::filesystem::last_write_time(dir.File("settings.ini")), stamp);
  EXPECT_EQ(dir.Read("settings.ini"), app::DefaultSettingsContent());
}

TEST(Startup, ClearsTheTemporaryFileAKilledSaveLeft) {
  TestDir dir;
  dir.Write("settings.ini", app::DefaultSettingsContent());
  dir.Write(std::string("settings.ini") + app::kTemporarySuffix, "COM=CO");
  FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  EXPECT_FALSE(std::filesystem::exists(dir.File(std::string("settings.ini") + app::kTemporarySuffix)));
  EXPECT_EQ(dir.Read("settings.ini"), app::DefaultSettingsContent());
}

TEST(Startup, StepsRunInOrder) {
  Started s;
  std::vector<std::string> expected{"double-buffered"};
  for (int i = 1; i <= 13; ++i) expected.push_back("resource " + std::to_string(i));
  expected.insert(expected.end(), {"region", "lcom COM7", "timer on", "post click"});
  EXPECT_EQ(s.view.log, expected);
  EXPECT_EQ(s.form->ed.CurrentIndex(), 1);
  EXPECT_EQ(s.form->SettingsPath(), s.dir.path() + "settings.ini");
  EXPECT_TRUE(s.form->Indicator(0).transparent);
  EXPECT_EQ(s.form->Indicator(0).transparentColor, 0xFFFFFFu);
}

TEST(Startup, StoredValuesAsTheFileSays) {
  struct Case {
    std::string file;
    std::string lcom;
    std::string shown;
    std::string frequency;
  };
  for (const Case& c : std::vector<Case>{
           {"COM=COM3\nF= 3.2  .   \n", "COM3", "03.200.000", "3200000"},
           {"com=COM12\r\n", "COM12", "00.000.000", "0"},
           {"F=\r\nCOM=COM1\r\n", "COM1", "00.000.000", "0"},
           {"\xEF\xBB\xBF"
            "COM=COM3\r\nF=3000000\r\n",
            "", "03.000.000", "3000000"},
           {"F=ab.cde.fgh\r\n", "", "ab.cde.fgh", "3000000"},
       }) {
    Started s(c.file);
    EXPECT_EQ(s.view.lcomText, c.lcom) << c.file;
    EXPECT_EQ(s.form->ed.ShownText(), c.shown) << c.file;
    EXPECT_EQ(std::to_string(s.form->Frequency()), c.frequency) << c.file;
  }
}

TEST(Startup, MissingComLineIsNotAdded) {
  Started s(std::string("F=3000000\r\n"));
  EXPECT_EQ(s.view.lcomText, "");
  EXPECT_EQ(s.dir.Read("settings.ini"), "F=3000000\r\n");
}

TEST(Startup, LoadingFWritesNothing) {
  // The port list's handler writes the file once; loading the field must not
  // write again.
  Started s(std::string("COM=COM2\nF=1234\n"));
  EXPECT_EQ(s.dir.Read("settings.ini"), "COM=COM2\r\nF=1234\r\n");
}

TEST(Startup, ErrorEndsStartupAtThatStepAndShowsTheBox) {
  {
    Started s(std::nullopt, {5});
    ASSERT_EQ(s.view.errorBoxes.size(), 1u);
    EXPECT_EQ(s.view.errorBoxes[0], "Resource 5 not found.");
    EXPECT_FALSE(s.Logged("resource 6"));
    EXPECT_FALSE(s.Logged("region"));
    EXPECT_FALSE(s.view.timerEnabled);
    EXPECT_FALSE(s.form->StartupDone());
  }
  {
    TestDir dir;
    std::filesystem::create_directory(dir.File("settings.ini"));
    FakeView view;
    app::TForm1 form(view, dir.path());
    form.FormCreate();
    // Queued: the box opens from the loop, once start-up has returned.
    EXPECT_TRUE(view.errorBoxes.empty());
    view.RunPosted();
    ASSERT_EQ(view.errorBoxes.size(), 1u);
    EXPECT_NE(view.errorBoxes[0].find("settings.ini"), std::string::npos);
    EXPECT_EQ(view.errorBoxes[0].back(), '.');
    EXPECT_EQ(form.Settings(), nullptr);
    EXPECT_FALSE(view.timerEnabled);
    form.FormDestroy();  // what start-up left undone must not break the end
    EXPECT_TRUE(view.errorBoxes.size() == 1u);
  }
}

// Line ends the save turns into CR LF, so start-up's save has something to
// write and fails.
const std::string kUnsavedSettings = "COM=COM7\nF= 1.  2.  3\n";

// What start-up must have done although its save failed: one box naming the
// file, the stored values in the list, the field and the frequency text, the
// timer on; the file as it was.
std::string StartupWentOn(const FakeView& view, const app::TForm1& form, const TestDir& dir) {
  if (view.errorBoxes.size() != 1) return "boxes: " + std::to_string(view.errorBoxes.size());
  if (view.errorBoxes[0].find("settings.ini") == std::string::npos) return "box: " + view.errorBoxes[0];
  if (!view.timerEnabled || !form.StartupDone()) return "the timer was not started";
  if (form.Frequency() != 1002003 || form.ed.ShownText() != "01.002.003") return "F was not loaded";
  if (!form.Settings() || form.Settings()->Value("COM") != "COM7") return "the settings list lost COM";
  if (std::find(view.log.begin(), view.log.end(), "post click") == view.log.end()) return "no start-up click";
  if (dir.Read("settings.ini") != kUnsavedSettings) return "the file changed";
  return "";
}

TEST(Startup, FailedSaveDoesNotStopTheProgramsJob) {
  TestDir dir;
  dir.Write("settings.ini", kUnsavedSettings);
  ASSERT_TRUE(testing_support::SetReadOnly(dir.File("settings.ini"), true));
  FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  view.RunPosted();
  EXPECT_EQ(StartupWentOn(view, form, dir), "") << "read-only settings.ini";
  EXPECT_NE(view.errorBoxes.at(0).find("read-only"), std::string::npos) << view.errorBoxes[0];
  // The next save that succeeds writes what the list holds.
  ASSERT_TRUE(testing_support::SetReadOnly(dir.File("settings.ini"), false));
  form.ed.SetText("4.5.6");
  EXPECT_EQ(dir.Read("settings.ini"), "COM=COM7\r\nF= 4.  5.  6\r\n");
}

#ifndef _WIN32
// A settings.ini the user may write, in a folder he may not write into: no
// temporary file can be made beside it, so start-up's save rewrites it in
// place, with no box, and start-up goes on as after any save.
TEST(Startup, AWritableFileInAnUnwritableFolderIsSavedInPlace) {
  TestDir dir;
  dir.Write("settings.ini", kUnsavedSettings);
  std::string failure;
  auto body = [&] {
    FakeView view;
    app::TForm1 form(view, dir.path());
    form.FormCreate();
    view.RunPosted();
    if (!view.errorBoxes.empty()) {
      failure = "box: " + view.errorBoxes[0];
    } else if (!view.timerEnabled || !form.StartupDone()) {
      failure = "the timer was not started";
    } else if (dir.Read("settings.ini") != "COM=COM7\r\nF= 1.  2.  3\r\n") {
      failure = "not saved: " + dir.Read("settings.ini");
    }
    if (!failure.empty()) std::cerr << failure << "\n";  // from the child process, when root runs it as nobody
    return failure.empty() ? 0 : 1;
  };
  const int rc = testing_support::RunWhereFolderIsUnwritable(dir, {"settings.ini"}, body);
  if (rc == testing_support::kCannotBecomeNobody) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(rc, 0) << "unwritable folder: " << failure;
}
#endif

TEST(Startup, FieldChangeAfterStartupStoresAndSaves) {
  Started s;
  s.form->ed.SetText("1.2.3");
  EXPECT_EQ(s.form->Frequency(), 1002003u);
  EXPECT_NE(s.dir.Read("settings.ini").find("F= 1.  2.  3\r\n"), std::string::npos);
}

TEST(Startup, DestroyDisablesTimerAndSavesNothing) {
  Started s;
  std::string before = s.dir.Read("settings.ini");
  std::filesystem::remove(s.dir.File("settings.ini"));
  s.form->FormDestroy();
  EXPECT_FALSE(s.view.timerEnabled);
  EXPECT_FALSE(std::filesystem::exists(s.dir.File("settings.ini")));
  EXPECT_EQ(s.form->Settings(), nullptr);
}

TEST(Texts, ErrorBoxFullStopRule) {
  EXPECT_EQ(app::ErrorBoxText("Disk full"), "Disk full.");
  EXPECT_EQ(app::ErrorBoxText("Done."), "Done.");
  EXPECT_EQ(app::ErrorBoxText("What?"), "What?.");  // "?" sorts after "."
  EXPECT_EQ(app::ErrorBoxText("(a)"), "(a)");       // ')' sorts before '.'
  EXPECT_EQ(app::ErrorBoxText("\xCF\xEE\xF0\xF2"), "\xCF\xEE\xF0\xF2.");
  EXPECT_EQ(app::ErrorBoxText(""), "");
}

TEST(Texts, ApplicationTitle) {
  EXPECT_EQ(app::ApplicationTitle("/opt/ddsdial/ddsdial"), "ddsdial");
  EXPECT_EQ(app::ApplicationTitle("C:\\Tools\\DDSDial.exe"), "Ddsdial");
  EXPECT_EQ(app::ApplicationTitle("D:MY.PROG.EXE"), "My.prog");
  // Every letter of the code page after the first: ДДС, and ЇЖЂЎЁ, which
  // mixes the Russian block with the letters of the other alphabets.
  EXPECT_EQ(app::ApplicationTitle("C:\\\xC4\xC4\xD1.exe"), "\xC4\xE4\xF1");
  EXPECT_EQ(app::ApplicationTitle("\xAF\xC6\x80\xA1\xA8.exe"), "\xAF\xE6\x90\xA2\xB8");
}

TEST(Texts, FrequencyFromField) {
  EXPECT_EQ(app::FrequencyFromField(" 3.   .   "), 3000000u);
  EXPECT_EQ(app::FrequencyFromField("  .   .   "), 0u);
  EXPECT_EQ(app::FrequencyFromField("62.999.999"), 62999999u);
  EXPECT_EQ(app::FrequencyFromField("99.999.999"), 99999999u);
  EXPECT_EQ(app::FrequencyFromField("  .   .  1"), 1u);
  EXPECT_EQ(app::FrequencyFromField("ab.cde.fgh"), 3000000u);
  EXPECT_EQ(app::FrequencyFromField("-1.234.567"), 3000000u);
  EXPECT_EQ(app::FrequencyFromField(""), 3000000u);
  // A value beyond the field's eight places is no frequency of it; leading
  // zeros take no place.
  EXPECT_EQ(app::FrequencyFromField("100000000"), 3000000u);
  EXPECT_EQ(app::FrequencyFromField("000000001"), 1u);
}

}  // namespace
