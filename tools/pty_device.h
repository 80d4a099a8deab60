// A pseudo-terminal that stands in for the generator's USB serial port: it is
// "plugged in" as ports/COMn beside a ddsdial, or as any other link (a Wine
// prefix's dosdevices/comn for ddsdial.exe), and pulled out again. Used by
// ddssim and by the tests that need a real device node.
//
// Plugging makes a fresh pty and links the link to its slave; unplugging
// removes the link and closes the master, so a program that still has the
// slave open sees the hang-up a vanished USB device gives. We keep a slave
// descriptor of our own while plugged: without it the master reports POLLHUP
// every time ddsdial closes its end, and a poll loop on the master would spin.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace ddssim {

// The link a PtyDevice plugs in as, when it is not ports/COMn beside a
// ddsdial: its folder must be there already (dosdevices is the prefix's).
struct LinkAt {
  std::string path;
};

class PtyDevice {
 public:
  // settingsFolder: the settings folder of the ddsdial that is to see the
  // port; its ports/ folder is made when it is missing.
  PtyDevice(std::string settingsFolder, int com) : com_(com), makeFolder_(true) {
    if (!settingsFolder.empty() && settingsFolder.back() != '/') settingsFolder += '/';
    folder_ = settingsFolder + "ports";
    link_ = folder_ + "/COM" + std::to_string(com);
  }
  // com: the number the port has for its user, link: where it is plugged in.
  PtyDevice(const LinkAt& link, int com) : com_(com), link_(link.path) {
    auto slash = link_.rfind('/');
    folder_ = slash == std::string::npos ? "." : slash == 0 ? "/" : link_.substr(0, slash);
  }
  ~PtyDevice() { Unplug(); }
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  const std::string& LinkPath() const { return link_; }
  const std::string& SlavePath() const { return slavePath_; }
  int Com() const { return com_; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  bool Plugged() const { return master_ >= 0; }
  bool Busy() const { return busy_; }

  // Throws std::runtime_error when the pty or the link cannot be made, or
  // when ports/COMn is somebody else's link (a pinned real device).
  void Plug() {
    if (Plugged()) return;
    int m = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0) Fail("posix_openpt");
    ::fcntl(m, F_SETFD, FD_CLOEXEC);
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0) {
      ::close(m);
      Fail("grantpt/unlockpt");
    }
    const char* name = ::ptsname(m);
    std::string slavePath = name ? name : "";
    int s = slavePath.empty() ? -1 : ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (s < 0) {
      ::close(m);
      Fail("open " + slavePath);
    }
    // Raw on both sides: no echo of what the generator sends back, no CR/LF
    // translation of what ddsdial writes, before ddsdial sets its own mode.
    for (int fd : {m, s}) {
      termios t{};
      if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
      }
    }
    ::fcntl(m, F_SETFL, ::fcntl(m, F_GETFL) | O_NONBLOCK);
    master_ = m;
    slave_ = s;
    slavePath_ = slavePath;
    try {
      Link();
    } catch (...) {
      CloseAll();
      throw;
    }
  }

  void Unplug() {
    if (!Plugged()) return;
    RemoveLink();
    CloseAll();
  }

  // Holds the port the way another program would: an exclusive flock and
  // TIOCEXCL, which are what ddsdial's open checks. False (errno set) when
  // ddsdial holds the lock already.
  bool HoldBusy() {
    if (!Plugged() || busy_) return Plugged();
    if (::flock(slave_, LOCK_EX | LOCK_NB) != 0) return false;
    ::ioctl(slave_, TIOCEXCL);
    busy_ = true;
    return true;
  }

  void Release() {
    if (!busy_) return;
    ::ioctl(slave_, TIOCNXCL);
    ::flock(slave_, LOCK_UN);
    busy_ = false;
  }

  // A generator that stops reading: the line's output is suspended, as flow
  // control would hold a real port's, so ddsdial's writes stall and its poll
  // for room times out. Resume lets the held bytes go.
  void Stop() {
    if (Plugged()) ::tcflow(slave_, TCOOFF);
  }
  void Resume() {
    if (Plugged()) ::tcflow(slave_, TCOON);
  }

  // Bytes that the generator has sent and the other side has not read yet.
  int UnreadByPeer() const {
    int n = 0;
    if (!Plugged() || ::ioctl(slave_, FIONREAD, &n) != 0) return -1;
    return n;
  }

  // The line settings as ddsdial left them on the slave, e.g. "19200 8N1".
  // A Linux pty forces 8 data bits and no parity, so only the rate, the stop
  // bits and the flow control say something there.
  std::string Settings() const {
    termios t{};
    if (!Plugged() || ::tcgetattr(slave_, &t) != 0) return "?";
    return SettingsText(t);
  }

  static std::string SettingsText(const termios& t) {
    std::string s = std::to_string(BaudOf(::cfgetospeed(&t))) + " ";
    switch (t.c_cflag & CSIZE) {
      case CS5:
        s += '5';
        break;
      case CS6:
        s += '6';
        break;
      case CS7:
        s += '7';
        break;
      default:
        s += '8';
        break;
    }
    if (!(t.c_cflag & PARENB)) {
      s += 'N';
#ifdef CMSPAR
    } else if (t.c_cflag & CMSPAR) {
      s += (t.c_cflag & PARODD) ? 'M' : 'S';
#endif
    } else {
      s += (t.c_cflag & PARODD) ? 'O' : 'E';
    }
    s += (t.c_cflag & CSTOPB) ? '2' : '1';
    if (t.c_cflag & CRTSCTS) s += " rtscts";
    if (t.c_iflag & (IXON | IXOFF)) s += " xonxoff";
    return s;
  }

 private:
  static long BaudOf(speed_t sp) {
    struct Row {
      speed_t code;
      long baud;
    };
    static constexpr Row kRates[] = {
        {B0, 0},           {B50, 50},         {B75, 75},         {B110, 110},     {B134, 134},     {B150, 150},
        {B200, 200},       {B300, 300},       {B600, 600},       {B1200, 1200},   {B1800, 1800},   {B2400, 2400},
        {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400}, {B57600, 57600}, {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
    };
    for (const Row& r : kRates) {
      if (r.code == sp) return r.baud;
    }
    return -1;
  }

  [[noreturn]] static void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
  }

  // A link of ours is one into /dev/pts: a stale one from a killed ddssim may
  // be replaced, anything else is a user's pinned device and stays.
  static bool IsPtsLink(const std::string& path) {
    char buf[4096];
    ssize_t n = ::readlink(path.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return false;
    return std::string(buf, static_cast<size_t>(n)).rfind("/dev/pts/", 0) == 0;
  }

  void Link() {
    if (makeFolder_ && ::mkdir(folder_.c_str(), 0755) != 0 && errno != EEXIST) Fail("mkdir " + folder_);
    const std::string& link = link_;
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0 && !IsPtsLink(link)) {
      errno = EEXIST;
      Fail(link + " is not a pty link of ours");
    }
    // Made aside and renamed in, so ddsdial never sees a half-made port.
    std::string tmp = folder_ + "/." + link.substr(link.rfind('/') + 1) + "." + std::to_string(::getpid());
    ::unlink(tmp.c_str());
    if (::symlink(slavePath_.c_str(), tmp.c_str()) != 0) Fail("symlink " + tmp);
    if (::rename(tmp.c_str(), link.c_str()) != 0) {
      ::unlink(tmp.c_str());
      Fail("rename " + link);
    }
  }

  void RemoveLink() {
    char buf[4096];
    ssize_t n = ::readlink(link_.c_str(), buf, sizeof buf - 1);
    if (n > 0 && std::string(buf, static_cast<size_t>(n)) == slavePath_) ::unlink(link_.c_str());
  }

  void CloseAll() {
    Release();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
    slavePath_.clear();
  }

  int com_;
  std::string link_;
  std::string folder_;
  bool makeFolder_ = false;
  int master_ = -1;
  int slave_ = -1;
  bool busy_ = false;
  std::string slavePath_;
};

}  // namespace ddssim
