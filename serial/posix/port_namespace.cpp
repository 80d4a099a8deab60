#include "serial/port_namespace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <utility>

namespace ports {
namespace {

struct FixedRange {
  int first;
  int last;
  const char* ttyPrefix;
};

// COM numbers of real hardware; a ports/ link overrides any of them.
constexpr std::array<FixedRange, 3> kFixedMap{{
    {1, 4, "ttyS"},
    {5, 9, "ttyUSB"},
    {10, 15, "ttyACM"},
}};

bool IsCharDevice(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

PortNamespace::PortNamespace(std::string programDir, std::string sysfsRoot, std::string devRoot)
    : programDir_(std::move(programDir)), sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)) {
  if (!programDir_.empty() && programDir_.back() != '/') programDir_ += '/';
}

int PortNumberFromName(std::string_view name) {
  if (name.size() < 4) return -1;
  for (int i = 0; i < 3; ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return -1;
  }
  long n = 0;
  for (char c : name.substr(3)) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
    if (n > INT_MAX) return -1;
  }
  return n > 0 ? static_cast<int>(n) : -1;
}

std::optional<std::string> PortNamespace::Resolve(int number) const {
  if (number <= 0) return std::nullopt;
  for (const char* prefix : {"ports/COM", "ports/com"}) {
    std::string link = programDir_ + prefix + std::to_string(number);
    if (Exists(link)) {
      // A pinned name wins over the fixed map, even when its device is gone.
      if (IsCharDevice(link)) return link;
      return std::nullopt;
    }
  }
  for (const auto& r : kFixedMap) {
    if (number < r.first || number > r.last) continue;
    std::string tty = std::string(r.ttyPrefix) + std::to_string(number - r.first);
    std::string dev = devRoot_ + "/" + tty;
    if (Exists(sysfsRoot_ + "/class/tty/" + tty + "/device") && IsCharDevice(dev)) return dev;
  }
  return std::nullopt;
}

std::optional<std::string> PortNamespace::Resolve(std::string_view portName) const {
  int n = PortNumberFromName(portName);
  if (n < 0) return std::nullopt;
  return Resolve(n);
}

std::vector<PortInfo> PortNamespace::List() const {
  std::vector<PortInfo> out;
  for (int n = 1; n <= 15; ++n) {
    if (auto dev = Resolve(n)) out.push_back({n, *dev, "Serial Port (COM" + std::to_string(n) + ")"});
  }
  return out;
}

std::string ExecutableDir() {
  std::array<char, PATH_MAX + 1> buf{};
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), PATH_MAX);
  if (n <= 0) return "./";
  std::string path(buf.data(), static_cast<size_t>(n));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

namespace {
const PortNamespace* g_override = nullptr;
}

const PortNamespace& DefaultNamespace() {
  if (g_override) return *g_override;
  static const PortNamespace ns(ExecutableDir());
  return ns;
}

void SetDefaultNamespace(const PortNamespace* ns) { g_override = ns; }

}  // namespace ports
