// A Linux save where the settings file is not a plain file of the user's in
// a folder of his: a symbolic link (a dotfiles repository, a shared folder),
// a folder he may not write into, a file of another owner, and the file one
// run as root leaves behind. Root may write anywhere, so where a case needs a
// user without rights, it runs as nobody in a child process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/file_io.h"
#include "app/settings.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

namespace {

using app::TSettings;
using testing_support::FakeView;
using testing_support::kNobody;
using testing_support::kNogroup;
using testing_support::TestDir;

const std::string kTemporary = std::string("settings.ini") + app::kTemporarySuffix;

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

std::string LinkText(const std::string& path) {
  std::error_code ec;
  return std::filesystem::read_symlink(path, ec).string();
}

// The names in a folder, settings.ini's temporary file among them if a save
// left it.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The message of the save's failure; empty when it saved.
std::string SaveFails(const std::string& path, const std::string& lines) {
  try {
    app::SaveSettings(path, TSettings::Parse(lines));
    return {};
  } catch (const app::EFileError& e) {
    return e.what();
  }
}

// A check's failure inside a body that may run in a child process, whose
// variables the test never sees: said on standard error, answered as code.
int Failed(int code, const std::string& why) {
  std::cerr << why << "\n";
  return code;
}

// Each kind of link a user makes: the bytes go where the chain ends, atomically
// beside that end, and every link of the chain stays as it was.
TEST(SettingsLink, ASaveWritesWhereTheLinkLeadsAndTheLinkStays) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, its target as written
    std::string end;                                         // the real file, in the folder
  };
  const Case cases[] = {
      {"relative, into a folder beside it", {{"settings.ini", "real/settings.ini"}}, "real/settings.ini"},
      {"up and down again", {{"settings.ini", "../dots/ddsdial.ini"}}, "../dots/ddsdial.ini"},
      {"a chain: each relative to its own folder",
       {{"settings.ini", "a/first"}, {"a/first", "../b/second"}, {"b/second", "real.ini"}},
       "b/real.ini"},
      {"absolute", {{"settings.ini", "@/abs/settings.ini"}}, "abs/settings.ini"},
  };
  for (const Case& c : cases) {
    TestDir root;
    const std::string program = root.File("program/");
    for (const char* d : {"program/real", "program/a", "program/b", "program/abs", "dots"}) {
      std::filesystem::create_directories(root.File(d));
    }
    const std::string end = program + c.end;
    std::ofstream(end, std::ios::binary) << "COM=COM3\r\nF=1\r\n";
    ASSERT_EQ(::chmod(end.c_str(), 0640), 0);
    for (const auto& [link, target] : c.links) {
      const std::string to = target[0] == '@' ? root.File("program" + target.substr(1)) : target;
      std::filesystem::create_symlink(to, program + link);
    }
    app::SaveSettings(program + "settings.ini", TSettings::Parse("COM=COM3\r\nF=7050000\r\n"));
    std::ifstream in(end, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "COM=COM3\r\nF=7050000\r\n") << c.name;
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(program + link)) << c.name << ": " << link;
      if (target[0] != '@') {
        EXPECT_EQ(LinkText(program + link), target) << c.name;
      }
    }
    EXPECT_EQ(Stat(end).st_mode & 07777, 0640u) << c.name;
    // The temporary file went beside the end, and went.
    for (const std::string& folder : {program, program + "real", program + "a", program + "b", root.File("dots")}) {
      for (const std::string& name : Names(folder)) {
        EXPECT_EQ(name.find(app::kTemporarySuffix), std::string::npos) << c.name << ": " << folder << name;
      }
    }
  }
}

// A link that leads to nothing (its target gone, or the folder on the way)
// and one that runs in a circle: the save fails and says why, the link stays,
// nothing is made at its end.
TEST(SettingsLink, ALinkThatLeadsNowhereIsAFailedSaveAndMakesNothing) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;
    const char* reason;
  };
  const Case cases[] = {
      {"target gone", {{"settings.ini", "real/settings.ini"}}, "which does not exist"},
      {"folder gone", {{"settings.ini", "gone/settings.ini"}}, "which does not exist"},
      {"the end of a chain gone", {{"settings.ini", "a"}, {"a", "b"}}, "which does not exist"},
      {"a circle", {{"settings.ini", "a"}, {"a", "settings.ini"}}, "links"},
  };
  for (const Case& c : cases) {
    TestDir dir;
    std::filesystem::create_directory(dir.File("real"));
    for (const auto& [link, target] : c.links) std::filesystem::create_symlink(target, dir.File(link));
    const auto before = Names(dir.path());
    const std::string message = SaveFails(dir.File("settings.ini"), "F=1\r\n");
    EXPECT_NE(message.find("settings.ini"), std::string::npos) << c.name << ": " << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(Names(dir.path()), before) << c.name;
    EXPECT_TRUE(Names(dir.File("real")).empty()) << c.name;
    EXPECT_EQ(LinkText(dir.File("settings.ini")), c.links[0].second) << c.name;
  }
}

// The window on a linked settings file: start-up's save and a wheel step go
// through the link; a link that goes dangling meanwhile is a box, and the
// frequency is still what the next tick sends.
TEST(SettingsLink, TheWindowSavesThroughTheLinkAndABrokenOneIsABox) {
  TestDir dir;
  std::filesystem::create_directory(dir.File("real"));
  dir.Write("real/settings.ini", "COM=COM7\nF= 1.   .   \n");
  std::filesystem::create_symlink("real/settings.ini", dir.File("settings.ini"));
  FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  view.RunPosted();
  ASSERT_TRUE(form.StartupDone());
  EXPECT_TRUE(view.errorBoxes.empty()) << view.errorBoxes[0];
  // Start-up's save of COM rewrote the line ends where the link leads.
  EXPECT_EQ(dir.Read("real/settings.ini"), "COM=COM7\r\nF= 1.   .   \r\n");
  form.Dispatch([&] { form.ed.SetText("2.   .   "); });
  EXPECT_EQ(dir.Read("real/settings.ini"), "COM=COM7\r\nF= 2.   .   \r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("settings.ini")));

  std::filesystem::remove(dir.File("real/settings.ini"));
  form.Dispatch([&] { form.ed.SetText("3.   .   "); });
  view.RunPosted();
  ASSERT_EQ(view.errorBoxes.size(), 1u);
  EXPECT_NE(view.errorBoxes[0].find("does not exist"), std::string::npos) << view.errorBoxes[0];
  EXPECT_EQ(form.Frequency(), 3000000u);
  EXPECT_TRUE(view.timerEnabled);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("settings.ini")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("real/settings.ini")));
  form.FormDestroy();
}

// A settings.ini the user may write in a folder he may not: no temporary
// file can go beside it, so the save rewrites it in place, longer and
// shorter, keeping the file itself. A new file there cannot be made, and the
// message names the folder.
TEST(UnwritableFolder, AWritableFileThereIsRewrittenInPlace) {
  TestDir dir;
  dir.Write("settings.ini", "COM=COM7\r\nF=1\r\n");
  ASSERT_EQ(::chmod(dir.File("settings.ini").c_str(), 0604), 0);
  const ino_t inode = Stat(dir.File("settings.ini")).st_ino;
  const int rc = testing_support::RunWhereFolderIsUnwritable(dir, {"settings.ini"}, [&] {
    for (const std::string& lines : {"COM=COM7\r\nF=" + std::string(5000, '7') + "\r\n", std::string("F=2\r\n")}) {
      if (const std::string failure = SaveFails(dir.File("settings.ini"), lines); !failure.empty()) {
        return Failed(1, failure);
      }
      if (dir.Read("settings.ini") != lines) return Failed(2, "the file holds other bytes");
    }
    const std::string failure = SaveFails(dir.File("new.ini"), "F=3\r\n");
    if (failure.find("Access is denied (the folder \"" + dir.path()) == std::string::npos) return Failed(3, failure);
    return 0;
  });
  if (rc == testing_support::kCannotBecomeNobody) GTEST_SKIP() << "cannot become nobody";
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(dir.Read("settings.ini"), "F=2\r\n");
  EXPECT_EQ(Stat(dir.File("settings.ini")).st_ino, inode);
  EXPECT_EQ(Stat(dir.File("settings.ini")).st_mode & 07777, 0604u);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"settings.ini"});
}

// A link into a folder the user may not write: the file at its end is
// rewritten in place when it is his to write, and otherwise the save fails
// naming that file's owner; the link stays either way.
TEST(UnwritableFolder, ALinkIntoOneSavesWhereTheUserMayWriteTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make the files of two users";
  TestDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  std::filesystem::create_directory(dir.File("shared"));  // root's, 0755
  dir.Write("shared/nobodys.ini", "F=1\r\n");
  ASSERT_EQ(::chown(dir.File("shared/nobodys.ini").c_str(), kNobody, kNogroup), 0);
  dir.Write("shared/roots.ini", "F=1\r\n");
  std::filesystem::create_symlink("shared/nobodys.ini", dir.File("mine.ini"));
  std::filesystem::create_symlink("shared/roots.ini", dir.File("theirs.ini"));
  // Run in a child process: it answers with the first check that failed.
  const int rc = testing_support::RunAsNobody([&] {
    if (const std::string mine = SaveFails(dir.File("mine.ini"), "F=2\r\n"); !mine.empty()) return Failed(1, mine);
    const std::string theirs = SaveFails(dir.File("theirs.ini"), "F=2\r\n");
    if (theirs.find("Access is denied (the file belongs to root)") == std::string::npos) return Failed(2, theirs);
    return 0;
  });
  if (rc < 0) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(dir.Read("shared/nobodys.ini"), "F=2\r\n");
  EXPECT_EQ(dir.Read("shared/roots.ini"), "F=1\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("mine.ini")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("theirs.ini")));
}

// One run as root (sudo, for the dialout group) on the user's settings: the
// file stays the user's, with its group and mode, so the user's next save
// works.
TEST(Owner, ASaveByRootKeepsTheUsersOwnerGroupAndMode) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  for (const mode_t mode : {0600u, 0640u, 0664u, 0604u}) {
    TestDir dir;
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNogroup), 0);
    dir.Write("settings.ini", "F=1\r\n");
    ASSERT_EQ(::chown(dir.File("settings.ini").c_str(), kNobody, kNogroup), 0);
    ASSERT_EQ(::chmod(dir.File("settings.ini").c_str(), mode), 0);
    app::SaveSettings(dir.File("settings.ini"), TSettings::Parse("F=2\r\n"));
    const struct stat st = Stat(dir.File("settings.ini"));
    EXPECT_EQ(st.st_uid, kNobody) << std::oct << mode;
    EXPECT_EQ(st.st_gid, kNogroup) << std::oct << mode;
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    const int rc = testing_support::RunAsNobody([&] {
      const std::string failure = SaveFails(dir.File("settings.ini"), "F=3\r\n");
      return failure.empty() ? 0 : Failed(1, failure);
    });
    if (rc < 0) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(rc, 0) << std::oct << mode;
    EXPECT_EQ(dir.Read("settings.ini"), "F=3\r\n");
  }
}

// Root's first start in a user's fresh copy makes settings.ini: the user's,
// as if he had made it. In a folder of root's it stays root's.
TEST(Owner, AFileRootMakesInAUsersFolderIsTheUsers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  TestDir users;
  ASSERT_EQ(::chown(users.path().c_str(), kNobody, kNogroup), 0);
  app::CreateDefaultSettings(users.File("settings.ini"));
  EXPECT_EQ(Stat(users.File("settings.ini")).st_uid, kNobody);
  EXPECT_EQ(Stat(users.File("settings.ini")).st_gid, kNogroup);
  TestDir roots;
  app::CreateDefaultSettings(roots.File("settings.ini"));
  EXPECT_EQ(Stat(roots.File("settings.ini")).st_uid, 0u);
}

// A file the user may write but not give away (another owner's, writable
// for the group): a new file would be his, so the save goes in place and
// the file keeps its owner.
TEST(Owner, AFileWhoseOwnerCannotBeKeptIsRewrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  TestDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
  dir.Write("settings.ini", "F=1\r\n");
  ASSERT_EQ(::chown(dir.File("settings.ini").c_str(), 0, kNogroup), 0);
  ASSERT_EQ(::chmod(dir.File("settings.ini").c_str(), 0664), 0);
  const int rc = testing_support::RunAsNobody([&] {
    const std::string failure = SaveFails(dir.File("settings.ini"), "F=2\r\n");
    return failure.empty() ? 0 : Failed(1, failure);
  });
  if (rc < 0) GTEST_SKIP() << "cannot become nobody";
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(dir.Read("settings.ini"), "F=2\r\n");
  EXPECT_EQ(Stat(dir.File("settings.ini")).st_uid, 0u);
  EXPECT_EQ(Stat(dir.File("settings.ini")).st_gid, kNogroup);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"settings.ini"});
}

}  // namespace
