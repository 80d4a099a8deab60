// The Linux serial namespace over a scratch machine built from the input: a
// sysfs tree with the fixed map's ttys (present or not, with or without a
// device behind them, phantom UARTs, USB products of any bytes), a /dev
// whose nodes lead to real pseudo-terminals or to anything else, the nodes
// of the terminals that are never ports, and a ports/ folder with links of
// any name to any of these. The tree's own description says which COM
// numbers must be present; the namespace's list, its resolution, the one
// rule of what is a port and the presence test through the Linux setup
// layer must all give exactly those, with names that parse back.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "serial/linux/port_namespace.h"
#include "serial/presence.h"

namespace fs = std::filesystem;

namespace {

void Check(bool ok, const char* what, const std::string& detail = {}) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s %s\n", what, detail.c_str());
  std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  std::string Text(size_t max) {
    const size_t n = Byte() % (max + 1);
    std::string s;
    while (s.size() < n && p_ < end_) s.push_back(static_cast<char>(*p_++));
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// A pseudo-terminal that lives as long as the fuzzer: a port like any other.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) std::abort();
    slave_ = ::ptsname(master_);
  }
  const std::string& Slave() const { return slave_; }

 private:
  int master_ = -1;
  std::string slave_;
};

// Where a node or a link leads.
enum TTarget : uint8_t {
  tPty,
  tOtherPty,
  tFile,
  tFolder,
  tNothing,
  tNull,
  tControllingTerminal,
  tMultiplexer,
  tDevptsMultiplexer,
  tConsole,
  tVirtualConsole,
  kTargetCount,
};

bool IsPortTarget(TTarget t) { return t == tPty || t == tOtherPty; }

struct Machine {
  fs::path root;
  fs::path Prog() const { return root / "prog"; }
  fs::path Sys() const { return root / "sys"; }
  fs::path Dev() const { return root / "dev"; }

  // The path a target is reached by.
  std::string PathOf(TTarget t) const {
    static const Pty pty, otherPty;
    switch (t) {
      case tPty:
        return pty.Slave();
      case tOtherPty:
        return otherPty.Slave();
      case tFile:
        return (root / "settings.ini").string();
      case tFolder:
        return (root / "folder").string();
      case tNothing:
        return (root / "unplugged").string();
      case tNull:
        return "/dev/null";
      case tControllingTerminal:
        return "/dev/tty";
      case tMultiplexer:
        return "/dev/ptmx";
      case tDevptsMultiplexer:
        return "/dev/pts/ptmx";
      case tConsole:
        return "/dev/console";
      case tVirtualConsole:
      case kTargetCount:
        break;
    }
    return "/dev/tty1";
  }
};

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

void Link(const fs::path& target, const fs::path& link) {
  std::error_code ec;
  fs::create_directories(link.parent_path(), ec);
  fs::create_symlink(target, link, ec);
}

const fs::path& ScratchRoot() {
  static const fuzzing::ScratchFolder folder("ns");
  return folder.Dir();
}

struct FixedTty {
  int com;
  const char* name;
  const char* kind;  // "S", "USB" or "ACM"
};

// The fixed map the namespace promises: COM1-4 ttyS0-3, COM5-9 ttyUSB0-4,
// COM10-15 ttyACM0-5.
constexpr std::array<FixedTty, 15> kFixed{{
    {1, "ttyS0", "S"},
    {2, "ttyS1", "S"},
    {3, "ttyS2", "S"},
    {4, "ttyS3", "S"},
    {5, "ttyUSB0", "USB"},
    {6, "ttyUSB1", "USB"},
    {7, "ttyUSB2", "USB"},
    {8, "ttyUSB3", "USB"},
    {9, "ttyUSB4", "USB"},
    {10, "ttyACM0", "ACM"},
    {11, "ttyACM1", "ACM"},
    {12, "ttyACM2", "ACM"},
    {13, "ttyACM3", "ACM"},
    {14, "ttyACM4", "ACM"},
    {15, "ttyACM5", "ACM"},
}};

// The number a ports/ link is looked up under: its exact name "COMn" or "comn".
std::optional<int> PinnedNumber(const std::string& name) {
  if (name.size() < 4 || (name.compare(0, 3, "COM") != 0 && name.compare(0, 3, "com") != 0)) return std::nullopt;
  const std::string digits = name.substr(3);
  if (digits.size() > 9 || digits[0] == '0') return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  return std::stoi(digits);
}

bool IsNeverAPort(const std::string& real) {
  if (real == "/dev/tty" || real == "/dev/console" || real == "/dev/ptmx" || real == "/dev/pts/ptmx") return true;
  if (real.rfind("/dev/tty", 0) != 0 || real.size() <= 8) return false;
  const std::string rest = real.substr(8);
  if (rest.size() > 2 || rest.find_first_not_of("0123456789") != std::string::npos) return false;
  return std::stoi(rest) < 64;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Machine m{ScratchRoot() / "machine"};
  std::error_code ec;
  fs::remove_all(m.root, ec);
  fs::create_directories(m.Prog() / "ports");
  fs::create_directories(m.Sys() / "class/tty");
  fs::create_directories(m.Sys() / "dev/char");
  fs::create_directories(m.Dev());
  fs::create_directories(m.root / "folder");
  Write(m.root / "settings.ini", "COM=COM7\r\n");

  // The terminals that are never ports, as sysfs lists them, some with a
  // device behind them.
  const struct {
    const char* node;
    const char* name;
  } kNever[] = {{"5:0", "tty"}, {"5:1", "console"}, {"5:2", "ptmx"}, {"4:0", "tty0"}, {"4:1", "tty1"}};
  const uint8_t neverDevices = in.Byte();
  for (size_t i = 0; i < std::size(kNever); ++i) {
    const fs::path dir = m.Sys() / "devices/virtual/tty" / kNever[i].name;
    fs::create_directories(dir);
    Link(m.Sys() / "class/tty", dir / "subsystem");
    if (neverDevices & (1u << i)) {
      fs::create_directories(m.Sys() / "devices/platform/serial8250");
      Link(m.Sys() / "devices/platform/serial8250", dir / "device");
    }
    Link(dir, m.Sys() / "dev/char" / kNever[i].node);
  }

  // The fixed map's ttys and their /dev nodes.
  std::map<std::string, TTarget> devNodes;  // /dev/<tty> -> where it leads
  std::set<int> expected;
  for (size_t k = 0; k < kFixed.size(); ++k) {
    const FixedTty& t = kFixed[k];
    const uint8_t b = in.Byte();
    const int presence = b & 3;  // 0 none, 1 with its device, 2 no device, 3 with a port type
    const auto node = static_cast<TTarget>((b >> 3) % kTargetCount);
    Link(m.PathOf(node), m.Dev() / t.name);
    devNodes[t.name] = node;
    if (presence == 0) continue;
    const std::string hw = std::string(t.kind) == "S" ? "pnp0/00:0" + std::to_string(k) : "usb1/1-" + std::to_string(k);
    const std::string dir = hw + (std::string(t.kind) == "S" ? "" : "/1-" + std::to_string(k) + ":1.0");
    fs::create_directories(m.Sys() / "devices" / dir);
    fs::create_directories(m.Sys() / "class/tty" / t.name);
    if (presence != 2) Link(m.Sys() / "devices" / dir, m.Sys() / "class/tty" / t.name / "device");
    bool realUart = true;
    if (presence == 3) {
      static const char* const kTypes[] = {"0", "4", "x", ""};
      const char* type = kTypes[in.Byte() % 4];
      Write(m.Sys() / "class/tty" / t.name / "type", std::string(type) + "\n");
      realUart = std::string(type) == "4";
    }
    if (b & 4) {
      Write(m.Sys() / "devices" / hw / "idVendor", "0403\n");
      Write(m.Sys() / "devices" / hw / "product", in.Text(24) + "\n");
    }
    if (b & 0x80) {
      const std::string driver = in.Text(12);
      if (!driver.empty() && driver.find('/') == std::string::npos && driver != "." && driver != ".." &&
          driver.find('\0') == std::string::npos) {
        fs::create_directories(m.Sys() / "bus/usb/drivers" / driver);
        Link(m.Sys() / "bus/usb/drivers" / driver, m.Sys() / "devices" / dir / "driver");
      }
    }
    if (presence != 2 && realUart && IsPortTarget(node)) expected.insert(t.com);
  }

  // ports/: links of any name to anything.
  std::map<std::string, TTarget> pinned;  // link name -> where it leads at last
  const int links = in.Byte() % 7;
  for (int i = 0; i < links; ++i) {
    const uint8_t how = in.Byte();
    const int n = in.Byte() % 26;
    static const char* const kPrefixes[] = {"COM", "com", "COM0", "Com", "COM ", ""};
    std::string name = kPrefixes[how % 6] + std::to_string(n);
    if (how % 6 == 5) name = in.Text(8);
    if (how & 0x40) name += "x";
    for (char& c : name) {
      if (c == '/' || c == '\0') c = '_';
    }
    if (name.empty() || name == "." || name == ".." || pinned.count(name)) continue;
    // To a target, to a node of /dev, or to an earlier link.
    const uint8_t to = in.Byte();
    TTarget lands;
    fs::path target;
    if (to & 0x80 && !devNodes.empty()) {
      auto it = std::next(devNodes.begin(), static_cast<long>(to % devNodes.size()));
      target = m.Dev() / it->first;
      lands = it->second;
    } else if (to & 0x40 && !pinned.empty()) {
      auto it = std::next(pinned.begin(), static_cast<long>(to % pinned.size()));
      target = m.Prog() / "ports" / it->first;
      lands = it->second;
    } else {
      lands = static_cast<TTarget>(to % kTargetCount);
      target = m.PathOf(lands);
    }
    Link(target, m.Prog() / "ports" / name);
    pinned[name] = lands;
  }
  // A pinned name wins over the fixed map, COMn over comn, port or not.
  std::map<int, TTarget> byNumber;
  for (const char* prefix : {"com", "COM"}) {
    for (const auto& [name, lands] : pinned) {
      auto n = PinnedNumber(name);
      if (n && name.compare(0, 3, prefix) == 0) byNumber[*n] = lands;
    }
  }
  for (const auto& [n, lands] : byNumber) {
    if (IsPortTarget(lands)) {
      expected.insert(n);
    } else {
      expected.erase(n);
    }
  }

  const ports::PortNamespace ns(m.Prog().string(), m.Sys().string(), m.Dev().string());
  const auto list = ns.List();
  std::set<int> listed;
  int last = 0;
  for (const auto& p : list) {
    Check(p.number > last, "listed in order, each once", std::to_string(p.number));
    last = p.number;
    listed.insert(p.number);
    const std::string n = std::to_string(p.number);
    Check(ns.Resolve(p.number) == p.devicePath, "a listed port resolves to its device", n);
    Check(ns.Resolve("COM" + n) == p.devicePath && ns.Resolve("com" + n) == p.devicePath, "by its name too", n);
    Check(ports::IsSerialPortNode(p.devicePath, m.Sys().string()), "a listed device is a port", p.devicePath);
    char real[PATH_MAX];
    Check(::realpath(p.devicePath.c_str(), real) != nullptr, "a listed device exists", p.devicePath);
    Check(!IsNeverAPort(real), "never a terminal that is no port", real);
    Check(p.displayName == p.description + " (COM" + n + ")", "the Windows form of a display name", p.displayName);
    Check(p.displayName.size() <= 256, "a display name fits its buffer", n);
    Check(!p.description.empty() && p.description.find("COM") == std::string::npos, "a description without COM",
          p.description);
    for (unsigned char c : p.description) Check(c >= 0x20 && c != 0x7F, "a description without control bytes", n);
    if (p.number <= 999) Check(PortNumberOfName(p.displayName) == p.number, "a display name parses back", n);
  }
  std::string want, got;
  for (int n : expected) want += std::to_string(n) + " ";
  for (int n : listed) got += std::to_string(n) + " ";
  Check(listed == expected, "the ports of the machine", "want " + want + "got " + got);
  for (int n = -1; n <= 26; ++n) {
    if (!expected.count(n)) Check(!ns.Resolve(n), "an absent port resolves to nothing", std::to_string(n));
  }

  // The presence test sees through the Linux setup layer what is listed;
  // each test lists the machine again, so it is asked about the ports there
  // are, the numbers below 1 and two that the input picks.
  ports::SetDefaultNamespace(&ns);
  std::set<int> asked(expected);
  for (int n : {-1, 0, in.Byte() % 27, in.Byte() % 27}) asked.insert(n);
  for (int n : asked) {
    const bool present = expected.count(n) && n <= 999;
    Check(ComPortPresent(n) == present, "the presence test answers as listed", std::to_string(n));
  }
  ports::SetDefaultNamespace(nullptr);
  return 0;
}
