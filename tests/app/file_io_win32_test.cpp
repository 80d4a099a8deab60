// What only Windows has: the program folder from the module file name,
// share modes that keep a reader and a writer of the settings file apart,
// paths through the wide calls, and the user's folder for a program folder
// that cannot be written.
#include <windows.h>
#undef ReplaceFile

#include <knownfolders.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/file_io.h"
#include "app/win32/settings_folder_win32.h"
#include "app/win32/system_error_win32.h"
#include "app/win32/utf8_win32.h"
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

// A folder under dir named in UTF-8, made through the wide call; its path as
// the program holds it, in UTF-8 and ending in a backslash.
std::string WideNamedFolder(const TestDir& dir, const std::string& name) {
  const std::string folder = dir.path() + name + "\\";
  EXPECT_TRUE(::CreateDirectoryW(app::WideFromUtf8(folder).c_str(), nullptr)) << name;
  return folder;
}

// Cyrillic and Greek (one of them outside any ANSI code page the system may
// have), CJK and a character beyond the BMP: settings.ini is made, read,
// saved again and found under its real name, and its bytes stay the
// program's Windows-1251.
TEST(FileIoWin32, AFolderOfAnyNameWorksThroughTheWideCalls) {
  for (const std::string name : {"Частота", "Συχνότητα", "周波数", "dial \xF0\x9F\x93\xBB"}) {
    TestDir dir;
    const std::string folder = WideNamedFolder(dir, name);
    const std::string path = folder + "settings.ini";
    EXPECT_FALSE(app::FileExists(path)) << name;
    app::ReplaceFile(path, "COM=COM7\r\nF=\xD7\xE0\r\n");
    EXPECT_TRUE(app::FileExists(path)) << name;
    EXPECT_NE(::GetFileAttributesW(app::WideFromUtf8(path).c_str()), INVALID_FILE_ATTRIBUTES) << name;
    EXPECT_EQ(app::ReadWholeFile(path), "COM=COM7\r\nF=\xD7\xE0\r\n") << name;
    app::ReplaceFile(path, "F=1\r\n");
    EXPECT_EQ(app::ReadWholeFile(path), "F=1\r\n") << name;
    // A killed save's leftover is found there and cleared.
    const std::wstring leftover = app::WideFromUtf8(path + app::kTemporarySuffix);
    ::CloseHandle(::CreateFileW(leftover.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_NE(::GetFileAttributesW(leftover.c_str()), INVALID_FILE_ATTRIBUTES) << name;
    app::RemoveLeftoverTemporary(path);
    EXPECT_EQ(::GetFileAttributesW(leftover.c_str()), INVALID_FILE_ATTRIBUTES) << name;
    // A failure names the file as it is called.
    ASSERT_TRUE(::SetFileAttributesW(app::WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
      app::ReplaceFile(path, "F=2\r\n");
      ADD_FAILURE() << name << ": a read-only file was replaced";
    } catch (const app::EFileError& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + path + "\". Access is denied (the file is read-only)");
    }
    ::SetFileAttributesW(app::WideFromUtf8(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST(FileIoWin32, TheExecutablesPathIsTheModulesWideNameInUtf8) {
  wchar_t wide[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameW(nullptr, wide, MAX_PATH), 0u);
  EXPECT_EQ(app::ExecutablePath(), app::Utf8FromWide(wide));
}

// The system's own words for an error, in the program's UTF-8.
TEST(FileIoWin32, TheSystemsReasonIsItsWideTextInUtf8) {
  wchar_t* text = nullptr;
  ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   ERROR_ACCESS_DENIED, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  ASSERT_NE(text, nullptr);
  std::wstring expected(text);
  ::LocalFree(text);
  while (!expected.empty() && (expected.back() == L'\r' || expected.back() == L'\n' || expected.back() == L'.')) {
    expected.pop_back();
  }
  EXPECT_EQ(app::SystemErrorText(ERROR_ACCESS_DENIED), app::Utf8FromWide(expected));
}

// Linux's /sys through Wine's drive Z:: a folder in which no file can be
// made, by root neither.
std::string UnwritableFolder() {
  const DWORD attr = ::GetFileAttributesW(L"Z:\\sys\\kernel");
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) ? "Z:\\sys\\" : "";
}

// The rule Linux follows too: beside the program when its folder holds a
// settings.ini or can be written, the user's own folder otherwise. Asking
// leaves nothing behind.
TEST(SettingsFolderWin32, BesideTheProgramWhenItsFolderHoldsSettingsOrCanBeWritten) {
  TestDir dir;
  const std::string user = dir.path() + "appdata\\ddsdial\\";
  const std::string portable = WideNamedFolder(dir, "Частота");
  bool asked = false;
  auto c = app::ChooseSettingsFolder(portable, [&] {
    asked = true;
    return user;
  });
  EXPECT_EQ(c.folder, portable);
  EXPECT_EQ(c.place, settings::SettingsPlace::writable);
  EXPECT_FALSE(asked) << "the user's folder was looked up for a portable copy";
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(app::WideFromUtf8(portable))) ++files;
  EXPECT_EQ(files, 0) << "the probe stayed";

  const std::string unwritable = UnwritableFolder();
  if (unwritable.empty()) GTEST_SKIP() << "no Linux /sys on drive Z: (not Wine)";
  EXPECT_FALSE(app::FolderWritable(unwritable));
  c = app::ChooseSettingsFolder(unwritable, [&] { return user; });
  EXPECT_EQ(c.folder, user);
  EXPECT_EQ(c.place, settings::SettingsPlace::readOnly);
  EXPECT_EQ(settings::DescribeSettingsFolder(c),
            user + " (the program's own folder can neither be written nor holds a settings.ini)");
  // Without any folder of the user's it stays where it is.
  EXPECT_EQ(app::ChooseSettingsFolder(unwritable, [] { return std::string(); }).folder, unwritable);
}

TEST(SettingsFolderWin32, TheUsersFolderIsDdsdialInTheRoamingApplicationData) {
  PWSTR known = nullptr;
  ASSERT_EQ(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known), S_OK);
  const std::string expected = app::Utf8FromWide(known) + "\\ddsdial\\";
  ::CoTaskMemFree(known);
  EXPECT_EQ(app::UserSettingsFolder(), expected);
  TestDir dir;
  const std::string folder = dir.path() + "Συχνότητα\\";
  EXPECT_TRUE(app::MakeSettingsFolder(folder));
  EXPECT_TRUE(app::MakeSettingsFolder(folder));  // there already
  const DWORD attr = ::GetFileAttributesW(app::WideFromUtf8(folder).c_str());
  EXPECT_TRUE(attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY));
}

}  // namespace
