// Where a Linux copy keeps settings.ini and ports/, on real folders: the
// rule has to hold for root too, whom access() lets write almost anywhere.
#include "serial/linux/settings_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/app/test_dir.h"

namespace {

using ports::ChooseSettingsFolder;
using ports::SettingsPlace;
using testing_support::TestDir;

class SettingsFolder : public testing::Test {
 protected:
  void TearDown() override {
    for (const auto& d : readOnly_) ::chmod(d.c_str(), 0755);
  }
  // A folder with no write bits, which even root does not count as writable.
  std::string ReadOnlyFolder(const std::string& name) {
    const std::string d = dir_.File(name);
    std::filesystem::create_directories(d);
    ::chmod(d.c_str(), 0555);
    readOnly_.push_back(d);
    return d + "/";
  }
  TestDir dir_;
  std::vector<std::string> readOnly_;
};

TEST_F(SettingsFolder, ThePortableWayWhereverTheFolderAllowsIt) {
  const std::string writable = dir_.File("portable/");
  std::filesystem::create_directories(writable);
  auto c = ChooseSettingsFolder(writable, dir_.File("xdg"), "/home/nobody");
  EXPECT_EQ(c.folder, writable);
  EXPECT_EQ(c.place, SettingsPlace::writable);

  // A read-only folder that holds a settings.ini: the user put it there.
  const std::string cd = dir_.File("cd/");
  std::filesystem::create_directories(cd);
  dir_.Write("cd/settings.ini", "COM=COM5\r\n");
  ::chmod(cd.c_str(), 0555);
  readOnly_.push_back(cd);
  c = ChooseSettingsFolder(cd, dir_.File("xdg"), "/home/nobody");
  EXPECT_EQ(c.folder, cd);
  EXPECT_EQ(c.place, SettingsPlace::holdsSettings);
}

TEST_F(SettingsFolder, AFolderItCannotWriteSendsItToTheUsersConfiguration) {
  const std::string bin = ReadOnlyFolder("opt/ddsdial");
  EXPECT_FALSE(ports::FolderWritable(bin));
  // A directory named settings.ini is no settings file.
  const std::string withDir = dir_.File("withdir/");
  std::filesystem::create_directories(withDir + "settings.ini");
  ::chmod(withDir.c_str(), 0555);
  readOnly_.push_back(withDir);

  struct Case {
    std::string dir, xdg, home, folder;
  };
  const Case cases[] = {
      {bin, dir_.File("xdg"), "/home/u", dir_.File("xdg/ddsdial/")},
      {bin, dir_.File("xdg/"), "/home/u", dir_.File("xdg/ddsdial/")},
      {bin, "", "/home/u", "/home/u/.config/ddsdial/"},
      // A relative XDG_CONFIG_HOME is not to be used.
      {bin, "relative/config", "/home/u", "/home/u/.config/ddsdial/"},
      {withDir, "", "/home/u/", "/home/u/.config/ddsdial/"},
  };
  for (const Case& c : cases) {
    const auto choice = ChooseSettingsFolder(c.dir, c.xdg, c.home);
    EXPECT_EQ(choice.folder, c.folder) << c.dir << " " << c.xdg;
    EXPECT_EQ(choice.place, SettingsPlace::readOnly);
  }
}

TEST_F(SettingsFolder, AnInstalledCopyUsesTheUsersConfigurationEvenWhereItsOwnerCouldWrite) {
  std::filesystem::create_directories(dir_.File("usr/bin"));
  std::filesystem::create_directories(dir_.File("usr/share/applications"));
  dir_.Write(std::string("usr/share/applications/") + ports::kDesktopEntryName, "[Desktop Entry]\n");
  ASSERT_TRUE(ports::FolderWritable(dir_.File("usr/bin")));
  const auto c = ChooseSettingsFolder(dir_.File("usr/bin"), dir_.File("cfg"), "");
  EXPECT_EQ(c.folder, dir_.File("cfg/ddsdial/"));
  EXPECT_EQ(c.place, SettingsPlace::installedCopy);
  // A settings.ini put beside it still wins.
  dir_.Write("usr/bin/settings.ini", "");
  EXPECT_EQ(ChooseSettingsFolder(dir_.File("usr/bin/"), dir_.File("cfg"), "").place, SettingsPlace::holdsSettings);
}

TEST_F(SettingsFolder, MadeWithItsMissingParentsForTheUserAlone) {
  const std::string folder = dir_.File("home/.config/ddsdial/");
  ASSERT_TRUE(ports::MakeSettingsFolder(folder));
  for (const std::string& d : {dir_.File("home/.config"), folder}) {
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
  EXPECT_TRUE(ports::MakeSettingsFolder(folder));  // there already
  dir_.Write("file", "");
  EXPECT_FALSE(ports::MakeSettingsFolder(dir_.File("file/ddsdial/")));
}

}  // namespace
