#include "serial/linux/open_report.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace comm {
namespace {

std::mutex g_mutex;
std::function<void(const std::string&)> g_sink;
std::string g_last;

bool IsPermission(int err) { return err == EACCES || err == EPERM; }
bool IsHeld(int err) { return err == EBUSY || err == EWOULDBLOCK; }

std::string ReadFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string RealPath(const std::string& path) {
  std::array<char, PATH_MAX> buf{};
  return ::realpath(path.c_str(), buf.data()) ? std::string(buf.data()) : path;
}

bool HasGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int n = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<size_t>(n > 0 ? n : 0));
  const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

// Who has the device open. Only our own processes' descriptors can be read
// (all of them for root); the names of the usual suspects can be read always.
void FindHolders(const std::string& device, OpenRefusalFacts& facts) {
  const std::string target = RealPath(device);
  DIR* proc = ::opendir("/proc");
  if (!proc) return;
  const std::string self = std::to_string(::getpid());
  while (const dirent* e = ::readdir(proc)) {
    const std::string pid = e->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
    const std::string name = ReadFirstLine("/proc/" + pid + "/comm");
    if (name == "ModemManager" || name == "brltty") facts.running.push_back(name);
    const std::string fdDir = "/proc/" + pid + "/fd";
    DIR* fds = ::opendir(fdDir.c_str());
    if (!fds) continue;
    while (const dirent* f = ::readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      std::array<char, PATH_MAX> buf{};
      const ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), buf.data(), buf.size() - 1);
      if (n > 0 && std::string(buf.data(), static_cast<size_t>(n)) == target) {
        facts.holders.push_back(name + " (pid " + pid + ")");
        break;
      }
    }
    ::closedir(fds);
  }
  ::closedir(proc);
}

OpenRefusalFacts GatherFacts(const std::string& device, int err) {
  OpenRefusalFacts facts;
  struct stat st {};
  if (IsPermission(err) && ::stat(device.c_str(), &st) == 0) {
    if (const group* g = ::getgrgid(st.st_gid)) {
      facts.group = g->gr_name;
      facts.inGroup = HasGroup(st.st_gid);
      const passwd* pw = ::getpwuid(::getuid());
      for (char** m = g->gr_mem; pw && m && *m; ++m) {
        if (std::string(*m) == pw->pw_name) facts.groupListed = true;
      }
    }
  }
  if (IsHeld(err)) FindHolders(device, facts);
  return facts;
}

std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

bool Mentions(const std::vector<std::string>& items, const std::string& name) {
  for (const auto& i : items) {
    if (i.rfind(name, 0) == 0) return true;
  }
  return false;
}

// The device's identity: a replugged adapter gets a new node even under the
// same name, and that is a new state worth a line of its own.
std::string StateKey(const std::string& device, int err) {
  struct stat st {};
  std::string key = device + " " + (IsPermission(err) ? "permission" : "held");
  if (::stat(device.c_str(), &st) == 0) {
    key += " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
           std::to_string(st.st_ctim.tv_nsec);
  }
  return key;
}

}  // namespace

std::string OpenRefusalLine(std::string_view portName, const std::string& device, int err,
                            const OpenRefusalFacts& facts) {
  if (!IsPermission(err) && !IsHeld(err)) return {};
  std::string line = "ddsdial: cannot open " + std::string(portName) + " (" + device + "): ";
  if (IsPermission(err)) {
    line += "permission denied. ";
    if (!facts.group.empty() && !facts.inGroup && facts.groupListed) {
      line +=
          "You are in group " + facts.group + " but this session began before you were added: log out and in again.";
    } else if (!facts.group.empty() && !facts.inGroup && facts.group != "root") {
      line += "The device belongs to group " + facts.group + ": add yourself with \"sudo usermod -aG " + facts.group +
              " $USER\" and log in again.";
    } else {
      line += "Let your user read and write the device, for example with a udev rule giving it to group dialout.";
    }
    return line;
  }
  const bool modemManager =
      Mentions(facts.holders, "ModemManager") || (facts.holders.empty() && Mentions(facts.running, "ModemManager"));
  const bool brltty = Mentions(facts.holders, "brltty") || (facts.holders.empty() && Mentions(facts.running, "brltty"));
  line += facts.holders.empty() ? "it is in use by another program." : "it is in use by " + Joined(facts.holders) + ".";
  if (modemManager) {
    line +=
        " ModemManager probes a new USB serial adapter for a few seconds after it is plugged in; if it keeps it, "
        "have it leave the device alone (udev: ENV{ID_MM_DEVICE_IGNORE}=\"1\") or stop it (sudo systemctl stop "
        "ModemManager).";
  }
  if (brltty)
    line += " brltty takes some USB serial adapters for braille displays: remove it (sudo apt remove brltty).";
  if (!modemManager && !brltty)
    line += " Close the other program (a terminal program, another ddsdial) and pick the port again.";
  return line;
}

void ReportOpen(std::string_view portName, const std::string& device, int err) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!IsPermission(err) && !IsHeld(err)) {
    if (err == 0) g_last.clear();
    return;
  }
  std::string key = StateKey(device, err);
  if (key == g_last) return;
  g_last = std::move(key);
  // A pinned link is named with what it leads to.
  const std::string real = RealPath(device);
  const std::string shown = real == device ? device : device + " -> " + real;
  const std::string line = OpenRefusalLine(portName, shown, err, GatherFacts(device, err));
  if (g_sink) {
    g_sink(line);
  } else {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
  }
}

void SetOpenReportSink(std::function<void(const std::string& line)> sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink = std::move(sink);
  g_last.clear();
}

}  // namespace comm
