#include "app/settings.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>

#include "app/file_io.h"
#include "tests/app/test_dir.h"

using namespace std::string_literals;
using app::TSettings;
using testing_support::FileHolder;
using testing_support::SetReadOnly;
using testing_support::TestDir;

namespace {

struct StoreCase {
  const char* name;
  std::string file;  // bytes on disk before
  const char* key;
  const char* value;
  std::string expected;  // bytes on disk after load, store, save
};

class SettingsStoreTest : public ::testing::TestWithParam<StoreCase> {};

TEST_P(SettingsStoreTest, LoadStoreSaveGivesExactBytes) {
  const StoreCase& c = GetParam();
  TestDir dir;
  dir.Write("settings.ini", c.file);
  TSettings s = app::LoadSettings(dir.File("settings.ini"));
  s.Store(c.key, c.value);
  app::SaveSettings(dir.File("settings.ini"), s);
  EXPECT_EQ(dir.Read("settings.ini"), c.expected);
}

const std::string kDefault = app::DefaultSettingsContent();

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsStoreTest,
    ::testing::Values(
        StoreCase{"DefaultSameValue", kDefault, "COM", "COM7", kDefault},
        StoreCase{"LfLineEndsBecomeCrLf", "a=1\nCOM=COM3\nF=5\n", "F", "6", "a=1\r\nCOM=COM3\r\nF=6\r\n"},
        StoreCase{"LoneCrEndsALine", "x\rCOM=COM1\r\r\nz", "COM", "COM2", "x\r\nCOM=COM2\r\n\r\nz\r\n"},
        StoreCase{"LowercaseNameRewrittenUnderProgramSpelling", "com=COM3\r\nCOM=COM9\r\n", "COM", "COM5",
                  "COM=COM5\r\nCOM=COM9\r\n"},
        StoreCase{"MissingKeyAppendedAfterTrailingEmptyLines", "Developer=x\r\n\r\n\r\n", "COM", "COM4",
                  "Developer=x\r\n\r\n\r\nCOM=COM4\r\n"},
        StoreCase{"EmptyValueDeletesFirstEntryOnly", "COM=COM1\r\nCOM=COM2\r\n", "COM", "", "COM=COM2\r\n"},
        StoreCase{"EmptyValueWithoutEntryAddsNothing", "F=1\r\n", "COM", "", "F=1\r\n"},
        StoreCase{"BlanksAroundEqualsAreAnotherName", "COM = COM3\r\n", "COM", "COM6", "COM = COM3\r\nCOM=COM6\r\n"},
        StoreCase{"ByteOrderMarkHidesFirstEntry",
                  "\xEF\xBB\xBF"
                  "COM=COM3\r\n",
                  "COM", "COM8",
                  "\xEF\xBB\xBF"
                  "COM=COM3\r\nCOM=COM8\r\n"},
        StoreCase{"TextAfterNulIsDropped", "COM=COM1\r\nF=1\0junk\r\nmore"s, "COM", "COM1", "COM=COM1\r\nF=1\r\n"},
        StoreCase{"LastLineGetsALineEnd", "COM=COM1", "F", "2", "COM=COM1\r\nF=2\r\n"},
        StoreCase{"EmptyFile", "", "F", "  .   .  1", "F=  .   .  1\r\n"},
        StoreCase{"ValueKeepsFurtherEqualsAndOtherBytes", "F=a=b\xE9\r\n", "COM", "COM1", "F=a=b\xE9\r\nCOM=COM1\r\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SettingsLookUp, CaseInsensitiveNameExactOtherwise) {
  TSettings s = TSettings::Parse("junk\r\ncom=COM3\r\nCOM=COM9\r\n F=1\r\nf=2=3\r\nempty=\r\n");
  EXPECT_EQ(s.Value("COM"), "COM3");
  EXPECT_EQ(s.Value("F"), "2=3");
  EXPECT_EQ(s.Value("empty"), "");
  EXPECT_EQ(s.Value("junk"), "");
  EXPECT_EQ(s.Value("missing"), "");
  // Cyrillic names fold case as the Russian code page does: "Порт" finds
  // "пОРТ", "Ђак" finds "ђАК".
  const TSettings cyrillic = TSettings::Parse("\xEF\xCE\xD0\xD2=7\r\n\x90\xC0\xCA=8\r\n");
  EXPECT_EQ(cyrillic.Value("\xCF\xEE\xF0\xF2"), "7");
  EXPECT_EQ(cyrillic.Value("\x80\xE0\xEA"), "8");
}

TEST(SettingsParse, DefaultContentIsFiveLinesLastEmpty) {
  TSettings s = TSettings::Parse(kDefault);
  ASSERT_EQ(s.Lines().size(), 5u);
  EXPECT_EQ(s.Lines()[0], "Developer=Morvane");
  EXPECT_EQ(s.Lines()[1].rfind("H-page=http", 0), 0u);
  EXPECT_EQ(s.Lines()[2], "COM=COM7");
  EXPECT_EQ(s.Lines()[3], "F=3000000");
  EXPECT_EQ(s.Lines()[4], "");
  EXPECT_EQ(kDefault.substr(kDefault.size() - 4), "\r\n\r\n");
}

TEST(SettingsParse, HostileBytesNeverBreakIt) {
  std::string big(1 << 20, 'x');
  std::string noEnds(300000, '=');
  std::string invalidUtf8 = "\xFF\xFE\xC3\x28\xA0\xA1=\x80\r\nCOM=\xE2\x82\r\n";
  for (const std::string& bytes : {big, big + "\r\nCOM=COM1", noEnds, invalidUtf8, std::string(5000, '\0'),
                                   std::string(100000, '\r'), std::string(100000, '\n')}) {
    TSettings s = TSettings::Parse(bytes);
    std::string out = s.Serialize();
    EXPECT_EQ(TSettings::Parse(out).Lines(), s.Lines());
  }
  EXPECT_EQ(TSettings::Parse(big + "\r\nCOM=COM1").Value("COM"), "COM1");
  EXPECT_EQ(TSettings::Parse(invalidUtf8).Value("COM"), "\xE2\x82");
  EXPECT_EQ(TSettings::Parse(std::string(100000, '\n')).Lines().size(), 100000u);
}

TEST(SettingsFile, ExistenceTestDoesNotTakeADirectory) {
  TestDir dir;
  EXPECT_FALSE(app::FileExists(dir.File("settings.ini")));
  std::filesystem::create_directory(dir.File("settings.ini"));
  EXPECT_FALSE(app::FileExists(dir.File("settings.ini")));
  EXPECT_THROW(app::CreateDefaultSettings(dir.File("settings.ini")), app::EFileError);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("settings.ini")));
}

TEST(SettingsFile, CreateWritesDefaultBytesAndLeavesNoTemporaryFile) {
  TestDir dir;
  app::CreateDefaultSettings(dir.File("settings.ini"));
  EXPECT_TRUE(app::FileExists(dir.File("settings.ini")));
  EXPECT_EQ(dir.Read("settings.ini"), kDefault);
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

// A save that would write the bytes already on disk writes nothing: the file
// keeps its time, its place (a symbolic link stays one), and a read-only one
// is no failure then.
TEST(SettingsFile, SavingTheBytesOnDiskWritesNothing) {
  TestDir dir;
  const std::string bytes = "COM=COM7\r\nF=3000000\r\n";
  dir.Write("settings.ini", bytes);
  // A year back, as the file system keeps it (some keep less than the clock).
  std::filesystem::last_write_time(dir.File("settings.ini"),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  const auto stamp = std::filesystem::last_write_time(dir.File("settings.ini"));
  app::SaveSettings(dir.File("settings.ini"), TSettings::Parse(bytes));
  EXPECT_EQ(std::filesystem::last_write_time(dir.File("settings.ini")), stamp);
  ASSERT_TRUE(SetReadOnly(dir.File("settings.ini"), true));
  EXPECT_NO_THROW(app::SaveSettings(dir.File("settings.ini"), TSettings::Parse(bytes)));
  EXPECT_EQ(std::filesystem::last_write_time(dir.File("settings.ini")), stamp);
  // Other bytes are still a failure.
  EXPECT_THROW(app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("COM=COM9\r\nF=3000000\r\n")),
               app::EFileError);
  ASSERT_TRUE(SetReadOnly(dir.File("settings.ini"), false));
  app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("COM=COM8\r\nF=3000000\r\n"));
  EXPECT_NE(std::filesystem::last_write_time(dir.File("settings.ini")), stamp);
  EXPECT_EQ(dir.Read("settings.ini"), "COM=COM8\r\nF=3000000\r\n");
}

#ifndef _WIN32
TEST(SettingsFile, ALinkedSettingsFileStaysALinkWhenNothingChanges) {
  TestDir dir;
  std::filesystem::create_directory(dir.File("kept"));
  dir.Write("kept/settings.ini", app::DefaultSettingsContent());
  std::filesystem::create_symlink(dir.File("kept/settings.ini"), dir.File("settings.ini"));
  app::SaveSettings(dir.File("settings.ini"), TSettings::Parse(app::DefaultSettingsContent()));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("settings.ini")));
  EXPECT_EQ(dir.Read("kept/settings.ini"), app::DefaultSettingsContent());
}
#endif

TEST(SettingsFile, ReadOnlyFileFailsAndStaysAsItWas) {
  TestDir dir;
  dir.Write("settings.ini", "COM=COM1\r\n");
  ASSERT_TRUE(SetReadOnly(dir.File("settings.ini"), true));
  TSettings s = app::LoadSettings(dir.File("settings.ini"));
  s.Store("COM", "COM2");
  try {
    app::SaveSettings(dir.File("settings.ini"), s);
    FAIL() << "saving a read-only file succeeded";
  } catch (const app::EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("settings.ini"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
  }
  EXPECT_EQ(dir.Read("settings.ini"), "COM=COM1\r\n");
  // The list keeps the value; once the file is writable again it lands.
  ASSERT_TRUE(SetReadOnly(dir.File("settings.ini"), false));
  app::SaveSettings(dir.File("settings.ini"), s);
  EXPECT_EQ(dir.Read("settings.ini"), "COM=COM2\r\n");
}

#ifndef _WIN32
// Root's file, readable by all, in a folder the user nobody may write into:
// nobody may not write the file, although the folder would let a rename
// replace it. It is not read-only: it is root's, and the message says so.
TEST(SettingsFile, AFileThisUserMayNotWriteNamesItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TestDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.Write("settings.ini", "COM=COM1\r\n");
  ASSERT_EQ(::chmod(dir.File("settings.ini").c_str(), 0644), 0);
  const int rc = testing_support::RunAsNobody([&] {
    try {
      app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("COM=COM2"));
      return 1;
    } catch (const app::EFileError& e) {
      const std::string message = e.what();
      return message.find("Access is denied (the file belongs to root)") != std::string::npos &&
                     message.find("read-only") == std::string::npos
                 ? 0
                 : 2;
    }
  });
  if (rc < 0) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(rc, 0) << (rc == 1 ? "replaced the file" : "did not name the owner");
  EXPECT_EQ(dir.Read("settings.ini"), "COM=COM1\r\n");
  // Root may write it (a file with no write bit at all stays read-only for
  // root too: ReadOnlyFileFailsAndStaysAsItWas).
  app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("COM=COM2"));
  EXPECT_EQ(dir.Read("settings.ini"), "COM=COM2\r\n");
}
#endif

TEST(SettingsFile, FileHeldByAnotherProgramFailsToLoadAndToSave) {
  TestDir dir;
  dir.Write("settings.ini", "COM=COM1\r\n");
  FileHolder other(dir.File("settings.ini"));
  ASSERT_TRUE(other.held());
  for (auto attempt : {+[](const std::string& f) { app::LoadSettings(f); },
                       +[](const std::string& f) { app::SaveSettings(f, TSettings::Parse("COM=COM9")); }}) {
    try {
      attempt(dir.File("settings.ini"));
      ADD_FAILURE() << "a file held by another program was opened";
    } catch (const app::EFileError& e) {
      EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos) << e.what();
    }
  }
  other.Release();
  EXPECT_EQ(dir.Read("settings.ini"), "COM=COM1\r\n");
  app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("COM=COM9"));
  EXPECT_EQ(dir.Read("settings.ini"), "COM=COM9\r\n");
}

std::vector<std::string> Names(const TestDir& dir) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The one temporary file a save writes beside settings.ini.
const std::string kTemporary = std::string("settings.ini") + app::kTemporarySuffix;

// A save killed before its rename leaves its temporary file; the next save
// clears it, and so does start-up.
TEST(SettingsFile, ALeftoverTemporaryFileIsClearedByTheNextSave) {
  TestDir dir;
  dir.Write("settings.ini", "F=1\r\n");
  dir.Write(kTemporary, "F=");
  app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("F=2"));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(dir.Read("settings.ini"), "F=2\r\n");
  dir.Write(kTemporary, "F=");
  app::RemoveLeftoverTemporary(dir.File("settings.ini"));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"settings.ini"});
}

// A temporary file that another save holds is no leftover: it stays, and
// this save says the file is in use.
TEST(SettingsFile, ATemporaryFileAnotherSaveHoldsIsNotRemoved) {
  TestDir dir;
  dir.Write("settings.ini", "F=1\r\n");
  dir.Write(kTemporary, "F=");
  FileHolder other(dir.File(kTemporary));
  ASSERT_TRUE(other.held());
  try {
    app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("F=2"));
    ADD_FAILURE() << "saved";
  } catch (const app::EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos) << e.what();
  }
  app::RemoveLeftoverTemporary(dir.File("settings.ini"));
  EXPECT_TRUE(std::filesystem::exists(dir.File(kTemporary)));
  other.Release();
  app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("F=2"));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(dir.Read("settings.ini"), "F=2\r\n");
}

// What the program did not make stays where it is, and is never followed:
// the save fails instead.
TEST(SettingsFile, WhatStandsAtTheTemporaryNameAndIsNotOursStays) {
  struct Case {
    const char* name;
    std::function<void(const TestDir&)> plant;
  };
  std::vector<Case> cases{
      {"a folder", [](const TestDir& d) { std::filesystem::create_directory(d.File(kTemporary)); }},
#ifndef _WIN32
      {"a link to a file of somebody else's",
       [](const TestDir& d) { std::filesystem::create_symlink(d.File("victim"), d.File(kTemporary)); }},
      {"a dangling link",
       [](const TestDir& d) { std::filesystem::create_symlink(d.File("nothing"), d.File(kTemporary)); }},
#endif
  };
#ifndef _WIN32
  if (::geteuid() == 0) {
    cases.push_back({"a file of another user", [](const TestDir& d) {
                       d.Write(kTemporary, "theirs");
                       ASSERT_EQ(
                           ::chown(d.File(kTemporary).c_str(), testing_support::kNobody, testing_support::kNogroup), 0);
                     }});
  }
#endif
  for (const Case& c : cases) {
    TestDir dir;
    dir.Write("settings.ini", "F=1\r\n");
    dir.Write("victim", "keep");
    c.plant(dir);
    const auto before = Names(dir);
    try {
      app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("F=2"));
      ADD_FAILURE() << c.name << ": saved";
    } catch (const app::EFileError& e) {
      EXPECT_NE(std::string(e.what()).find("temporary"), std::string::npos) << c.name << ": " << e.what();
    }
    app::RemoveLeftoverTemporary(dir.File("settings.ini"));
    EXPECT_EQ(Names(dir), before) << c.name;
    EXPECT_EQ(dir.Read("settings.ini"), "F=1\r\n") << c.name;
    EXPECT_EQ(dir.Read("victim"), "keep") << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir.File("nothing"))) << c.name;
  }
}

#ifndef _WIN32
// A leftover of ours in a folder the user may not write into cannot go, and
// no temporary file could be made beside it either: the save rewrites the
// file in place and leaves the leftover as it is.
TEST(SettingsFile, ALeftoverThatCannotBeRemovedLeavesTheSaveInPlace) {
  TestDir dir;
  dir.Write("settings.ini", "F=1\r\n");
  dir.Write(kTemporary, "F=");
  std::string message;
  auto save = [&] {
    try {
      app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("F=2"));
      return 0;
    } catch (const app::EFileError& e) {
      message = e.what();
      return 1;
    }
  };
  const int rc = testing_support::RunWhereFolderIsUnwritable(dir, {"settings.ini", kTemporary}, save);
  if (rc == testing_support::kCannotBecomeNobody) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(rc, 0) << message;
  EXPECT_EQ(dir.Read("settings.ini"), "F=2\r\n");
  EXPECT_EQ(dir.Read(kTemporary), "F=");
}

// Saves in a child process killed at random moments, again and again: the
// folder never holds more than one leftover, settings.ini is always one of
// the files written whole, and the next save leaves settings.ini alone.
TEST(SettingsFile, KillsDuringSavesLeaveAtMostOneLeftover) {
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}), 1)
      << "fork needs a single-threaded test process";
  TestDir dir;
  const std::string path = dir.File("settings.ini");
  app::ReplaceFile(path, "F=start\r\n");
  std::mt19937 random(20240611);
  size_t most = 0;
  int withLeftover = 0;
  const int rounds = 200;
  for (int round = 0; round < rounds; ++round) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (unsigned i = 0;; ++i) {
        try {
          app::ReplaceFile(path, "F=" + std::string(1 + i % 5000, 'x') + "\r\n");
        } catch (...) {
        }
      }
    }
    ::usleep(200 + random() % 3000);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    const auto names = Names(dir);
    most = std::max(most, names.size() - 1);
    if (names.size() > 1) ++withLeftover;
    const std::string now = dir.Read("settings.ini");
    ASSERT_TRUE(now == "F=start\r\n" ||
                (now.size() >= 5 && now.rfind("F=x", 0) == 0 && now.find_first_not_of('x', 2) == now.size() - 2 &&
                 now.substr(now.size() - 2) == "\r\n"))
        << "round " << round << ": a part of a file";
  }
  RecordProperty("KillsThatLeftAFile", withLeftover);
  EXPECT_LE(most, 1u) << withLeftover << " of " << rounds << " kills left a file";
  app::SaveSettings(path, TSettings::Parse("F=end"));
  EXPECT_EQ(Names(dir), std::vector<std::string>{"settings.ini"});
  EXPECT_EQ(dir.Read("settings.ini"), "F=end\r\n");
}
#endif

TEST(SettingsFile, UnwritableFolderFailsWithoutTouchingTheFile) {
  TestDir dir;
  EXPECT_THROW(app::SaveSettings(dir.File("no-such-folder/settings.ini"), TSettings::Parse("a")), app::EFileError);
  EXPECT_THROW(app::LoadSettings(dir.File("missing.ini")), app::EFileError);
}

}  // namespace
