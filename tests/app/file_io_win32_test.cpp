// What only Windows has: the program folder from the module file name, and
// share modes that keep a reader and a writer of the settings file apart.
#include <windows.h>
#undef ReplaceFile

#include <gtest/gtest.h>

#include <filesystem>

#include "app/file_io.h"
#include "tests/app/test_dir.h"

using testing_support::TestDir;

namespace {

TEST(FileIoWin32, SettingsFolderIsTheModuleFolderUpToItsLastBackslash) {
  std::string exe = app::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(app::FileExists(exe));
  std::string dir = app::SettingsFolder();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '\\');
  EXPECT_EQ(exe.rfind(dir, 0), 0u);
  EXPECT_EQ(exe.substr(dir.size()).find_first_of("\\:"), std::string::npos);
  EXPECT_EQ(exe.substr(dir.size()), "app_tests.exe");
}

HANDLE Open(const std::string& path, DWORD access, DWORD share) {
  return ::CreateFileA(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileIoWin32, ReadersShareWithReadersOnly) {
  TestDir dir;
  dir.Write("settings.ini", "F=1\r\n");
  std::string path = dir.File("settings.ini");

  HANDLE reader = Open(path, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(app::ReadWholeFile(path), "F=1\r\n");
  EXPECT_THROW(app::ReplaceFile(path, "F=2\r\n"), app::EFileError);
  ::CloseHandle(reader);

  // A program that writes while it lets others read still keeps us out.
  HANDLE writer = Open(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_THROW(app::ReadWholeFile(path), app::EFileError);
  ::CloseHandle(writer);

  app::ReplaceFile(path, "F=2\r\n");
  EXPECT_EQ(dir.Read("settings.ini"), "F=2\r\n");
}

TEST(FileIoWin32, ReplaceKeepsTheFileAndLeavesNothingBeside) {
  TestDir dir;
  std::string path = dir.File("settings.ini");
  app::ReplaceFile(path, "first");
  app::ReplaceFile(path, std::string(200000, 'x'));
  app::ReplaceFile(path, "");
  EXPECT_TRUE(app::FileExists(path));
  EXPECT_EQ(dir.Read("settings.ini"), "");
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(FileIoWin32, DirectoryIsNoFileAndCannotBeReplaced) {
  TestDir dir;
  std::filesystem::create_directory(dir.File("settings.ini"));
  EXPECT_FALSE(app::FileExists(dir.File("settings.ini")));
  try {
    app::ReplaceFile(dir.File("settings.ini"), "x");
    FAIL() << "a directory was replaced";
  } catch (const app::EFileError& e) {
    EXPECT_NE(std::string(e.what()).find("directory"), std::string::npos) << e.what();
  }
  EXPECT_THROW(app::ReadWholeFile(dir.File("settings.ini")), app::EFileError);
}

}  // namespace
