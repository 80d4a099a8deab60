#include "serial/linux/port_namespace.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>

#include "serial/presence.h"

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
    {10, kLastMappedPort, "ttyACM"},
}};

// Unix98 pseudo-terminal slaves (/dev/pts/N) have no node in sysfs, so they
// are known by their major numbers.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

// Terminals of every Linux machine that are never a port, by the numbers the
// kernel gives them for good. Their sysfs entries are no evidence: they are of
// the tty class like any serial line, and a console may hang off a real UART.
struct NoPortRange {
  unsigned major;
  unsigned firstMinor;
  unsigned lastMinor;
};
constexpr NoPortRange kNeverPorts[] = {
    {5, 0, 0},   // /dev/tty, whichever terminal controls the caller
    {5, 1, 1},   // /dev/console
    {5, 2, 2},   // /dev/ptmx and /dev/pts/ptmx, which make a new pair at each open
    {4, 0, 63},  // /dev/tty0 to /dev/tty63, the virtual consoles; ttyS0 is 4:64
};

constexpr const char* kFallbackDescription = "Serial Port";
// Leaves room for " (COMnnnnnnnnnn)" inside the 256 characters a Windows
// display name may have.
constexpr std::size_t kMaxDescription = 200;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Basename(std::string_view path) {
  auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::optional<std::string> ReadLink(const std::string& path) {
  std::array<char, PATH_MAX> buf{};
  ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::optional<std::string> RealPath(const std::string& path) {
  std::array<char, PATH_MAX> buf{};
  if (!::realpath(path.c_str(), buf.data())) return std::nullopt;
  return std::string(buf.data());
}

// The first line of a sysfs attribute, without its line end.
std::optional<std::string> ReadAttribute(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// A file of /proc whole from its start, as one read of the kernel's text: a
// stream would cost as much again as the kernel takes to write it.
std::string ReadFromStart(int fd) {
  std::string text;
  std::array<char, 4096> buf{};
  for (ssize_t n; text.size() < (std::size_t{1} << 16) &&
                  (n = ::pread(fd, buf.data(), buf.size(), static_cast<off_t>(text.size()))) > 0;)
    text.append(buf.data(), static_cast<std::size_t>(n));
  return text;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text = ReadFromStart(fd);
  ::close(fd);
  return text;
}

// A file of /proc held open and read whole from its start at each call: the
// kernel writes the text anew at every read from the start, and a file of
// /proc never goes away, so the open and the close are saved at every look.
// A file that is not on /proc (a test's stand-in) is opened at each call, as
// it may be rewritten or removed in between.
class HeldProcFile {
 public:
  HeldProcFile() = default;
  HeldProcFile(const HeldProcFile&) = delete;
  HeldProcFile& operator=(const HeldProcFile&) = delete;
  ~HeldProcFile() { Close(); }

  std::optional<std::string> Read(const std::string& path) {
    if (path != path_) {
      Close();
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return std::nullopt;
      struct statfs fs {};
      path_ = path;
      if (::fstatfs(fd, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC) {
        fd_ = fd;
      } else {
        ::close(fd);
      }
    }
    if (fd_ < 0) return ReadSmallFile(path);
    return ReadFromStart(fd_);
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
  }

  int fd_ = -1;
  std::string path_;  // the file fd_ holds, or found not on /proc
};

// TerminalsInUse with the kernel's list of consoles as read already.
std::vector<dev_t> TerminalsInUseWith(const std::string& procRoot, const std::optional<std::string>& consoles);

std::string SysfsCharNode(const std::string& sysfsRoot, dev_t rdev) {
  return sysfsRoot + "/dev/char/" + std::to_string(major(rdev)) + ":" + std::to_string(minor(rdev));
}

// A tty's folder in sysfs shows serial hardware by the device behind it;
// virtual terminals have none. Every PC has ttyS0-ttyS3 whether or not a UART
// sits behind them: the serial core reports those phantoms with port type 0
// (PORT_UNKNOWN).
bool HasSerialHardware(const std::string& ttyDir) {
  if (!Exists(ttyDir + "/device")) return false;
  auto type = ReadAttribute(ttyDir + "/type");
  if (!type) return true;
  char* end = nullptr;
  long value = std::strtol(type->c_str(), &end, 10);
  return !type->empty() && *end == '\0' && value != 0;
}

// The serial core marks the UART the kernel writes its own messages to
// (booted with console=ttyS0, say) in the tty's folder: the kernel and
// whoever logs in there own that line.
bool IsKernelConsole(const std::string& ttyDir) {
  auto console = ReadAttribute(ttyDir + "/console");
  return console && !console->empty() && (*console)[0] == 'Y';
}

// A serial line that is free to be a port: hardware behind the tty, and no
// console of the kernel's.
bool IsFreeSerialLine(const std::string& ttyDir) { return HasSerialHardware(ttyDir) && !IsKernelConsole(ttyDir); }

// The device number of "major:minor" at the end of a line; nothing when the
// line ends otherwise.
std::optional<dev_t> TrailingDeviceNumber(std::string_view line) {
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  const auto space = line.find_last_of(" \t");
  const std::string_view field = space == std::string_view::npos ? line : line.substr(space + 1);
  const auto colon = field.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == field.size()) return std::nullopt;
  unsigned long numbers[2] = {0, 0};
  const std::string_view parts[2] = {field.substr(0, colon), field.substr(colon + 1)};
  for (int i = 0; i < 2; ++i) {
    for (char c : parts[i]) {
      if (c < '0' || c > '9' || numbers[i] > 0xFFFFFu) return std::nullopt;
      numbers[i] = numbers[i] * 10 + static_cast<unsigned long>(c - '0');
    }
  }
  return makedev(static_cast<unsigned>(numbers[0]), static_cast<unsigned>(numbers[1]));
}

// The driver bound to a sysfs device folder. The serial core's own "port"
// and "ctrl" devices (bus serial-base, Linux 6.5 on) say nothing of the
// hardware, so they are passed over.
std::string DriverName(const std::string& deviceDir) {
  auto link = ReadLink(deviceDir + "/driver");
  if (!link || link->find("/serial-base/") != std::string::npos) return {};
  return Basename(*link);
}

// "<product or driver>" of a tty: the USB product string of the device the
// tty belongs to, else the nearest driver up the tree.
std::string DescribeTty(const std::string& sysfsRoot, const std::string& tty) {
  auto dir = RealPath(sysfsRoot + "/class/tty/" + tty + "/device");
  auto devices = RealPath(sysfsRoot + "/devices");
  if (!dir || !devices) return kFallbackDescription;
  std::string driver;
  // Stops at the first USB device: further up are hubs with products of their own.
  for (std::string d = *dir; d.size() > devices->size() && d.compare(0, devices->size(), *devices) == 0;
       d.resize(d.rfind('/'))) {
    if (Exists(d + "/idVendor")) {
      auto product = ReadAttribute(d + "/product");
      if (product && !product->empty()) return *product;
      if (driver.empty()) driver = DriverName(d);
      break;
    }
    if (driver.empty()) driver = DriverName(d);
  }
  return driver.empty() ? std::string(kFallbackDescription) : driver;
}

// What a pinned link points at: the tty sysfs knows under that device
// number, else under the node's own name.
std::string DescribeNode(const std::string& sysfsRoot, const std::string& linkPath, dev_t rdev) {
  if (auto node = ReadLink(SysfsCharNode(sysfsRoot, rdev))) return DescribeTty(sysfsRoot, Basename(*node));
  if (auto target = RealPath(linkPath)) {
    std::string tty = Basename(*target);
    if (Exists(sysfsRoot + "/class/tty/" + tty + "/device")) return DescribeTty(sysfsRoot, tty);
  }
  return kFallbackDescription;
}

// The display name is parsed back into the port number, so nothing in the
// description may look like the "COM" of the number, and the whole must fit
// the 257-byte name buffer of the presence test.
std::string CleanDescription(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
  }
  for (auto pos = out.find("COM"); pos != std::string::npos; pos = out.find("COM", pos + 3)) out[pos + 1] = 'o';
  if (out.size() > kMaxDescription) {
    std::size_t cut = kMaxDescription;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  if (out.empty()) out = kFallbackDescription;
  return out;
}

struct Found {
  std::string devicePath;
  std::string description;
  dev_t rdev = 0;  // the device the verdict was given for
};

// A device node or a sysfs entry as stat saw it. The kernel makes a new node
// and a new sysfs entry for every device it adds, so an equal stamp is the
// same device as before, and a replug or another adapter under the same
// name shows as a new one.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  dev_t rdev = 0;
  std::int64_t ctimeSec = 0;
  long ctimeNsec = 0;
  bool operator==(const Stamp&) const = default;
};

Stamp StampOf(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_rdev, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

// The names in ports/ that name a COM number the presence test can name,
// under their exact names only, so that a listed number always resolves
// through the same link; sorted. Read with getdents64 from the folder held
// open: a readdir stream would open it, stat it and allocate a 32 kB buffer
// at every read.
std::vector<std::string> PinnedNames(int folder) {
  std::vector<std::string> out;
  if (folder < 0 || ::lseek(folder, 0, SEEK_SET) != 0) return out;
  alignas(dirent64) char entries[4096];
  for (ssize_t got; (got = ::getdents64(folder, entries, sizeof entries)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + at);
      at += e->d_reclen;
      std::string_view name = e->d_name;
      if (name.size() < 4 || (name.substr(0, 3) != "COM" && name.substr(0, 3) != "com")) continue;
      int n = PortNumberFromName(name);
      if (n > 0 && n <= kHighestNamedPort && name.substr(3) == std::to_string(n)) out.emplace_back(name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A folder held open while its path leads to it, stat'ed at every look, and
// what looks found in it (kept), for as long as the folder's change time,
// which moves with every name made or removed in it, stays the same. Kept is
// filled only by looks made 100 ms or more after the folder last changed:
// file times move in clock ticks, so a name made just after a look may leave
// the time as it was at the look.
template <typename Kept>
class HeldFolder {
 public:
  HeldFolder() = default;
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;
  ~HeldFolder() { Close(); }

  // The folder's descriptor now, -1 when there is none at path.
  int Look(const std::string& path) {
    static constexpr long long kStillNs = 100'000'000;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      Close();
      return -1;
    }
    if (fd_ < 0 || st.st_dev != id_.st_dev || st.st_ino != id_.st_ino) {
      Close();
      fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd_ >= 0 && ::fstat(fd_, &id_) != 0) Close();
    }
    const Stamp stamp = StampOf(st);
    if (stamp_ != stamp) {
      stamp_ = stamp;
      kept = Kept{};
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long sinceChange =
        (static_cast<long long>(now.tv_sec) - st.st_ctim.tv_sec) * 1'000'000'000LL + (now.tv_nsec - st.st_ctim.tv_nsec);
    still_ = fd_ >= 0 && sinceChange >= kStillNs;
    return fd_;
  }
  int Fd() const { return fd_; }
  // Whether what this look finds may go into kept, and what kept holds be used.
  bool Still() const { return still_; }

  Kept kept{};

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    stamp_.reset();
    still_ = false;
    kept = Kept{};
  }

  int fd_ = -1;
  struct stat id_ {};
  std::optional<Stamp> stamp_;
  bool still_ = false;
};

}  // namespace

// What a namespace keeps from one look to the next: the sysfs folder of the
// ttys, held open so that each candidate costs one short lookup, and for each
// device node and tty entry what reading sysfs said of it, under the stamp
// it was read for; and which names the device folder and ports/ have, for as
// long as each folder's change time says none came or went. Every look stats
// both folders, and each candidate they have: its link, entry and node.
class ListingMemo {
 public:
  struct Node {  // a device node, links followed
    std::optional<Stamp> stamp;
    bool port = false;  // IsSerialPortDevice of its device number
    std::optional<std::string> description;
  };
  struct Entry {  // sysfs class/tty/<tty>
    std::optional<Stamp> stamp;
    bool line = false;  // IsFreeSerialLine
    std::optional<std::string> description;
  };

  ListingMemo() = default;
  ListingMemo(const ListingMemo&) = delete;
  ListingMemo& operator=(const ListingMemo&) = delete;
  ~ListingMemo() {
    if (ttyDir_ >= 0) ::close(ttyDir_);
  }

  std::mutex m;
  // The link names List read from ports/, sorted, and their numbers in
  // order; without them each link is lstat'ed.
  const std::vector<std::string>* listedLinks = nullptr;
  const std::vector<int>* listedNumbers = nullptr;

  // Called as a look starts: the sysfs folder of the ttys is opened when it
  // is not yet. A listing also drops what it does not look at again, so
  // devices that come and go for days leave nothing behind.
  void StartLook(const std::string& sysfsRoot, const std::string& devRoot, const std::string& procRoot, bool listing) {
    if (ttyDir_ < 0) ttyDir_ = ::open((sysfsRoot + "/class/tty").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    entriesSeen_ = false;
    procRoot_ = &procRoot;
    inUse_.reset();
    dev_.Look(devRoot);
    if (!listing) return;
    lastNodes_ = std::move(nodes_);
    lastEntries_ = std::move(entries_);
    nodes_.clear();
    entries_.clear();
  }

  // The link names in ports/ of the program folder, as PinnedNames reads
  // them; read again whenever the folder changed.
  std::vector<std::string> PinnedLinks(const std::string& path) {
    const int fd = ports_.Look(path);
    if (ports_.Still() && ports_.kept) return *ports_.kept;
    std::vector<std::string> names = PinnedNames(fd);
    if (ports_.Still()) ports_.kept = names;
    return names;
  }

  // After a look that found none of the ttys: whether the folder held open
  // had been removed (a test's scratch tree made again), and is open anew.
  bool Reopened(const std::string& sysfsRoot) {
    if (entriesSeen_ || ttyDir_ < 0) return false;
    struct stat st {};
    if (::fstat(ttyDir_, &st) == 0 && st.st_nlink > 0) return false;
    ::close(ttyDir_);
    ttyDir_ = ::open((sysfsRoot + "/class/tty").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return ttyDir_ >= 0;
  }

  // Whether the device folder has the name tty of COM number of the fixed
  // map. The folder's change time moves with every name made or removed in
  // it, so while it stays the same, a name that a look made well after that
  // time found there, or found missing, is so still, and the folder is not
  // asked again: at every tick that saves a look-up for each number of the
  // fixed map that has no device.
  bool InDevFolder(const std::string& devRoot, int number, const std::string& tty) {
    if (const Known k = DevKnown(number); k != Known::unknown) return k == Known::there;
    struct stat st {};
    const bool there = dev_.Fd() >= 0 ? ::fstatat(dev_.Fd(), tty.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                                      : ::lstat((devRoot + "/" + tty).c_str(), &st) == 0;
    if (dev_.Still() && (there || errno == ENOENT))
      dev_.kept[static_cast<size_t>(number)] = there ? Known::there : Known::missing;
    return there;
  }
  // Whether a look already found COM number's name missing from the device
  // folder, as it stands: then nothing about that number need be built.
  bool MissingFromDev(int number) const { return DevKnown(number) == Known::missing; }

  // lstat of sysfs class/tty/<tty>, relative to the folder held open.
  bool StatEntry(const std::string& sysfsRoot, const std::string& tty, struct stat& st) {
    const bool found = ttyDir_ < 0 ? ::lstat((sysfsRoot + "/class/tty/" + tty).c_str(), &st) == 0
                                   : ::fstatat(ttyDir_, tty.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    entriesSeen_ = entriesSeen_ || found;
    return found;
  }

  // Whether rdev is a terminal in use (TerminalsInUse), as this look found
  // them: read once per look, at its first port, so a look that finds none
  // reads nothing.
  bool InUse(dev_t rdev) {
    if (!inUse_) inUse_ = TerminalsInUseWith(*procRoot_, consoles_.Read(*procRoot_ + "/consoles"));
    return std::find(inUse_->begin(), inUse_->end(), rdev) != inUse_->end();
  }

  Node& NodeAt(const std::string& path) { return Take(nodes_, lastNodes_, path); }
  Entry& EntryAt(const std::string& tty) { return Take(entries_, lastEntries_, tty); }

 private:
  template <typename T>
  static T& Take(std::map<std::string, T>& now, std::map<std::string, T>& before, const std::string& key) {
    auto it = now.find(key);
    if (it != now.end()) return it->second;
    auto old = before.extract(key);
    return old ? now.insert(std::move(old)).position->second : now[key];
  }

  int ttyDir_ = -1;
  bool entriesSeen_ = false;
  const std::string* procRoot_ = nullptr;
  std::optional<std::vector<dev_t>> inUse_;
  HeldProcFile consoles_;
  HeldFolder<std::optional<std::vector<std::string>>> ports_;
  enum class Known : unsigned char { unknown, missing, there };
  Known DevKnown(int number) const {
    return dev_.Still() && number > 0 && number <= kLastMappedPort ? dev_.kept[static_cast<size_t>(number)]
                                                                   : Known::unknown;
  }
  // Which COM numbers of the fixed map have a node, by number.
  HeldFolder<std::array<Known, kLastMappedPort + 1>> dev_;
  std::map<std::string, Node> nodes_, lastNodes_;
  std::map<std::string, Entry> entries_, lastEntries_;
};

namespace {

// IsSerialPortNode, the device number's verdict taken from the memo while
// the node is the one it was given for, and never a terminal in use.
bool IsPortNode(const std::string& path, const std::string& sysfsRoot, ListingMemo& memo, ListingMemo::Node& node) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const Stamp stamp = StampOf(st);
  if (node.stamp != stamp) node = {stamp, IsSerialPortDevice(st.st_rdev, sysfsRoot), std::nullopt};
  return node.port && !memo.InUse(st.st_rdev);
}

// The one rule of which device a COM number is, for Resolve and List alike;
// describe also names it.
std::optional<Found> Lookup(const PortNamespace& ns, ListingMemo& memo, int number, bool describe) {
  // A higher number would be listed under a display name that answers for
  // another port, or for none.
  if (number <= 0 || number > kHighestNamedPort) return std::nullopt;
  const auto* pinned = memo.listedNumbers;
  const bool mayBePinned = !pinned || std::binary_search(pinned->begin(), pinned->end(), number);
  for (const char* prefix : {"COM", "com"}) {
    if (!mayBePinned) break;
    const std::string name = prefix + std::to_string(number);
    const auto* listed = memo.listedLinks;
    if (listed && !std::binary_search(listed->begin(), listed->end(), name)) continue;
    std::string link = ns.SettingsFolder() + "ports/" + name;
    if (!listed && !Exists(link)) continue;
    // A pinned name wins over the fixed map, even when its device is gone.
    ListingMemo::Node& node = memo.NodeAt(link);
    if (!IsPortNode(link, ns.SysfsRoot(), memo, node)) return std::nullopt;
    Found f{link, {}, node.stamp->rdev};
    if (describe) {
      if (!node.description) node.description = CleanDescription(DescribeNode(ns.SysfsRoot(), link, node.stamp->rdev));
      f.description = *node.description;
    }
    return f;
  }
  for (const auto& r : kFixedMap) {
    if (number < r.first || number > r.last) continue;
    // Without a node in the device folder there is nothing to open.
    if (memo.MissingFromDev(number)) return std::nullopt;
    std::string tty = std::string(r.ttyPrefix) + std::to_string(number - r.first);
    if (!memo.InDevFolder(ns.DevRoot(), number, tty)) return std::nullopt;
    struct stat st {};
    if (!memo.StatEntry(ns.SysfsRoot(), tty, st)) return std::nullopt;
    ListingMemo::Entry& entry = memo.EntryAt(tty);
    if (entry.stamp != StampOf(st)) {
      entry = {StampOf(st), IsFreeSerialLine(ns.SysfsRoot() + "/class/tty/" + tty), std::nullopt};
    }
    if (!entry.line) return std::nullopt;
    std::string dev = ns.DevRoot() + "/" + tty;
    ListingMemo::Node& node = memo.NodeAt(dev);
    if (!IsPortNode(dev, ns.SysfsRoot(), memo, node)) return std::nullopt;
    Found f{dev, {}, node.stamp->rdev};
    if (describe) {
      if (!entry.description) entry.description = CleanDescription(DescribeTty(ns.SysfsRoot(), tty));
      f.description = *entry.description;
    }
    return f;
  }
  return std::nullopt;
}

}  // namespace

PortNamespace::PortNamespace(std::string settingsFolder, std::string sysfsRoot, std::string devRoot,
                             std::string procRoot)
    : settingsFolder_(std::move(settingsFolder)),
      sysfsRoot_(std::move(sysfsRoot)),
      devRoot_(std::move(devRoot)),
      procRoot_(std::move(procRoot)),
      memo_(std::make_shared<ListingMemo>()) {
  if (!settingsFolder_.empty() && settingsFolder_.back() != '/') settingsFolder_ += '/';
}

bool IsSerialPortDevice(dev_t rdev, const std::string& sysfsRoot) {
  const unsigned maj = major(rdev);
  const unsigned min = minor(rdev);
  for (const auto& r : kNeverPorts) {
    if (maj == r.major && min >= r.firstMinor && min <= r.lastMinor) return false;
  }
  if (maj >= kPtySlaveMajorFirst && maj <= kPtySlaveMajorLast) return true;
  const std::string node = SysfsCharNode(sysfsRoot, rdev);
  auto subsystem = ReadLink(node + "/subsystem");
  return subsystem && Basename(*subsystem) == "tty" && IsFreeSerialLine(node);
}

bool IsSerialPortNode(const std::string& path, const std::string& sysfsRoot, dev_t* rdev) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  if (rdev) *rdev = st.st_rdev;
  return IsSerialPortDevice(st.st_rdev, sysfsRoot);
}

namespace {

// The controlling terminal as procRoot/self/stat gives it: the seventh field,
// after the command name in brackets, which may hold anything, brackets and
// blanks included; 0 when there is none. The kernel packs the minor number
// around the major.
std::optional<dev_t> ReadControllingTerminal(const std::string& procRoot) {
  const auto text = ReadSmallFile(procRoot + "/self/stat");
  const auto close = text ? text->rfind(')') : std::string::npos;
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text->substr(close + 1));
  std::string state;
  long long ppid = 0, pgrp = 0, session = 0, ttyNr = 0;
  if (!(fields >> state >> ppid >> pgrp >> session >> ttyNr) || ttyNr <= 0) return std::nullopt;
  const auto nr = static_cast<unsigned long long>(ttyNr);
  return makedev(static_cast<unsigned>((nr >> 8) & 0xFFF), static_cast<unsigned>((nr & 0xFF) | ((nr >> 12) & 0xFFF00)));
}

// Forks this process has been through, counted in the child: each is
// another process, with a controlling terminal of its own.
std::atomic<unsigned> g_forks{0};
void CountFork() { g_forks.fetch_add(1, std::memory_order_relaxed); }

// Read once per process and folder: the kernel takes as long to write stat as
// a whole tick takes otherwise, and a process that opens every terminal with
// O_NOCTTY and starts no session of its own never gains a controlling
// terminal, nor changes it; one it loses is only kept out for nothing. A
// child after fork reads its own; the fork handler tells it so, where asking
// for the process id would cost a system call at every look.
std::optional<dev_t> ControllingTerminal(const std::string& procRoot) {
  struct Known {
    unsigned forks;
    std::string procRoot;
    std::optional<dev_t> terminal;
  };
  static std::mutex m;
  static std::vector<Known> known;
  static const bool counted = ::pthread_atfork(nullptr, nullptr, CountFork) == 0;
  std::lock_guard<std::mutex> lock(m);
  const unsigned self = g_forks.load(std::memory_order_relaxed);
  std::erase_if(known, [&](const Known& k) { return !counted || k.forks != self; });
  for (const Known& k : known) {
    if (k.procRoot == procRoot) return k.terminal;
  }
  return known.emplace_back(Known{self, procRoot, ReadControllingTerminal(procRoot)}).terminal;
}

}  // namespace

std::vector<dev_t> TerminalsInUse(const std::string& procRoot) {
  return TerminalsInUseWith(procRoot, ReadSmallFile(procRoot + "/consoles"));
}

namespace {

std::vector<dev_t> TerminalsInUseWith(const std::string& procRoot, const std::optional<std::string>& consoles) {
  std::vector<dev_t> out;
  if (const auto terminal = ControllingTerminal(procRoot)) out.push_back(*terminal);
  // The terminals behind the standard handles, controlling or not: what the
  // program writes there, and the user reads.
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) out.push_back(st.st_rdev);
  }
  // Every console the kernel writes to, each line ending in its device
  // number where it has a terminal ("ttyS0 -W- (EC p a) 4:64").
  if (consoles) {
    std::string_view rest = *consoles;
    while (!rest.empty()) {
      const auto eol = std::min(rest.find('\n'), rest.size());
      if (auto rdev = TrailingDeviceNumber(rest.substr(0, eol))) out.push_back(*rdev);
      rest.remove_prefix(std::min(eol + 1, rest.size()));
    }
  }
  return out;
}

}  // namespace

int PortNumberFromName(std::string_view name) {
  if (name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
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

std::optional<std::string> PortNamespace::Resolve(int number, dev_t* rdev) const {
  std::lock_guard<std::mutex> lock(memo_->m);
  memo_->StartLook(sysfsRoot_, devRoot_, procRoot_, false);
  auto f = Lookup(*this, *memo_, number, false);
  if (!f && memo_->Reopened(sysfsRoot_)) f = Lookup(*this, *memo_, number, false);
  if (!f) return std::nullopt;
  if (rdev) *rdev = f->rdev;
  return f->devicePath;
}

std::optional<std::string> PortNamespace::Resolve(std::string_view portName, dev_t* rdev) const {
  int n = PortNumberFromName(portName);
  if (n < 0) return std::nullopt;
  return Resolve(n, rdev);
}

std::vector<PortInfo> PortNamespace::List() const {
  std::lock_guard<std::mutex> lock(memo_->m);
  memo_->StartLook(sysfsRoot_, devRoot_, procRoot_, true);
  // One read of ports/ tells which links there are; each one found is then
  // followed to its device.
  const std::vector<std::string> links = memo_->PinnedLinks(settingsFolder_ + "ports");
  std::vector<int> pinned;
  for (const std::string& name : links) pinned.push_back(PortNumberFromName(name));
  std::sort(pinned.begin(), pinned.end());
  pinned.erase(std::unique(pinned.begin(), pinned.end()), pinned.end());
  std::vector<int> numbers = pinned;
  for (int n = 1; n <= kLastMappedPort; ++n) numbers.push_back(n);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());

  memo_->listedLinks = &links;
  memo_->listedNumbers = &pinned;
  struct Unlist {
    ListingMemo& memo;
    ~Unlist() {
      memo.listedLinks = nullptr;
      memo.listedNumbers = nullptr;
    }
  } unlist{*memo_};
  std::vector<PortInfo> out;
  auto look = [&] {
    out.clear();
    for (int n : numbers) {
      auto f = Lookup(*this, *memo_, n, true);
      if (!f) continue;
      std::string display = f->description + " (COM" + std::to_string(n) + ")";
      out.push_back({n, std::move(f->devicePath), std::move(display), std::move(f->description)});
    }
  };
  look();
  if (memo_->Reopened(sysfsRoot_)) look();
  return out;
}

std::string ExecutablePath() {
  std::array<char, PATH_MAX + 1> buf{};
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), PATH_MAX);
  return n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string();
}

std::string ExecutableDir() {
  const std::string path = ExecutablePath();
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

const SettingsFolderChoice& ProcessSettingsFolder() {
  static const SettingsFolderChoice choice = [] {
    auto env = [](const char* name) {
      const char* v = std::getenv(name);
      return std::string(v ? v : "");
    };
    return ChooseSettingsFolder(ExecutableDir(), env("XDG_CONFIG_HOME"), env("HOME"));
  }();
  return choice;
}

std::string SettingsFolder() { return ProcessSettingsFolder().folder; }

namespace {
const PortNamespace* g_override = nullptr;
}

const PortNamespace& DefaultNamespace() {
  if (g_override) return *g_override;
  static const PortNamespace ns(SettingsFolder());
  return ns;
}

void SetDefaultNamespace(const PortNamespace* ns) { g_override = ns; }

}  // namespace ports
