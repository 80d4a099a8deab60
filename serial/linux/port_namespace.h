// The Linux names of the program's COM ports.
//
// Linux has no COM numbers, so this is the one place that gives them: first a
// link ports/COMn (or ports/comn) beside the executable, pointing at a device;
// otherwise the fixed map of real hardware read from sysfs (COM1-COM4 ttyS0-3
// where a real UART exists, COM5-COM9 ttyUSB0-4, COM10-COM15 ttyACM0-5).
// The presence test lists exactly these ports, and opening "COMn" resolves
// through the same object, so the two can never disagree.
//
// Only serial ports are ports (IsSerialPortDevice): a link to a regular file,
// a directory, any other device or a terminal that is no serial line leaves
// its COM number absent, and so does a terminal in use (TerminalsInUse: the
// program's own terminal, the kernel's console) by whatever name, so a
// tampered port name can never make the program write into a file, into the
// user's terminal or into the console. Nothing here opens a device: opening
// a serial line raises DTR, which resets many boards.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/linux/settings_folder.h"

namespace ports {

struct PortInfo {
  int number = 0;           // n of COMn
  std::string devicePath;   // what opening it opens, e.g. /dev/ttyUSB0
  std::string displayName;  // Windows form: "<product or driver> (COMn)"
  std::string description;  // the "<product or driver>" part alone
};

// The highest number of the fixed map; ports/ may pin higher ones, up to the
// highest the presence test can name (kHighestNamedPort, serial/presence.h).
inline constexpr int kLastMappedPort = 15;

class ListingMemo;

class PortNamespace {
 public:
  // settingsFolder: the folder holding ports/ (SettingsFolder() below);
  // sysfsRoot, devRoot and procRoot are there so tests can point them at
  // fixtures.
  explicit PortNamespace(std::string settingsFolder, std::string sysfsRoot = "/sys", std::string devRoot = "/dev",
                         std::string procRoot = "/proc");

  // The device COM number resolves to now; nothing when that port is absent.
  // rdev, when given, receives the device number it was judged a port for:
  // what opening the path must find there.
  std::optional<std::string> Resolve(int number, dev_t* rdev = nullptr) const;
  // Same for a port name "COMn" (letters in any case); nothing for any other name.
  std::optional<std::string> Resolve(std::string_view portName, dev_t* rdev = nullptr) const;

  // Every COM port present now, lowest number first: the fixed map and every
  // ports/COMn link up to kHighestNamedPort; a higher number is never a port,
  // so one name costs a look at most, however many ports/ holds. Each call looks afresh at ports/,
  // at the device folder and at every candidate's link, sysfs entry and
  // device node; a name of the fixed map the device folder did not have when
  // last asked is not asked again until the folder changes. What sysfs says of a
  // device (serial hardware or not, its product or driver) is read once for
  // that node and entry and kept while both stay the same.
  std::vector<PortInfo> List() const;

  const std::string& SettingsFolder() const { return settingsFolder_; }
  const std::string& SysfsRoot() const { return sysfsRoot_; }
  const std::string& DevRoot() const { return devRoot_; }
  const std::string& ProcRoot() const { return procRoot_; }

 private:
  std::string settingsFolder_;
  std::string sysfsRoot_;
  std::string devRoot_;
  std::string procRoot_;
  std::shared_ptr<ListingMemo> memo_;
};

// Whether the character device rdev is a port: a pseudo-terminal slave, or a
// terminal with serial hardware behind it, which sysfs shows as a tty whose
// node has a device (a UART that exists, USB serial, CDC ACM and the like),
// and which sysfs does not mark as the kernel's console. The controlling
// terminal /dev/tty, /dev/console, the pseudo-terminal multiplexer /dev/ptmx
// and the virtual consoles /dev/tty0 to /dev/tty63 never are, whatever sysfs
// says of them. Reads sysfs only; the namespace also refuses the terminals in
// use, so the presence test's list and the open, which both ask the
// namespace, never disagree.
bool IsSerialPortDevice(dev_t rdev, const std::string& sysfsRoot = "/sys");
// The same for the node that path leads to, links followed; rdev receives its
// device number. False for anything but a character device.
bool IsSerialPortNode(const std::string& path, const std::string& sysfsRoot = "/sys", dev_t* rdev = nullptr);

// The terminals in use, which are never a port whatever name leads to them,
// by device number: the controlling terminal of this process
// (procRoot/self/stat, read once per process), the terminals of its standard
// handles 0, 1 and 2, and every console the kernel writes to
// (procRoot/consoles), read at each call. Opening one as a
// port would write frequencies into the user's terminal or the console and
// leave it at 19200 baud.
std::vector<dev_t> TerminalsInUse(const std::string& procRoot = "/proc");

// "COMn" (any case, also as "\\.\COMn") -> n; -1 for anything else.
int PortNumberFromName(std::string_view portName);

// The namespace of this process (its settings folder, the real /sys).
const PortNamespace& DefaultNamespace();
// Tests and tools point the process at another folder; null restores the default.
void SetDefaultNamespace(const PortNamespace* ns);

// Full file name of the running executable; empty when the system does not say.
std::string ExecutablePath();
// Folder of the running executable, ending in '/'.
std::string ExecutableDir();

// Where this process keeps settings.ini and ports/: the rule of
// settings_folder.h for its executable's folder and its environment, asked
// once at the first call.
const SettingsFolderChoice& ProcessSettingsFolder();
// Its folder, ending in '/'.
std::string SettingsFolder();

}  // namespace ports
