#include "serial/linux/comm_linux.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "serial/linux/custom_baud.h"
#include "serial/linux/line_monitor.h"
#include "serial/linux/open_report.h"
#include "serial/linux/wait_objects.h"

namespace comm {
namespace {

using waits::Clock;
using waits::ErrnoToError;
using waits::Fail;
using waits::FirstStep;
using waits::Get;
using waits::TimePoint;

struct Device;

// A request of a device: it is kept on the device while under way, so that a
// hang-up, Close or an abort can end it.
struct Op : waits::Request {
  std::shared_ptr<Device> dev;

 protected:
  void Ended() override;
};

// What a report of the device's epoll descriptor is about.
constexpr std::uint32_t kLineEdge = 0;  // the line: bytes arrived, or it hung up
constexpr std::uint32_t kKickEdge = 1;  // a kick

struct Device final : waits::Object {
  int fd = -1;
  // epoll, edge-triggered on fd and on kickFd: one report per arrival and per
  // kick. A comm-event wait sleeps on it alone and asks it once it has woken.
  int edgeFd = -1;
  int kickFd = -1;  // wakes the driver of a comm-event wait
  std::mutex m;
  DWORD commMask = 0;
  COMMTIMEOUTS timeouts{};
  DWORD inQueueSize = 0;
  bool txPending = false;
  bool gone = false;
  DWORD errors = 0;
  bool haveIcount = false;
  serial_icounter_struct errorBase{};  // what ClearCommError has reported
  serial_icounter_struct eventBase{};  // what WaitCommEvent has reported
  bool haveModem = false;
  int lastModem = 0;
  std::atomic<bool> modemChanged{false};
  std::weak_ptr<Op> waitOp;

  LineMonitor monitor;

  ~Device() override {
    monitor.Stop();
    if (edgeFd >= 0) ::close(edgeFd);
    if (kickFd >= 0) ::close(kickFd);
    if (fd >= 0) ::close(fd);
  }

  // Each write is an edge of its own on edgeFd, so the count is never read
  // back: the wait learns of the kick in the epoll_wait it makes anyway.
  void Kick() {
    const std::uint64_t one = 1;
    (void)!::write(kickFd, &one, sizeof one);
  }

  // CloseHandle: the monitor stops and every request under way ends.
  void Close() override;

  // The requests under way, so that a hang-up, Close or an abort can end
  // them. Each leaves the list when it ends: a port that stays open for days
  // makes a request every few seconds. opsM is always the innermost lock.
  void Keep(const std::shared_ptr<Op>& op) {
    std::lock_guard<std::mutex> lock(opsM);
    // A request whose event was closed while it was under way was dropped
    // without an end.
    std::erase_if(ops, [](const auto& entry) { return entry.second.expired(); });
    ops[op.get()] = op;
  }
  void Forget(Op* op) {
    std::lock_guard<std::mutex> lock(opsM);
    ops.erase(op);
  }
  std::vector<std::shared_ptr<Op>> LiveOps() {
    std::lock_guard<std::mutex> lock(opsM);
    std::vector<std::shared_ptr<Op>> live;
    for (auto& entry : ops) {
      if (auto op = entry.second.lock()) live.push_back(std::move(op));
    }
    return live;
  }
  std::size_t KeptOps() {
    std::lock_guard<std::mutex> lock(opsM);
    return ops.size();
  }

 private:
  std::mutex opsM;
  std::unordered_map<Op*, std::weak_ptr<Op>> ops;
};

void Op::Ended() { dev->Forget(this); }

void Device::Close() {
  monitor.Stop();
  for (auto& op : LiveOps()) {
    std::lock_guard<std::mutex> lock(op->m);
    op->Complete(ERROR_OPERATION_ABORTED, op->Transferred());
  }
  // The exclusive flag outlives our descriptor on a pseudo-terminal whose
  // other side stays open; clear it so the next open is not refused.
  ::ioctl(fd, TIOCNXCL);
}

// ---- Line errors and modem lines ----

struct ErrorCounter {
  int serial_icounter_struct::*field;
  DWORD ceFlag;
  DWORD evFlag;
};

constexpr ErrorCounter kErrorCounters[] = {
    {&serial_icounter_struct::frame, CE_FRAME, EV_ERR},     {&serial_icounter_struct::parity, CE_RXPARITY, EV_ERR},
    {&serial_icounter_struct::overrun, CE_OVERRUN, EV_ERR}, {&serial_icounter_struct::buf_overrun, CE_RXOVER, EV_ERR},
    {&serial_icounter_struct::brk, CE_BREAK, EV_BREAK},
};

// Flags of the counters that moved since base; base moves up to now.
DWORD CountersMoved(const serial_icounter_struct& now, serial_icounter_struct& base, bool events) {
  DWORD flags = 0;
  for (const auto& c : kErrorCounters) {
    if (now.*c.field != base.*c.field) flags |= events ? c.evFlag : c.ceFlag;
  }
  base = now;
  return flags;
}

struct ModemLine {
  int tiocm;
  DWORD msFlag;
  DWORD evFlag;
};

constexpr ModemLine kModemLines[] = {
    {TIOCM_CTS, MS_CTS_ON, EV_CTS},
    {TIOCM_DSR, MS_DSR_ON, EV_DSR},
    {TIOCM_RNG, MS_RING_ON, EV_RING},
    {TIOCM_CD, MS_RLSD_ON, EV_RLSD},
};

constexpr DWORD kModemEvents = EV_CTS | EV_DSR | EV_RING | EV_RLSD;

void StartMonitor(const std::shared_ptr<Device>& dev) {
  Device* d = dev.get();
  dev->monitor.Start(dev->fd, [d] {
    d->modemChanged.store(true);
    d->Kick();
  });
}

// Completes every pending request of a device that has gone away.
void MarkGone(const std::shared_ptr<Device>& dev, Op* current) {
  {
    std::lock_guard<std::mutex> lock(dev->m);
    if (dev->gone) return;
    dev->gone = true;
  }
  for (auto& op : dev->LiveOps()) {
    if (op.get() == current) continue;  // the caller completes it, with its lock held
    std::lock_guard<std::mutex> lock(op->m);
    op->Complete(ERROR_DEVICE_NOT_CONNECTED, op->Transferred());
  }
}

bool DeviceGone(Device& dev) {
  std::lock_guard<std::mutex> lock(dev.m);
  return dev.gone;
}

// ---- Requests ----

std::optional<TimePoint> Deadline(TimePoint start, DWORD multiplier, DWORD constant, DWORD bytes) {
  if (multiplier == 0 && constant == 0) return std::nullopt;
  const std::uint64_t ms = static_cast<std::uint64_t>(multiplier) * bytes + constant;
  return start + std::chrono::milliseconds(std::min<std::uint64_t>(ms, std::uint64_t{1} << 40));
}

struct ReadOp final : Op {
  char* buf = nullptr;
  DWORD want = 0;
  DWORD got = 0;
  std::optional<TimePoint> deadline;
  DWORD interval = 0;  // 0: none
  bool returnOnFirst = false;
  TimePoint lastByte{};

  DWORD Transferred() const override { return got; }

  void Progress(TimePoint now) override {
    if (done) return;
    if (DeviceGone(*dev)) return Complete(ERROR_DEVICE_NOT_CONNECTED, got);
    while (got < want) {
      const ssize_t n = ::read(dev->fd, buf + got, want - got);
      if (n > 0) {
        got += static_cast<DWORD>(n);
        lastByte = now;
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
      MarkGone(dev, this);  // end of file or EIO: the other side hung up
      return Complete(ERROR_DEVICE_NOT_CONNECTED, got);
    }
    if (got == want || (returnOnFirst && got > 0)) return Complete(ERROR_SUCCESS, got);
    if (deadline && now >= *deadline) return Complete(ERROR_SUCCESS, got);
    if (interval && got > 0 && now - lastByte >= std::chrono::milliseconds(interval)) {
      return Complete(ERROR_SUCCESS, got);
    }
  }

  void Poll(std::vector<pollfd>& fds, std::optional<TimePoint>& wakeAt) override {
    fds.push_back({dev->fd, POLLIN, 0});
    auto earliest = [&](TimePoint t) { wakeAt = wakeAt ? std::min(*wakeAt, t) : t; };
    if (deadline) earliest(*deadline);
    if (interval && got > 0) earliest(lastByte + std::chrono::milliseconds(interval));
  }
};

struct WriteOp final : Op {
  const char* buf = nullptr;
  DWORD want = 0;
  DWORD sent = 0;
  std::optional<TimePoint> deadline;

  DWORD Transferred() const override { return sent; }

  void Progress(TimePoint now) override {
    if (done) return;
    if (DeviceGone(*dev)) return Complete(ERROR_DEVICE_NOT_CONNECTED, sent);
    while (sent < want) {
      const ssize_t n = ::write(dev->fd, buf + sent, want - sent);
      if (n > 0) {
        sent += static_cast<DWORD>(n);
        // A wait that has not yet looked at the last write's bytes will see
        // these with them; only the first of them needs to wake it.
        bool wake = false;
        {
          std::lock_guard<std::mutex> lock(dev->m);
          wake = !dev->txPending;
          dev->txPending = true;
        }
        if (wake) dev->Kick();
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
      MarkGone(dev, this);
      return Complete(ERROR_DEVICE_NOT_CONNECTED, sent);
    }
    if (sent == want) return Complete(ERROR_SUCCESS, sent);
    // A write time-out is a normal end with fewer bytes, as on Windows.
    if (deadline && now >= *deadline) return Complete(ERROR_SUCCESS, sent);
  }

  void Poll(std::vector<pollfd>& fds, std::optional<TimePoint>& wakeAt) override {
    fds.push_back({dev->fd, POLLOUT, 0});
    if (deadline) wakeAt = wakeAt ? std::min(*wakeAt, *deadline) : *deadline;
  }
};

struct WaitOp final : Op {
  DWORD* evtMask = nullptr;
  std::optional<TimePoint> txRecheck;

  void Progress(TimePoint) override {
    if (done) return;
    DWORD found = 0;
    {
      std::lock_guard<std::mutex> lock(dev->m);
      if (dev->gone) return Complete(ERROR_DEVICE_NOT_CONNECTED, 0, evtMask, 0);
      found = KeptEventsLocked() & dev->commMask;
    }
    // The first step asks the line only when it has an event already, so
    // that bytes which came before it go in the same batch. Otherwise what
    // the line and the kicks have brought waits as an edge on edgeFd, and
    // the sleep that follows ends at once.
    const bool look = started_ || found;
    started_ = true;
    if (!look) return;
    bool lineReported = false;
    bool hungUp = false;
    bool arrived = false;
    epoll_event reports[4];
    const int n = ::epoll_wait(dev->edgeFd, reports, 4, 0);
    for (int i = 0; i < n; ++i) {
      if (reports[i].data.u32 != kLineEdge) continue;
      lineReported = true;
      if (reports[i].events & (EPOLLHUP | EPOLLERR)) hungUp = true;
      if (reports[i].events & EPOLLIN) arrived = true;
    }
    if (lineReported && !hungUp) {
      // A pseudo-terminal's hang-up wakes its readers before it marks the
      // terminal closed, so the edge may carry no HUP: ask the level too.
      pollfd level{dev->fd, POLLIN, 0};
      if (::poll(&level, 1, 0) > 0 && (level.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp = true;
    }
    int inQueue = 0;
    if (arrived && ::ioctl(dev->fd, FIONREAD, &inQueue) != 0) hungUp = true;
    if (hungUp) {
      MarkGone(dev, this);
      return Complete(ERROR_DEVICE_NOT_CONNECTED, 0, evtMask, 0);
    }
    std::lock_guard<std::mutex> lock(dev->m);
    if (dev->gone) return Complete(ERROR_DEVICE_NOT_CONNECTED, 0, evtMask, 0);
    if (arrived && inQueue > 0) {
      found |= EV_RXCHAR;
      if (dev->inQueueSize && static_cast<DWORD>(inQueue) * 5 >= dev->inQueueSize * 4) found |= EV_RX80FULL;
    }
    found &= dev->commMask;
    if (found) Complete(ERROR_SUCCESS, 0, evtMask, found);
  }

  void Poll(std::vector<pollfd>& fds, std::optional<TimePoint>& wakeAt) override {
    fds.push_back({dev->edgeFd, POLLIN, 0});
    if (txRecheck) wakeAt = wakeAt ? std::min(*wakeAt, *txRecheck) : *txRecheck;
  }

 private:
  // The events the device keeps track of itself: line errors, modem lines,
  // the output drained. Each is reported once; with dev->m held.
  DWORD KeptEventsLocked() {
    DWORD found = 0;
    serial_icounter_struct ic{};
    if (dev->haveIcount && ::ioctl(dev->fd, TIOCGICOUNT, &ic) == 0) found |= CountersMoved(ic, dev->eventBase, true);
    if (dev->haveModem && dev->modemChanged.exchange(false)) {
      int lines = 0;
      if (::ioctl(dev->fd, TIOCMGET, &lines) == 0) {
        for (const auto& l : kModemLines) {
          if ((lines ^ dev->lastModem) & l.tiocm) found |= l.evFlag;
        }
        dev->lastModem = lines;
      }
    }
    txRecheck.reset();
    if (dev->txPending) {
      int outQueue = 0;
      if (::ioctl(dev->fd, TIOCOUTQ, &outQueue) != 0 || outQueue <= 0) {
        dev->txPending = false;
        found |= EV_TXEMPTY;
      } else {
        // No wake-up exists for "output drained": look again after about the
        // time the queued bytes take on the line.
        txRecheck = Clock::now() + std::chrono::milliseconds(std::clamp(outQueue / 2, 1, 50));
      }
    }
    return found;
  }

  bool started_ = false;
};

// Attaches op to the event of ov (reset, status pending) and records it on the
// device; false when ov has no usable event.
bool StartOp(const std::shared_ptr<Op>& op, const std::shared_ptr<Device>& dev, OVERLAPPED* ov) {
  op->dev = dev;
  if (!waits::Attach(op, ov)) return false;
  dev->Keep(op);
  return true;
}

speed_t SpeedConstant(DWORD baud) {
  struct Row {
    DWORD baud;
    speed_t constant;
  };
  static constexpr Row kSpeeds[] = {
      {110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
      {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
      {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
  };
  for (const auto& r : kSpeeds) {
    if (r.baud == baud) return r.constant;
  }
  return B0;
}

}  // namespace

LinuxCommApi::LinuxCommApi() : ns_(nullptr) {}
LinuxCommApi::LinuxCommApi(const ports::PortNamespace& ns) : ns_(&ns) {}

const ports::PortNamespace& LinuxCommApi::Namespace() const { return ns_ ? *ns_ : ports::DefaultNamespace(); }

DWORD LinuxCommApi::GetLastError() { return waits::LastError(); }

HANDLE LinuxCommApi::CreateFileA(const char* lpFileName, DWORD, DWORD, DWORD, DWORD) {
  std::string_view name = lpFileName ? lpFileName : "";
  if (name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
  // Only serial ports are ever opened: a port name that leads to a file, a
  // directory, another kind of device, a terminal that is no serial line or
  // one in use (the user's, the console) is treated as a port that is not
  // there. The namespace judges, as it does for the presence test's list.
  dev_t decided{};
  const auto path = Namespace().Resolve(name, &decided);
  if (!path) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    ReportOpen(name, *path, err);
    Fail(ErrnoToError(err));
    return INVALID_HANDLE_VALUE;
  }
  auto dev = std::make_shared<Device>();
  dev->fd = fd;
  // A link swapped between the look and the open must not slip anything
  // else in: what was opened is the device that was judged, or nothing.
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISCHR(opened.st_mode) || opened.st_rdev != decided || !::isatty(fd)) {
    Fail(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // flock stops every program that asks the same question, root included;
  // TIOCEXCL then keeps out other openers (root excepted). The lock comes
  // first so that a refused open never touches the holder's flag.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ReportOpen(name, *path, err);
    Fail(err == EWOULDBLOCK ? ERROR_ACCESS_DENIED : ErrnoToError(err));
    return INVALID_HANDLE_VALUE;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    Fail(ErrnoToError(errno));
    return INVALID_HANDLE_VALUE;
  }
  dev->edgeFd = ::epoll_create1(EPOLL_CLOEXEC);
  dev->kickFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event line{};
  line.events = EPOLLIN | EPOLLET;
  line.data.u32 = kLineEdge;
  epoll_event kick{};
  kick.events = EPOLLIN | EPOLLET;
  kick.data.u32 = kKickEdge;
  if (dev->edgeFd < 0 || dev->kickFd < 0 || ::epoll_ctl(dev->edgeFd, EPOLL_CTL_ADD, fd, &line) != 0 ||
      ::epoll_ctl(dev->edgeFd, EPOLL_CTL_ADD, dev->kickFd, &kick) != 0) {
    ::ioctl(fd, TIOCNXCL);
    Fail(ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
  serial_icounter_struct ic{};
  if (::ioctl(fd, TIOCGICOUNT, &ic) == 0) {
    dev->haveIcount = true;
    dev->errorBase = dev->eventBase = ic;
  }
  int lines = 0;
  if (::ioctl(fd, TIOCMGET, &lines) == 0) {
    dev->haveModem = true;
    dev->lastModem = lines;
  }
  dev->timeouts = COMMTIMEOUTS{MAXDWORD, 0, 0, 0, 0};
  ReportOpen(name, *path, 0);
  return waits::AddHandle(std::move(dev));
}

BOOL LinuxCommApi::CloseHandle(HANDLE hObject) { return waits::CloseHandle(hObject); }

BOOL LinuxCommApi::SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  // The tty layer's buffers have a fixed size; the request only sets when the
  // input buffer counts as 80 % full.
  std::lock_guard<std::mutex> lock(dev->m);
  dev->inQueueSize = dwInQueue;
  return 1;
}

BOOL LinuxCommApi::SetCommState(HANDLE hFile, const DCB* lpDCB) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  if (!lpDCB) return Fail(ERROR_INVALID_PARAMETER);
  const DCB& d = *lpDCB;
  termios t{};
  if (::tcgetattr(dev->fd, &t) != 0) return Fail(ErrnoToError(errno));
  ::cfmakeraw(&t);
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  if (d.ByteSize < 5 || d.ByteSize > 8) return Fail(ERROR_INVALID_PARAMETER);
  t.c_cflag |= kSizes[d.ByteSize - 5];
  switch (d.Parity) {
    case 0:
      break;
    case 1:
      t.c_cflag |= PARENB | PARODD;
      break;
    case 2:
      t.c_cflag |= PARENB;
      break;
    case 3:
      t.c_cflag |= PARENB | CMSPAR | PARODD;
      break;
    case 4:
      t.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
  if (d.StopBits != 0) t.c_cflag |= CSTOPB;
  t.c_iflag &= ~static_cast<tcflag_t>(INPCK | IGNPAR | PARMRK | IXON | IXOFF | IXANY);
  if (d.Flags & dcb::fParity) t.c_iflag |= INPCK;
  if (d.Flags & dcb::fOutxCtsFlow) t.c_cflag |= CRTSCTS;
  if (d.Flags & dcb::fOutX) t.c_iflag |= IXON;
  if (d.Flags & dcb::fInX) t.c_iflag |= IXOFF;
  t.c_cc[VSTART] = static_cast<cc_t>(d.XonChar);
  t.c_cc[VSTOP] = static_cast<cc_t>(d.XoffChar);
  // VMIN 1: an empty non-blocking read says EAGAIN, so a read of 0 bytes
  // always means the line has hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  const speed_t speed = SpeedConstant(d.BaudRate);
  if (speed != B0) {
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
  }
  if (::tcsetattr(dev->fd, TCSANOW, &t) != 0) return Fail(ErrnoToError(errno));
  if (speed == B0 && !posix::SetCustomBaud(dev->fd, d.BaudRate)) return Fail(ERROR_INVALID_PARAMETER);
  // DTR and RTS follow the control modes; a pseudo-terminal has no such lines.
  const int dtr = TIOCM_DTR, rts = TIOCM_RTS;
  ::ioctl(dev->fd, ((d.Flags >> dcb::fDtrControlShift) & 3) ? TIOCMBIS : TIOCMBIC, &dtr);
  ::ioctl(dev->fd, ((d.Flags >> dcb::fRtsControlShift) & 3) ? TIOCMBIS : TIOCMBIC, &rts);
  return 1;
}

BOOL LinuxCommApi::SetCommTimeouts(HANDLE hFile, const COMMTIMEOUTS* lpCommTimeouts) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  if (!lpCommTimeouts) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(dev->m);
  dev->timeouts = *lpCommTimeouts;
  return 1;
}

BOOL LinuxCommApi::SetCommMask(HANDLE hFile, DWORD dwEvtMask) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  std::shared_ptr<Op> pending;
  {
    std::lock_guard<std::mutex> lock(dev->m);
    dev->commMask = dwEvtMask;
    pending = dev->waitOp.lock();
  }
  // As on Windows, a new mask ends the pending wait with no events.
  if (pending) {
    auto* wait = static_cast<WaitOp*>(pending.get());
    std::lock_guard<std::mutex> lock(pending->m);
    pending->Complete(ERROR_SUCCESS, 0, wait->evtMask, 0);
  }
  return 1;
}

BOOL LinuxCommApi::WaitCommEvent(HANDLE hFile, DWORD* lpEvtMask, OVERLAPPED* lpOverlapped) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  if (!lpEvtMask) return Fail(ERROR_INVALID_PARAMETER);
  auto ev = lpOverlapped ? Get<waits::Event>(lpOverlapped->hEvent) : nullptr;
  if (!ev) return Fail(ERROR_INVALID_PARAMETER);
  {
    std::lock_guard<std::mutex> lock(dev->m);
    if (dev->gone) {
      // The request never starts, so its event must not report anything.
      std::lock_guard<std::mutex> evLock(ev->m);
      ev->ResetLocked();
      return Fail(ERROR_DEVICE_NOT_CONNECTED);
    }
  }
  if (auto previous = dev->waitOp.lock()) {
    std::lock_guard<std::mutex> lock(previous->m);
    if (!previous->done) return Fail(ERROR_INVALID_PARAMETER);
  }
  if (dev->haveModem && (dev->commMask & kModemEvents)) StartMonitor(dev);
  *lpEvtMask = 0;
  auto op = std::make_shared<WaitOp>();
  op->evtMask = lpEvtMask;
  StartOp(op, dev, lpOverlapped);
  {
    std::lock_guard<std::mutex> lock(dev->m);
    dev->waitOp = op;
  }
  return FirstStep(op, nullptr, false);
}

BOOL LinuxCommApi::EscapeCommFunction(HANDLE hFile, DWORD dwFunc) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  struct Row {
    DWORD func;
    unsigned long request;
    int line;
  };
  static constexpr Row kFunctions[] = {
      {SETRTS, TIOCMBIS, TIOCM_RTS},
      {CLRRTS, TIOCMBIC, TIOCM_RTS},
      {SETDTR, TIOCMBIS, TIOCM_DTR},
      {CLRDTR, TIOCMBIC, TIOCM_DTR},
  };
  for (const auto& r : kFunctions) {
    if (r.func != dwFunc) continue;
    if (::ioctl(dev->fd, r.request, &r.line) != 0) return Fail(ErrnoToError(errno));
    return 1;
  }
  return Fail(ERROR_INVALID_PARAMETER);
}

BOOL LinuxCommApi::PurgeComm(HANDLE hFile, DWORD dwFlags) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  if (dwFlags & (PURGE_TXABORT | PURGE_RXABORT)) {
    for (auto& op : dev->LiveOps()) {
      const bool isWrite = dynamic_cast<WriteOp*>(op.get()) != nullptr;
      const bool isRead = dynamic_cast<ReadOp*>(op.get()) != nullptr;
      if ((isWrite && (dwFlags & PURGE_TXABORT)) || (isRead && (dwFlags & PURGE_RXABORT))) {
        std::lock_guard<std::mutex> lock(op->m);
        op->Complete(ERROR_OPERATION_ABORTED, op->Transferred());
      }
    }
  }
  if (dwFlags & (PURGE_TXCLEAR | PURGE_RXCLEAR)) {
    const int which = (dwFlags & PURGE_TXCLEAR) && (dwFlags & PURGE_RXCLEAR) ? TCIOFLUSH
                      : (dwFlags & PURGE_TXCLEAR)                            ? TCOFLUSH
                                                                             : TCIFLUSH;
    if (::tcflush(dev->fd, which) != 0) return Fail(ErrnoToError(errno));
  }
  return 1;
}

BOOL LinuxCommApi::ClearCommError(HANDLE hFile, DWORD* lpErrors, COMSTAT* lpStat) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  int inQueue = 0, outQueue = 0;
  if (::ioctl(dev->fd, FIONREAD, &inQueue) != 0) return Fail(ErrnoToError(errno));
  if (::ioctl(dev->fd, TIOCOUTQ, &outQueue) != 0) outQueue = 0;
  DWORD flags = 0;
  {
    std::lock_guard<std::mutex> lock(dev->m);
    serial_icounter_struct ic{};
    if (dev->haveIcount && ::ioctl(dev->fd, TIOCGICOUNT, &ic) == 0)
      dev->errors |= CountersMoved(ic, dev->errorBase, false);
    flags = dev->errors;
    dev->errors = 0;
  }
  if (lpErrors) *lpErrors = flags;
  if (lpStat) {
    *lpStat = COMSTAT{};
    lpStat->cbInQue = static_cast<DWORD>(std::max(inQueue, 0));
    lpStat->cbOutQue = static_cast<DWORD>(std::max(outQueue, 0));
  }
  return 1;
}

BOOL LinuxCommApi::GetCommModemStatus(HANDLE hFile, DWORD* lpModemStat) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  if (!lpModemStat) return Fail(ERROR_INVALID_PARAMETER);
  *lpModemStat = 0;
  // A pseudo-terminal has no modem lines: all of them read as off.
  if (!dev->haveModem) return 1;
  int lines = 0;
  if (::ioctl(dev->fd, TIOCMGET, &lines) != 0) return Fail(ErrnoToError(errno));
  for (const auto& l : kModemLines) {
    if (lines & l.tiocm) *lpModemStat |= l.msFlag;
  }
  return 1;
}

BOOL LinuxCommApi::WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite,
                             DWORD* lpNumberOfBytesWritten, OVERLAPPED* lpOverlapped) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  if (!lpBuffer && nNumberOfBytesToWrite) return Fail(ERROR_INVALID_PARAMETER);
  auto op = std::make_shared<WriteOp>();
  op->buf = static_cast<const char*>(lpBuffer);
  op->want = nNumberOfBytesToWrite;
  {
    std::lock_guard<std::mutex> lock(dev->m);
    op->deadline = Deadline(Clock::now(), dev->timeouts.WriteTotalTimeoutMultiplier,
                            dev->timeouts.WriteTotalTimeoutConstant, nNumberOfBytesToWrite);
  }
  if (!StartOp(op, dev, lpOverlapped)) return Fail(ERROR_INVALID_PARAMETER);
  return FirstStep(op, lpNumberOfBytesWritten, false);
}

BOOL LinuxCommApi::ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
                            OVERLAPPED* lpOverlapped) {
  auto dev = Get<Device>(hFile);
  if (!dev) return Fail(ERROR_INVALID_HANDLE);
  if (!lpBuffer && nNumberOfBytesToRead) return Fail(ERROR_INVALID_PARAMETER);
  auto op = std::make_shared<ReadOp>();
  op->buf = static_cast<char*>(lpBuffer);
  op->want = nNumberOfBytesToRead;
  COMMTIMEOUTS t;
  {
    std::lock_guard<std::mutex> lock(dev->m);
    t = dev->timeouts;
  }
  // COMMTIMEOUTS: interval MAXDWORD with both totals 0 returns at once with
  // what has arrived; with both MAXDWORD and a constant it returns on the
  // first byte or after the constant; otherwise totals and interval apply.
  bool now = false;
  if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0) {
    now = true;
  } else if (t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
             t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD) {
    op->returnOnFirst = true;
    op->deadline = Clock::now() + std::chrono::milliseconds(t.ReadTotalTimeoutConstant);
  } else {
    op->deadline =
        Deadline(Clock::now(), t.ReadTotalTimeoutMultiplier, t.ReadTotalTimeoutConstant, nNumberOfBytesToRead);
    if (t.ReadIntervalTimeout != MAXDWORD) op->interval = t.ReadIntervalTimeout;
  }
  if (!StartOp(op, dev, lpOverlapped)) return Fail(ERROR_INVALID_PARAMETER);
  return FirstStep(op, lpNumberOfBytesRead, now);
}

BOOL LinuxCommApi::GetOverlappedResult(HANDLE, OVERLAPPED* lpOverlapped, DWORD* lpNumberOfBytesTransferred,
                                       BOOL bWait) {
  return waits::GetOverlappedResult(lpOverlapped, lpNumberOfBytesTransferred, bWait);
}

HANDLE LinuxCommApi::CreateEventA(BOOL bManualReset, BOOL bInitialState) {
  return waits::CreateEventA(bManualReset, bInitialState);
}

BOOL LinuxCommApi::SetEvent(HANDLE hEvent) { return waits::SetEvent(hEvent); }

DWORD LinuxCommApi::WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return waits::WaitForMultipleObjects(1, &hHandle, 0, dwMilliseconds);
}

DWORD LinuxCommApi::WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  return waits::WaitForMultipleObjects(nCount, lpHandles, bWaitAll, dwMilliseconds);
}

std::size_t LinuxCommApi::KeptRequests(HANDLE hFile) const {
  auto dev = Get<Device>(hFile);
  return dev ? dev->KeptOps() : 0;
}

void LinuxCommApi::Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(dwMilliseconds));
  }
}

ICommApi& PlatformCommApi() {
  static LinuxCommApi api;
  return api;
}

}  // namespace comm
