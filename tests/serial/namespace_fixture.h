// A fake machine for the Linux serial namespace: a program folder with its
// ports/, a sysfs tree shaped as the kernel lays it out, and a /dev whose tty
// nodes are links to a real pseudo-terminal (device nodes cannot be made
// without root, and a pseudo-terminal is a terminal like any serial line).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "serial/linux/port_namespace.h"

namespace fs = std::filesystem;

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      if (const char* name = ::ptsname(master_)) slave_ = name;
    }
  }
  ~PseudoTerminal() {
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  const std::string& SlavePath() const { return slave_; }

 private:
  int master_ = -1;
  std::string slave_;
};

class FakeMachine {
 public:
  FakeMachine() {
    std::string tmpl = (fs::temp_directory_path() / "ddsdial-ns-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
    fs::create_directories(Program() / "ports");
    fs::create_directories(Sys() / "class/tty");
    fs::create_directories(Dev());
    fs::create_directories(Proc() / "self");
  }
  ~FakeMachine() {
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  fs::path Program() const { return root_ / "prog"; }
  fs::path Sys() const { return root_ / "sys"; }
  fs::path Dev() const { return root_ / "dev"; }
  // The process's and the kernel's own files: no controlling terminal, no
  // consoles until a test writes them.
  fs::path Proc() const { return root_ / "proc"; }
  fs::path Root() const { return root_; }
  ports::PortNamespace Namespace(const std::string& proc = {}) const {
    return ports::PortNamespace(Program().string(), Sys().string(), Dev().string(),
                                proc.empty() ? Proc().string() : proc);
  }

  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // The device folder dir (under sys/devices) is bound to driver of bus.
  void Bind(const std::string& dir, const std::string& bus, const std::string& driver) const {
    fs::path drivers = Sys() / "bus" / bus / "drivers" / driver;
    fs::create_directories(drivers);
    fs::create_directories(Sys() / "devices" / dir);
    fs::create_symlink(drivers, Sys() / "devices" / dir / "driver");
  }
  // /sys/class/tty/<tty> whose device is dir, with /dev/<tty> a terminal.
  void AddTty(const std::string& tty, const std::string& dir, const std::string& terminal) const {
    fs::create_directories(Sys() / "devices" / dir);
    fs::create_directories(Sys() / "class/tty" / tty);
    fs::create_symlink(Sys() / "devices" / dir, Sys() / "class/tty" / tty / "device");
    fs::create_symlink(terminal, Dev() / tty);
  }
  // /sys/dev/char/<major>:<minor>, the node the kernel keeps for each
  // character device: a tty under devices/<dir>, with a device link when
  // device names a folder under sys/devices (hardware behind it).
  void AddCharNode(unsigned major, unsigned minor, const std::string& dir, const std::string& device = {}) const {
    const fs::path node = Sys() / "devices" / dir;
    fs::create_directories(node);
    fs::create_directories(Sys() / "dev/char");
    std::error_code ec;
    fs::create_symlink(Sys() / "class/tty", node / "subsystem", ec);
    if (!device.empty()) {
      fs::create_directories(Sys() / "devices" / device);
      fs::create_symlink(Sys() / "devices" / device, node / "device", ec);
    }
    fs::create_symlink(node, Sys() / "dev/char" / (std::to_string(major) + ":" + std::to_string(minor)), ec);
  }
  void AddUsbDevice(const std::string& dir, const char* product) const {
    Write(Sys() / "devices" / dir / "idVendor", "0403\n");
    if (product) Write(Sys() / "devices" / dir / "product", std::string(product) + "\n");
  }
  void Pin(const std::string& linkName, const fs::path& target) const {
    fs::create_symlink(target, Program() / "ports" / linkName);
  }

 private:
  fs::path root_;
};

// A PC with one real UART (ttyS0) and the phantom ttyS2 beside it, an FTDI
// adapter as ttyUSB1 and a CDC-ACM board without a product string as ttyACM0.
class NamespaceTest : public ::testing::Test {
 protected:
  static constexpr const char* kUsb = "pci0000:00/0000:00:14.0/usb1";

  void SetUp() override {
    ASSERT_FALSE(pty.SlavePath().empty());
    ASSERT_FALSE(machine.Root().empty());
    const std::string usb = kUsb;
    // The root hub has a product of its own, which no port may take.
    machine.AddUsbDevice(usb, "xHCI Host Controller");

    machine.Bind("pnp0/00:05", "pnp", "serial");
    machine.Bind("pnp0/00:05/00:05:0", "serial-base", "ctrl");
    machine.Bind("pnp0/00:05/00:05:0/00:05:0.0", "serial-base", "port");
    machine.AddTty("ttyS0", "pnp0/00:05/00:05:0/00:05:0.0", pty.SlavePath());
    FakeMachine::Write(machine.Sys() / "class/tty/ttyS0/type", "4\n");

    machine.Bind("platform/serial8250/serial8250:0/serial8250:0.2", "serial-base", "port");
    machine.AddTty("ttyS2", "platform/serial8250/serial8250:0/serial8250:0.2", pty.SlavePath());
    FakeMachine::Write(machine.Sys() / "class/tty/ttyS2/type", "0\n");

    machine.AddUsbDevice(usb + "/1-2", "FT232R USB UART");
    machine.Bind(usb + "/1-2/1-2:1.0", "usb", "ftdi_sio");
    machine.Bind(usb + "/1-2/1-2:1.0/ttyUSB1", "usb-serial", "ftdi_sio");
    machine.AddTty("ttyUSB1", usb + "/1-2/1-2:1.0/ttyUSB1", pty.SlavePath());

    machine.AddUsbDevice(usb + "/1-3", nullptr);
    machine.Bind(usb + "/1-3/1-3:1.0", "usb", "cdc_acm");
    machine.AddTty("ttyACM0", usb + "/1-3/1-3:1.0", pty.SlavePath());

    // The terminals of every Linux machine that are no ports, as the kernel
    // lists them; the console and the last virtual console with a device
    // behind them, as some kernels and boot setups show them.
    machine.AddCharNode(5, 0, "virtual/tty/tty");
    machine.AddCharNode(5, 1, "virtual/tty/console", "platform/serial8250/serial8250:0/serial8250:0.0");
    machine.AddCharNode(5, 2, "virtual/tty/ptmx");
    machine.AddCharNode(4, 0, "virtual/tty/tty0");
    machine.AddCharNode(4, 1, "virtual/tty/tty1");
    machine.AddCharNode(4, 63, "virtual/tty/tty63", "platform/vt");

    ports::SetDefaultNamespace(&ns);
  }
  void TearDown() override { ports::SetDefaultNamespace(nullptr); }

  PseudoTerminal pty;
  PseudoTerminal otherPty;
  FakeMachine machine;
  ports::PortNamespace ns = machine.Namespace();
};
