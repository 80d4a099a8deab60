// Where ddsdial.exe keeps settings.ini: beside itself whenever its folder
// holds a settings.ini or can be written (the portable copy, as always; an
// installed copy in a folder of the user's too), otherwise in the user's
// %APPDATA%\ddsdial\ (Program Files for a normal user, a read-only share, a
// locked USB stick). The rule is the one Linux follows, base/settings_place.h.
#pragma once

#include <functional>
#include <string>

#include "base/settings_place.h"

namespace app {

using settings::SettingsFolderChoice;

// The rule for an executable in programFolder, with userFolder giving the
// user's own one (UserSettingsFolder), asked only when the program's folder
// cannot keep the settings; both end in '\'. Makes nothing but the probe of
// FolderWritable.
SettingsFolderChoice ChooseSettingsFolder(const std::string& programFolder,
                                          const std::function<std::string()>& userFolder);

// The rule for this process, chosen once; makes nothing.
const SettingsFolderChoice& ProcessSettingsFolder();

// %APPDATA%\ddsdial\: the user's roaming application data as the shell
// knows it (SHGetKnownFolderPath, FOLDERID_RoamingAppData), which holds for
// a redirected profile and for a program started without the user's
// environment (a scheduled task, a launcher that clears it); the APPDATA
// variable, the shell's copy of it, only when the shell cannot say. Empty
// when neither can.
std::string UserSettingsFolder();

// The folder takes a new file: one is made there and goes again at once (a
// file this process alone has open, removed when its handle closes, also
// when the process is killed). Asking is the only sure way: the access
// rights do not show a read-only share, a locked medium, or Wine's view of
// the Linux permissions.
bool FolderWritable(const std::string& folder);

// Makes the folder if it is missing (its parent, %APPDATA%, is the
// profile's). True when the folder is there afterwards.
bool MakeSettingsFolder(const std::string& folder);

}  // namespace app
