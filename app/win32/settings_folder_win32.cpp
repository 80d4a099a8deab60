#include "app/win32/settings_folder_win32.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <functional>
#include <string>

#include "app/file_io.h"
#include "app/win32/utf8_win32.h"

namespace app {
namespace {

std::string ProgramFolder() {
  const std::string exe = ExecutablePath();
  const auto cut = exe.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

bool HoldsSettings(const std::string& folder) { return FileExists(folder + "settings.ini"); }

std::string WithBackslash(std::wstring folder) {
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  return Utf8FromWide(folder);
}

}  // namespace

SettingsFolderChoice ChooseSettingsFolder(const std::string& programFolder,
                                          const std::function<std::string()>& userFolder) {
  const settings::SettingsPlace place =
      settings::ChoosePlace([&] { return HoldsSettings(programFolder); }, [] { return false; },
                            [&] { return FolderWritable(programFolder); });
  if (settings::BesideTheProgram(place)) return {programFolder, place};
  // Without a folder of the user's there is nowhere else to go: saves there
  // fail, each with its box, and the ticks go on.
  const std::string user = userFolder();
  return {user.empty() ? programFolder : user, place};
}

const SettingsFolderChoice& ProcessSettingsFolder() {
  static const SettingsFolderChoice choice = ChooseSettingsFolder(ProgramFolder(), UserSettingsFolder);
  return choice;
}

std::string UserSettingsFolder() {
  std::wstring appData;
  // shell32 is loaded here, when a copy that cannot keep its settings beside
  // itself first asks, and not imported: as an import it would bring shlwapi
  // and shcore into every start. The program never frees it, as it never
  // frees an import.
  using TGetKnownFolderPath = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);
  if (const HMODULE shell = ::LoadLibraryW(L"shell32.dll")) {
    const auto get =
        reinterpret_cast<TGetKnownFolderPath>(reinterpret_cast<void*>(::GetProcAddress(shell, "SHGetKnownFolderPath")));
    PWSTR known = nullptr;
    if (get && get(FOLDERID_RoamingAppData, 0, nullptr, &known) == S_OK && known) appData = known;
    ::CoTaskMemFree(known);
  }
  if (appData.empty()) {
    if (const DWORD n = ::GetEnvironmentVariableW(L"APPDATA", nullptr, 0)) {
      std::wstring value(n, L'\0');
      const DWORD got = ::GetEnvironmentVariableW(L"APPDATA", value.data(), n);
      if (got > 0 && got < n) appData = value.substr(0, got);
    }
  }
  return appData.empty() ? std::string() : WithBackslash(appData) + "ddsdial\\";
}

bool FolderWritable(const std::string& folder) {
  // A name of its own, apart from the save's temporary file, and of this
  // process: two copies starting at once do not meet.
  const std::wstring probe =
      WideFromUtf8(folder + "settings.ini.ddsdial-probe-" + std::to_string(::GetCurrentProcessId()));
  const HANDLE h = ::CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    ::CloseHandle(h);
    return true;
  }
  // One that a crash left: a file was made there.
  const DWORD err = ::GetLastError();
  return err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS;
}

bool MakeSettingsFolder(const std::string& folder) {
  const std::wstring wide = WideFromUtf8(folder);
  if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return false;
  const DWORD attr = ::GetFileAttributesW(wide.c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace app
