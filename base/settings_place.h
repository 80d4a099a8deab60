// Where settings.ini is kept, the rule both systems follow: beside the
// executable, as the program has always kept it, whenever that folder holds
// a settings.ini or can be written (a portable copy, a build tree); in the
// user's own folder for the program otherwise (Linux: ~/.config/ddsdial/,
// Windows: %APPDATA%\ddsdial\). Each system looks at its own folders
// (serial/linux/settings_folder.h, app/win32/settings_folder_win32.h); the
// order of the questions and the words --help gives for the answer are here.
#pragma once

#include <string>

namespace settings {

// Why a folder was chosen; --help says it in words.
enum class SettingsPlace {
  holdsSettings,  // the executable's folder holds a settings.ini
  writable,       // the executable's folder can be written
  installedCopy,  // an installed copy (Linux only): the user's folder
  readOnly,       // the executable's folder cannot be written: the same
};

// The questions in their order. A settings.ini beside the executable always
// wins: the user put it there, and a folder that cannot be written may
// still hold a file that can. writable is asked last, since on Windows it
// is answered by making a file.
template <class HoldsSettings, class InstalledCopy, class Writable>
SettingsPlace ChoosePlace(const HoldsSettings& holdsSettings, const InstalledCopy& installedCopy,
                          const Writable& writable) {
  if (holdsSettings()) return SettingsPlace::holdsSettings;
  if (installedCopy()) return SettingsPlace::installedCopy;
  if (writable()) return SettingsPlace::writable;
  return SettingsPlace::readOnly;
}

struct SettingsFolderChoice {
  std::string folder;  // ends in the system's path separator
  SettingsPlace place = SettingsPlace::writable;
};

// True when the settings are kept beside the executable.
constexpr bool BesideTheProgram(SettingsPlace place) {
  return place == SettingsPlace::holdsSettings || place == SettingsPlace::writable;
}

// The reason --help gives after the folder's name, in parentheses.
constexpr const char* PlaceReason(SettingsPlace place) {
  switch (place) {
    case SettingsPlace::holdsSettings:
      return "the program's own folder, which holds a settings.ini";
    case SettingsPlace::writable:
      return "the program's own folder, which can be written";
    case SettingsPlace::installedCopy:
      return "an installed copy keeps its settings in the user's configuration folder";
    case SettingsPlace::readOnly:
      return "the program's own folder can neither be written nor holds a settings.ini";
  }
  return "";
}

// One sentence for --help and the man page's FILES: which folder and why.
inline std::string DescribeSettingsFolder(const SettingsFolderChoice& choice) {
  return choice.folder + " (" + PlaceReason(choice.place) + ")";
}

}  // namespace settings
