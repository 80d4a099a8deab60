#include "serial/linux/settings_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace ports {
namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  const int got = ::getgroups(n, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

// PREFIX/bin/ of an installation that put our desktop entry into
// PREFIX/share/applications/: an installed copy, even where its owner (root,
// running it once with sudo) could write into the folder. Settings written
// there would belong to root and turn every later save of every user into
// an error.
bool IsInstalledBin(const std::string& dir) {
  std::string d = WithSlash(dir);
  d.pop_back();
  const auto slash = d.rfind('/');
  if (slash == std::string::npos || d.substr(slash + 1) != "bin") return false;
  return IsFile(d.substr(0, slash + 1) + "share/applications/" + kDesktopEntryName);
}

}  // namespace

bool FolderWritable(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (::access(dir.c_str(), W_OK) != 0) return false;
  mode_t bit = S_IWOTH;
  if (st.st_uid == ::geteuid()) {
    bit = S_IWUSR;
  } else if (InGroup(st.st_gid)) {
    bit = S_IWGRP;
  }
  return (st.st_mode & bit) != 0;
}

std::string UserSettingsFolder(const std::string& xdgConfigHome, const std::string& home) {
  if (IsAbsolute(xdgConfigHome)) return WithSlash(xdgConfigHome) + "ddsdial/";
  std::string h = home;
  if (!IsAbsolute(h)) {
    const passwd* pw = ::getpwuid(::geteuid());
    h = pw && pw->pw_dir ? pw->pw_dir : "";
  }
  if (!IsAbsolute(h)) h = "/";
  return WithSlash(h) + ".config/ddsdial/";
}

SettingsFolderChoice ChooseSettingsFolder(const std::string& executableDir, const std::string& xdgConfigHome,
                                          const std::string& home) {
  const std::string dir = WithSlash(executableDir);
  const SettingsPlace place =
      settings::ChoosePlace([&] { return IsFile(dir + "settings.ini"); }, [&] { return IsInstalledBin(dir); },
                            [&] { return FolderWritable(dir); });
  return {settings::BesideTheProgram(place) ? dir : UserSettingsFolder(xdgConfigHome, home), place};
}

bool MakeSettingsFolder(const std::string& folder) {
  std::string path;
  for (size_t from = 0; from < folder.size();) {
    size_t slash = folder.find('/', from);
    if (slash == std::string::npos) slash = folder.size();
    path = folder.substr(0, slash);
    from = slash + 1;
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace ports
