// Where a Linux copy of ddsdial keeps settings.ini and ports/.
//
// Beside the executable, as the program has always kept them, whenever that
// folder holds a settings.ini or can be written: a portable copy, the build
// tree (the rule Windows follows too, base/settings_place.h). An installed
// copy, whose folder is neither (or which its prefix marks as installed),
// keeps them in $XDG_CONFIG_HOME/ddsdial/ (~/.config/ddsdial/) instead. The
// program, ddssim and make run all ask this one rule, so the simulator always
// plugs in where the program looks.
#pragma once

#include <string>

#include "base/settings_place.h"

namespace ports {

using settings::SettingsFolderChoice;
using settings::SettingsPlace;

// The desktop entry an installation puts into PREFIX/share/applications;
// beside PREFIX/bin it marks the executable's folder as an installed one.
inline constexpr char kDesktopEntryName[] = "io.github.ddsdial.ddsdial.desktop";

// The rule, for an executable in executableDir and the given values of
// XDG_CONFIG_HOME and HOME (empty when unset). Looks at the file system only;
// creates nothing.
SettingsFolderChoice ChooseSettingsFolder(const std::string& executableDir, const std::string& xdgConfigHome,
                                          const std::string& home);

// $XDG_CONFIG_HOME/ddsdial/, or ~/.config/ddsdial/: a relative
// XDG_CONFIG_HOME is ignored, as the XDG base directory rules say; without a
// usable HOME the account's home folder is asked.
std::string UserSettingsFolder(const std::string& xdgConfigHome, const std::string& home);

// A folder counts as writable when the system grants this process write
// access and its permission bits grant it to this user's class (owner, group,
// others): root, to whom access() says yes everywhere but on a read-only
// mount, is judged by the same bits as anybody else.
bool FolderWritable(const std::string& dir);

// Makes folder and each missing parent, mode 0700 as the XDG rules want for
// configuration folders. True when the folder is there afterwards.
bool MakeSettingsFolder(const std::string& folder);

using settings::DescribeSettingsFolder;

}  // namespace ports
