// The Linux serial namespace and the setup layer built on it, on a fake
// machine: what is listed, what opening resolves to, and what the presence
// test answers must always be the same ports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "serial/linux/port_namespace.h"
#include "serial/presence.h"
#include "serial/setup_api.h"
#include "tests/serial/namespace_fixture.h"

namespace {

std::set<int> PresentPorts() {
  std::set<int> out;
  for (int n = 1; n <= 20; ++n) {
    if (ComPortPresent(n)) out.insert(n);
  }
  return out;
}

std::set<int> ListedPorts(const ports::PortNamespace& ns) {
  std::set<int> out;
  for (const auto& p : ns.List()) out.insert(p.number);
  return out;
}

TEST(PortNumberFromName, ComNamesOnly) {
  struct Row {
    const char* name;
    int number;
  };
  const Row rows[] = {
      {"COM7", 7},   {"com12", 12}, {"Com3", 3}, {"\\\\.\\COM9", 9},     {"COM", -1},   {"COM0", -1},    {"COM7x", -1},
      {"COM-1", -1}, {"LPT1", -1},  {"", -1},    {"COM99999999999", -1}, {" COM1", -1}, {"\\\\.\\", -1}, {"COM 1", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(ports::PortNumberFromName(r.name), r.number) << '"' << r.name << '"';
}

TEST_F(NamespaceTest, FixedMapListsRealHardwareWithWindowsNames) {
  auto list = ns.List();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].number, 1);
  EXPECT_EQ(list[0].displayName, "serial (COM1)");
  EXPECT_EQ(list[1].number, 6);
  EXPECT_EQ(list[1].displayName, "FT232R USB UART (COM6)");
  EXPECT_EQ(list[1].description, "FT232R USB UART");
  EXPECT_EQ(list[1].devicePath, (machine.Dev() / "ttyUSB1").string());
  EXPECT_EQ(list[2].number, 10);
  EXPECT_EQ(list[2].displayName, "cdc_acm (COM10)");

  EXPECT_EQ(ns.Resolve(6), (machine.Dev() / "ttyUSB1").string());
  EXPECT_EQ(ns.Resolve("com6"), (machine.Dev() / "ttyUSB1").string());
  EXPECT_FALSE(ns.Resolve(3)) << "phantom ttyS2";
  EXPECT_FALSE(ns.Resolve(5)) << "no ttyUSB0";
  EXPECT_EQ(PresentPorts(), (std::set<int>{1, 6, 10}));
}

TEST_F(NamespaceTest, PinnedTerminalComesAndGoesAtOnce) {
  machine.Pin("COM7", pty.SlavePath());
  std::string link = (machine.Program() / "ports/COM7").string();
  EXPECT_EQ(ns.Resolve(7), link);
  EXPECT_TRUE(ComPortPresent(7));
  EXPECT_EQ(PresentPorts(), (std::set<int>{1, 6, 7, 10}));

  fs::remove(link);
  EXPECT_FALSE(ns.Resolve(7));
  EXPECT_FALSE(ComPortPresent(7));
}

TEST_F(NamespaceTest, PinnedLinkWinsOverTheFixedMap) {
  machine.Pin("COM6", otherPty.SlavePath());
  machine.Pin("com9", pty.SlavePath());
  machine.Pin("COM20", pty.SlavePath());
  machine.Pin("COM007", pty.SlavePath());  // not the name COM7 is looked up under
  EXPECT_EQ(ns.Resolve(6), (machine.Program() / "ports/COM6").string());
  EXPECT_EQ(ns.Resolve("COM9"), (machine.Program() / "ports/com9").string());
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 9, 10, 20}));
  EXPECT_EQ(PresentPorts(), (std::set<int>{1, 6, 9, 10, 20}));
}

// The presence test reads a port's number back from its display name, three
// digits at most: a higher number would answer for another port or none, so
// it is no port, listed or opened. That also bounds what a tick looks at,
// however many links ports/ holds.
TEST_F(NamespaceTest, PinnedNumbersBeyondWhatADisplayNameCarriesAreNoPorts) {
  machine.Pin("COM999", pty.SlavePath());
  machine.Pin("COM1000", pty.SlavePath());
  machine.Pin("COM1007", pty.SlavePath());
  EXPECT_EQ(ns.Resolve(999), (machine.Program() / "ports/COM999").string());
  EXPECT_FALSE(ns.Resolve(1000));
  EXPECT_FALSE(ns.Resolve("COM1007"));
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10, 999}));
  EXPECT_TRUE(ComPortPresent(999));
  EXPECT_FALSE(ComPortPresent(100)) << "COM1007 must not answer for COM100";
}

// A settings file or a ports/ link can name anything; only serial ports and
// pseudo-terminal slaves are ports. The terminals below exist on every Linux
// machine (a row whose node a machine lacks only tests a dangling link).
TEST_F(NamespaceTest, PinnedLinkToAnythingButASerialPortMakesThePortAbsent) {
  FakeMachine::Write(machine.Root() / "settings.ini", "COM=COM6\r\n");
  fs::create_directories(machine.Root() / "folder");
  struct Row {
    const char* what;
    fs::path target;
  };
  const Row rows[] = {
      {"dangling link", machine.Root() / "unplugged"},
      {"regular file", machine.Root() / "settings.ini"},
      {"directory", machine.Root() / "folder"},
      {"device that is no terminal", "/dev/null"},
      {"the controlling terminal", "/dev/tty"},
      {"the console, with a device behind it in sysfs", "/dev/console"},
      {"the pseudo-terminal multiplexer", "/dev/ptmx"},
      {"the multiplexer of the devpts mount", "/dev/pts/ptmx"},
      {"the current virtual console", "/dev/tty0"},
      {"a virtual console", "/dev/tty1"},
      {"the last virtual console, with a device behind it in sysfs", "/dev/tty63"},
  };
  for (const Row& r : rows) {
    fs::path link = machine.Program() / "ports/COM6";
    fs::remove(link);
    fs::create_symlink(r.target, link);
    EXPECT_FALSE(ns.Resolve(6)) << r.what;
    EXPECT_FALSE(ns.Resolve("COM6")) << r.what;
    EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 10})) << r.what;
    EXPECT_FALSE(ComPortPresent(6)) << r.what;
  }
}

// The one rule the list and the open share, by device number and what sysfs
// shows of the device; the numbers are the kernel's own.
TEST_F(NamespaceTest, PortsAreSerialLinesAndPseudoTerminalSlavesOnly) {
  struct Row {
    const char* what;
    unsigned major, minor;
    const char* dir;      // its node under sys/devices; nullptr: the kernel has none
    const char* device;   // the hardware behind it; nullptr: none
    const char* type;     // the serial core's port type; nullptr: no such attribute
    const char* console;  // the serial core's console mark; nullptr: no such attribute
    bool port;
  };
  const Row rows[] = {
      {"a UART", 4, 64, "pnp0/00:07/tty/ttyS0", "pnp0/00:07", "4", nullptr, true},
      {"a phantom ttyS", 4, 65, "platform/serial8250/tty/ttyS1", "platform/serial8250", "0", nullptr, false},
      {"the UART of the kernel's console", 4, 67, "pnp0/00:08/tty/ttyS3", "pnp0/00:08", "4", "Y", false},
      {"a UART that is no console", 4, 68, "pnp0/00:09/tty/ttyS4", "pnp0/00:09", "4", "N", true},
      {"USB serial", 188, 0, "usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0", nullptr, nullptr,
       true},
      {"a USB serial console", 188, 1, "usb1/1-4/1-4:1.0/ttyUSB1/tty/ttyUSB1", "usb1/1-4/1-4:1.0/ttyUSB1", nullptr, "Y",
       false},
      {"CDC ACM", 166, 0, "usb1/1-3/1-3:1.0/tty/ttyACM0", "usb1/1-3/1-3:1.0", nullptr, nullptr, true},
      {"an on-chip UART", 204, 64, "platform/fe201000.serial/tty/ttyAMA0", "platform/fe201000.serial", "1", nullptr,
       true},
      {"a terminal with nothing behind it", 4, 66, "virtual/tty/ttyS2", nullptr, nullptr, nullptr, false},
      {"a pseudo-terminal slave", 136, 5, nullptr, nullptr, nullptr, nullptr, true},
      {"the last pseudo-terminal slave", 143, 255, nullptr, nullptr, nullptr, nullptr, true},
      {"a device sysfs does not know", 240, 0, nullptr, nullptr, nullptr, nullptr, false},
      // Set up by the fixture, some with a device behind them.
      {"/dev/tty", 5, 0, nullptr, nullptr, nullptr, nullptr, false},
      {"/dev/console", 5, 1, nullptr, nullptr, nullptr, nullptr, false},
      {"/dev/ptmx", 5, 2, nullptr, nullptr, nullptr, nullptr, false},
      {"/dev/tty0", 4, 0, nullptr, nullptr, nullptr, nullptr, false},
      {"/dev/tty63", 4, 63, nullptr, nullptr, nullptr, nullptr, false},
  };
  for (const Row& r : rows) {
    if (r.dir) {
      machine.AddCharNode(r.major, r.minor, r.dir, r.device ? r.device : "");
      if (r.type) FakeMachine::Write(machine.Sys() / "devices" / r.dir / "type", std::string(r.type) + "\n");
      if (r.console) FakeMachine::Write(machine.Sys() / "devices" / r.dir / "console", std::string(r.console) + "\n");
    }
    EXPECT_EQ(ports::IsSerialPortDevice(makedev(r.major, r.minor), machine.Sys().string()), r.port) << r.what;
  }
  // A node of another class is no terminal, even with hardware behind it.
  machine.AddCharNode(1, 3, "virtual/mem/null", "platform/mem");
  fs::remove(machine.Sys() / "devices/virtual/mem/null/subsystem");
  fs::create_symlink(machine.Sys() / "class/mem", machine.Sys() / "devices/virtual/mem/null/subsystem");
  EXPECT_FALSE(ports::IsSerialPortDevice(makedev(1, 3), machine.Sys().string()));
}

// The kernel writes its messages to its consoles, and a login may run on
// one: a UART the machine was booted with as console=ttyS0 is no port,
// whether sysfs marks its tty or the kernel's list of consoles names its
// device, and whatever name leads to it.
TEST_F(NamespaceTest, KernelConsolesAreNoPorts) {
  FakeMachine::Write(machine.Sys() / "class/tty/ttyS0/console", "Y\n");
  machine.Pin("COM7", otherPty.SlavePath());
  machine.Pin("COM8", machine.Program() / "ports/COM7");
  EXPECT_FALSE(ns.Resolve(1)) << "marked in sysfs";
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{6, 7, 8, 10}));
  EXPECT_EQ(PresentPorts(), (std::set<int>{6, 7, 8, 10}));

  struct stat console {};
  ASSERT_EQ(::stat(otherPty.SlavePath().c_str(), &console), 0);
  FakeMachine::Write(machine.Proc() / "consoles",
                     "netcon0              -W- (E)\n"
                     "ttyUSB0              -W- (EC p a) " +
                         std::to_string(major(console.st_rdev)) + ":" + std::to_string(minor(console.st_rdev)) + "\n");
  EXPECT_FALSE(ns.Resolve(7)) << "listed by the kernel";
  EXPECT_FALSE(ns.Resolve("COM8"));
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{6, 10}));
  EXPECT_EQ(PresentPorts(), (std::set<int>{6, 10}));
  fs::remove(machine.Proc() / "consoles");
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{6, 7, 8, 10})) << "the kernel's list is read at each look";
}

// What the kernel writes in stat and consoles, read back into device
// numbers: the minor number of a terminal past 255 lies around the major.
TEST(TerminalsInUse, ReadsTheControllingTerminalAndEveryConsoleWithADevice) {
  FakeMachine machine;
  std::vector<dev_t> handles;
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) handles.push_back(st.st_rdev);
  }
  auto without = [&](std::vector<dev_t> got) {
    for (dev_t h : handles) {
      auto at = std::find(got.begin(), got.end(), h);
      EXPECT_NE(at, got.end()) << "a standard handle's terminal";
      if (at != got.end()) got.erase(at);
    }
    return std::set<dev_t>(got.begin(), got.end());
  };
  FakeMachine empty;
  EXPECT_EQ(without(ports::TerminalsInUse(empty.Proc().string())), std::set<dev_t>{}) << "nothing to read";

  const unsigned pts300 = (300u & 0xFF) | (136u << 8) | ((300u & ~0xFFu) << 12);
  FakeMachine::Write(machine.Proc() / "self/stat",
                     "4242 (dds) (dial 1) S 1 4242 4242 " + std::to_string(pts300) + " 4242 4194560 0 0\n");
  FakeMachine::Write(machine.Proc() / "consoles",
                     "ttyS0                -W- (EC p a)    4:64\n"
                     "netcon0              -W- (E)\n"
                     "tty0                 -WU (E  p  )    4:1\n"
                     "ttyX                 -W- (E)         x:1\n");
  EXPECT_EQ(without(ports::TerminalsInUse(machine.Proc().string())),
            (std::set<dev_t>{makedev(136, 300), makedev(4, 64), makedev(4, 1)}));

  FakeMachine other;
  FakeMachine::Write(other.Proc() / "self/stat", "4242 (ddsdial) S 1 4242 4242 0 -1 4194560 0 0\n");
  FakeMachine::Write(other.Proc() / "consoles", "ttyS0                -W- (EC p a)    4:64\n");
  EXPECT_EQ(without(ports::TerminalsInUse(other.Proc().string())), (std::set<dev_t>{makedev(4, 64)}))
      << "no controlling terminal";
}

// Run in a child: whether COM7, COM8 and COM9 of ns are all absent, with the
// terminal at path as this process's controlling terminal, or as its
// standard output alone. Exits 0 when all are absent, 1 when one is not,
// 2 when the terminal could not be set up so.
[[noreturn]] void AllAbsentWith(const ports::PortNamespace& ns, const std::string& path, bool controlling) {
  if (::setsid() < 0) ::_exit(2);
  const int fd = ::open(path.c_str(), controlling ? O_RDWR : O_RDWR | O_NOCTTY);
  if (fd < 0) ::_exit(2);
  if (controlling ? ::tcgetpgrp(fd) != ::getpid() : ::dup2(fd, 1) != 1) ::_exit(2);
  bool absent = true;
  for (int n : {7, 8, 9}) absent = absent && !ns.Resolve(n);
  for (const auto& p : ns.List()) absent = absent && (p.number < 7 || p.number > 9);
  ::_exit(absent ? 0 : 1);
}

// The terminal the program was started from, by its own name, by a link to
// it or as /proc/self/fd/N: a port there would write frequencies into the
// user's terminal and leave it at 19200 baud.
TEST_F(NamespaceTest, TheProgramsOwnTerminalIsNoPortByAnyName) {
  const ports::PortNamespace real = machine.Namespace("/proc");
  for (bool controlling : {true, false}) {
    SCOPED_TRACE(controlling ? "controlling terminal" : "standard output");
    PseudoTerminal own;
    for (const char* name : {"COM7", "COM8", "COM9"}) fs::remove(machine.Program() / "ports" / name);
    machine.Pin("COM7", own.SlavePath());
    machine.Pin("COM8", machine.Program() / "ports/COM7");
    machine.Pin("COM9", controlling ? "/dev/tty" : "/proc/self/fd/1");
    ASSERT_TRUE(real.Resolve(7) && real.Resolve(8)) << "another process's terminal is a port";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) AllAbsentWith(real, own.SlavePath(), controlling);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST_F(NamespaceTest, ProductNamesAlwaysParseBackToTheirPort) {
  const std::string usb = std::string(kUsb) + "/1-4";
  machine.AddUsbDevice(usb, "USB COM Port\tCOMbo");
  machine.Bind(usb + "/1-4:1.0", "usb", "cdc_acm");
  machine.AddTty("ttyACM1", usb + "/1-4:1.0", pty.SlavePath());
  const std::string usb2 = std::string(kUsb) + "/1-5";
  machine.AddUsbDevice(usb2, std::string(300, 'z').c_str());
  machine.Bind(usb2 + "/1-5:1.0", "usb", "cdc_acm");
  machine.AddTty("ttyACM2", usb2 + "/1-5:1.0", pty.SlavePath());

  for (const auto& p : ns.List()) {
    EXPECT_EQ(PortNumberOfName(p.displayName), p.number) << p.displayName;
    EXPECT_LE(p.displayName.size(), 256u);
  }
  EXPECT_EQ(PresentPorts(), (std::set<int>{1, 6, 10, 11, 12}));
}

// A listing reads what a device is called once and keeps it while the
// device's sysfs entry and node stay the same; every listing still looks at
// each of them again. So a pulled cable shows at once, and another adapter
// plugged in under the same name, or a link turned to another device, is
// named afresh, whether or not a listing saw the port gone in between.
TEST_F(NamespaceTest, NamesFollowTheDeviceBehindEachNumber) {
  const std::string usb = kUsb;
  auto names = [&] {
    std::map<int, std::string> out;
    for (const auto& p : ns.List()) out[p.number] = p.displayName;
    return out;
  };
  auto unplugUsb1 = [&](const fs::path& keepAt) {
    // Kept aside rather than removed, as the kernel's entries never come back
    // under an old inode: a new one cannot borrow the old one's number.
    fs::rename(machine.Sys() / "class/tty/ttyUSB1", keepAt);
    fs::remove(machine.Dev() / "ttyUSB1");
  };
  auto plugUsb1 = [&](const std::string& port, const char* product) {
    machine.AddUsbDevice(usb + "/" + port, product);
    machine.Bind(usb + "/" + port + "/" + port + ":1.0", "usb", "cp210x");
    machine.AddTty("ttyUSB1", usb + "/" + port + "/" + port + ":1.0/ttyUSB1", pty.SlavePath());
  };
  ASSERT_EQ(names()[6], "FT232R USB UART (COM6)");

  unplugUsb1(machine.Root() / "gone-1");
  EXPECT_EQ(names().count(6), 0u);
  EXPECT_FALSE(ComPortPresent(6));
  plugUsb1("1-6", "CP2102 USB to UART Bridge Controller");
  EXPECT_EQ(names()[6], "CP2102 USB to UART Bridge Controller (COM6)");

  // Out and in again between two listings.
  unplugUsb1(machine.Root() / "gone-2");
  plugUsb1("1-7", "USB-Serial Controller D");
  EXPECT_EQ(names()[6], "USB-Serial Controller D (COM6)");
  EXPECT_TRUE(ComPortPresent(6));

  // A pinned link turned from one terminal to another, which sysfs knows as
  // the tty of a USB adapter.
  machine.Pin("COM7", pty.SlavePath());
  EXPECT_EQ(names()[7], "Serial Port (COM7)");
  struct stat other {};
  ASSERT_EQ(::stat(otherPty.SlavePath().c_str(), &other), 0);
  const std::string node = usb + "/1-8/1-8:1.0/ttyUSB7";
  machine.AddUsbDevice(usb + "/1-8", "PL2303 Serial Port");
  machine.AddTty("ttyUSB7", node, otherPty.SlavePath());
  machine.AddCharNode(major(other.st_rdev), minor(other.st_rdev), node + "/tty/ttyUSB7");
  fs::remove(machine.Program() / "ports/COM7");
  machine.Pin("COM7", otherPty.SlavePath());
  EXPECT_EQ(names()[7], "PL2303 Serial Port (COM7)");
  fs::remove(machine.Program() / "ports/COM7");
  EXPECT_EQ(names().count(7), 0u);
  EXPECT_FALSE(ComPortPresent(7));
}

// The device folder and ports/ are still for hours between two plugs, and
// then a look need not read them again for what they lack. A plug and an
// unplug are still seen at the next look, and so is a device whose node was
// there before it.
TEST_F(NamespaceTest, StillFoldersShowEachPlugAndUnplugAtTheNextLook) {
  const std::string usb = std::string(kUsb) + "/1-4";
  const fs::path entry = machine.Sys() / "class/tty/ttyUSB3";
  auto still = [] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); };
  // Right after a change, file times may not yet tell the next one apart.
  fs::create_symlink(pty.SlavePath(), machine.Dev() / "ttyS9");
  fs::remove(machine.Dev() / "ttyS9");
  ASSERT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10}));
  fs::create_symlink(pty.SlavePath(), machine.Dev() / "ttyACM4");
  fs::create_directories(machine.Sys() / "devices" / usb / "1-4:1.2");
  fs::create_directories(machine.Sys() / "class/tty/ttyACM4");
  fs::create_symlink(machine.Sys() / "devices" / usb / "1-4:1.2", machine.Sys() / "class/tty/ttyACM4/device");
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10, 14}));
  fs::remove(machine.Dev() / "ttyACM4");
  fs::remove_all(machine.Sys() / "class/tty/ttyACM4");
  still();
  ASSERT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10}));
  ASSERT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10}));

  machine.AddUsbDevice(usb, "FT232R USB UART");
  machine.AddTty("ttyUSB3", usb + "/1-4:1.0/ttyUSB3", pty.SlavePath());
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 8, 10}));
  EXPECT_EQ(PresentPorts(), (std::set<int>{1, 6, 8, 10}));
  still();
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 8, 10}));

  fs::rename(entry, machine.Root() / "gone-usb3");
  fs::remove(machine.Dev() / "ttyUSB3");
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10}));
  EXPECT_FALSE(ComPortPresent(8));

  // A node left in the folder with no device behind it, which a device
  // then takes without the folder changing.
  fs::create_symlink(pty.SlavePath(), machine.Dev() / "ttyACM4");
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10}));
  still();
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10}));
  fs::create_directories(machine.Sys() / "devices" / usb / "1-4:1.2");
  fs::create_directories(machine.Sys() / "class/tty/ttyACM4");
  fs::create_symlink(machine.Sys() / "devices" / usb / "1-4:1.2", machine.Sys() / "class/tty/ttyACM4/device");
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10, 14}));
  EXPECT_TRUE(ComPortPresent(14));

  // A pin made and taken out again in a ports/ folder that had been still.
  still();
  ASSERT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10, 14}));
  ASSERT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10, 14}));
  machine.Pin("COM7", pty.SlavePath());
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 7, 10, 14}));
  still();
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 7, 10, 14}));
  fs::remove(machine.Program() / "ports/COM7");
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10, 14}));
  EXPECT_FALSE(ComPortPresent(7));
}

// The folders a namespace keeps open go with their paths: a sysfs tree
// removed and made again under the same root, a ports/ folder removed, made
// again or put in the place of another, is the one listed.
TEST_F(NamespaceTest, FoldersMadeAgainAreTheOnesListed) {
  ASSERT_EQ(ListedPorts(ns), (std::set<int>{1, 6, 10}));
  fs::remove_all(machine.Sys());
  fs::remove_all(machine.Dev());
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{}));
  fs::create_directories(machine.Sys() / "class/tty");
  fs::create_directories(machine.Dev());
  const std::string usb = std::string(kUsb) + "/1-2";
  machine.AddUsbDevice(usb, "FT232R USB UART");
  machine.AddTty("ttyUSB4", usb + "/1-2:1.0/ttyUSB4", pty.SlavePath());
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{9}));
  EXPECT_EQ(ns.Resolve(9), (machine.Dev() / "ttyUSB4").string());

  const fs::path ports = machine.Program() / "ports";
  machine.Pin("COM7", pty.SlavePath());
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{7, 9}));
  fs::remove_all(ports);
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{9}));
  fs::create_directories(ports);
  machine.Pin("COM8", pty.SlavePath());
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{8, 9}));
  fs::rename(ports, machine.Root() / "ports-before");
  fs::create_directories(ports);
  machine.Pin("COM12", pty.SlavePath());
  EXPECT_EQ(ListedPorts(ns), (std::set<int>{9, 12}));
}

// The answers of the Linux "SetupApi.dll" that the presence test relies on,
// made through the entry points as the Windows library would be called.
TEST_F(NamespaceTest, SetupLayerAnswersAsSetupApiDoes) {
  setup::ISetupLibraryLoader& loader = setup::DefaultSetupLibraryLoader();
  EXPECT_EQ(loader.LoadLibraryA("kernel32.dll"), nullptr);
  setup::HMODULE module = loader.LoadLibraryA("setupapi.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(loader.GetProcAddress(module, "SetupDiGetClassDevsW"), nullptr);
  auto proc = [&](const char* name) { return reinterpret_cast<void (*)()>(loader.GetProcAddress(module, name)); };
  auto getClassDevs = reinterpret_cast<setup::PSetupDiGetClassDevsA>(proc("SetupDiGetClassDevsA"));
  auto enumInterfaces = reinterpret_cast<setup::PSetupDiEnumDeviceInterfaces>(proc("SetupDiEnumDeviceInterfaces"));
  auto getDetail = reinterpret_cast<setup::PSetupDiGetDeviceInterfaceDetailA>(proc("SetupDiGetDeviceInterfaceDetailA"));
  auto getProperty =
      reinterpret_cast<setup::PSetupDiGetDeviceRegistryPropertyA>(proc("SetupDiGetDeviceRegistryPropertyA"));
  auto destroy = reinterpret_cast<setup::PSetupDiDestroyDeviceInfoList>(proc("SetupDiDestroyDeviceInfoList"));
  ASSERT_TRUE(getClassDevs && enumInterfaces && getDetail && getProperty && destroy);

  setup::HDEVINFO set = getClassDevs(&setup::GUID_DEVINTERFACE_COMPORT, nullptr, nullptr, 18);
  ASSERT_NE(set, setup::INVALID_DEVINFO_HANDLE);

  setup::SP_DEVICE_INTERFACE_DATA iface{};
  iface.cbSize = sizeof(iface) + 1;
  EXPECT_FALSE(enumInterfaces(set, nullptr, &setup::GUID_DEVINTERFACE_COMPORT, 0, &iface));
  EXPECT_EQ(loader.GetLastError(), setup::ERROR_INVALID_USER_BUFFER);
  iface.cbSize = sizeof(iface);
  EXPECT_FALSE(enumInterfaces(set, nullptr, &setup::GUID_DEVINTERFACE_COMPORT, 3, &iface));
  EXPECT_EQ(loader.GetLastError(), comm::ERROR_NO_MORE_ITEMS);
  ASSERT_TRUE(enumInterfaces(set, nullptr, &setup::GUID_DEVINTERFACE_COMPORT, 1, &iface));

  setup::SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  setup::DWORD required = 0;
  EXPECT_FALSE(getDetail(set, &iface, nullptr, 0, &required, &device));
  EXPECT_EQ(loader.GetLastError(), comm::ERROR_INSUFFICIENT_BUFFER);
  std::string path = (machine.Dev() / "ttyUSB1").string();
  EXPECT_EQ(required, offsetof(setup::SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
  std::vector<setup::DWORD> block((required + 3) / 4 + 1);
  auto* detail = reinterpret_cast<setup::SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(block.data());
  detail->cbSize = required;  // the block's size, which setupapi.dll refuses
  EXPECT_FALSE(getDetail(set, &iface, detail, required, &required, &device));
  EXPECT_EQ(loader.GetLastError(), setup::ERROR_INVALID_USER_BUFFER);
  detail->cbSize = sizeof(setup::SP_DEVICE_INTERFACE_DETAIL_DATA_A);
  ASSERT_TRUE(getDetail(set, &iface, detail, required, &required, &device));
  EXPECT_EQ(std::string(detail->DevicePath), path);
  EXPECT_TRUE(device.ClassGuid == setup::GUID_DEVCLASS_PORTS);

  struct Row {
    setup::DWORD property;
    const char* text;
  };
  const Row rows[] = {
      {setup::SPDRP_FRIENDLYNAME, "FT232R USB UART (COM6)"},
      {setup::SPDRP_DEVICEDESC, "FT232R USB UART"},
      {setup::SPDRP_CLASS, "Ports"},
      {setup::SPDRP_CLASSGUID, "{4D36E978-E325-11CE-BFC1-08002BE10318}"},
  };
  for (const Row& r : rows) {
    setup::BYTE buffer[257] = {};
    setup::DWORD type = 0;
    ASSERT_TRUE(getProperty(set, &device, r.property, &type, buffer, sizeof buffer, &required)) << r.text;
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), r.text);
    EXPECT_EQ(type, setup::REG_SZ);
  }
  setup::BYTE small[8] = {};
  EXPECT_FALSE(getProperty(set, &device, setup::SPDRP_FRIENDLYNAME, nullptr, small, sizeof small, &required));
  EXPECT_EQ(loader.GetLastError(), comm::ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(required, 23u);
  EXPECT_FALSE(getProperty(set, &device, 9999, nullptr, small, sizeof small, nullptr));

  EXPECT_TRUE(destroy(set));
  EXPECT_TRUE(loader.FreeLibrary(module));

  // Any other class lists nothing rather than the serial ports.
  setup::HDEVINFO other = getClassDevs(&setup::GUID_DEVCLASS_PORTS, nullptr, nullptr, 18);
  ASSERT_NE(other, setup::INVALID_DEVINFO_HANDLE);
  EXPECT_FALSE(enumInterfaces(other, nullptr, &setup::GUID_DEVINTERFACE_COMPORT, 0, &iface));
  EXPECT_TRUE(destroy(other));
}

}  // namespace
