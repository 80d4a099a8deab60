#include "serial/linux/wait_objects.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace comm::waits {
namespace {

constexpr ULONG_PTR kStatusPending = 0x103;

thread_local DWORD t_lastError = ERROR_SUCCESS;

// The descriptors of the events this thread has closed, for the next ones it
// makes: every transfer makes an event and closes it again. Kept per thread,
// so that a port's event thread takes its own with it when it ends.
class EventFdPool {
 public:
  ~EventFdPool() {
    for (const Idle& i : idle_) ::close(i.fd);
  }
  // A descriptor and whether it is readable now; -1 when none can be made.
  std::pair<int, bool> Take() {
    if (idle_.empty()) return {::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), false};
    const Idle i = idle_.back();
    idle_.pop_back();
    return {i.fd, i.readable};
  }
  void Give(int fd, bool readable) {
    if (idle_.size() < kKept) {
      idle_.push_back({fd, readable});
    } else {
      ::close(fd);
    }
  }

 private:
  struct Idle {
    int fd;
    bool readable;
  };
  // A transfer and its wait; the event thread's two stay for its life.
  static constexpr std::size_t kKept = 2;
  std::vector<Idle> idle_;
};
thread_local EventFdPool t_eventFds;

std::mutex g_handlesMutex;
std::unordered_map<HANDLE, std::shared_ptr<Object>> g_handles;
std::uintptr_t g_lastHandle = 0x100;

}  // namespace

BOOL Fail(DWORD error) {
  t_lastError = error;
  return 0;
}

DWORD LastError() { return t_lastError; }

DWORD ErrnoToError(int e) {
  switch (e) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EBUSY:
    case EWOULDBLOCK:
      return ERROR_ACCESS_DENIED;
    case EIO:
      return ERROR_DEVICE_NOT_CONNECTED;
    case EINVAL:
    case ENOTTY:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// ---- Handles ----

HANDLE AddHandle(std::shared_ptr<Object> obj) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  g_lastHandle += 4;
  HANDLE h = reinterpret_cast<HANDLE>(g_lastHandle);
  g_handles[h] = std::move(obj);
  return h;
}

std::shared_ptr<Object> FindHandle(HANDLE h) {
  std::lock_guard<std::mutex> lock(g_handlesMutex);
  auto it = g_handles.find(h);
  if (it == g_handles.end()) return nullptr;
  return it->second;
}

BOOL CloseHandle(HANDLE h) {
  std::shared_ptr<Object> obj;
  {
    std::lock_guard<std::mutex> lock(g_handlesMutex);
    auto it = g_handles.find(h);
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE);
    obj = std::move(it->second);
    g_handles.erase(it);
  }
  obj->Close();
  return 1;
}

// ---- Events ----

Event::Event(bool initial) : signalled(initial) { std::tie(fd_, fdSignalled_) = t_eventFds.Take(); }

Event::~Event() {
  if (fd_ >= 0) ::close(fd_);
}

void Event::Close() {
  // A request still pending on it would keep itself and its device alive.
  std::lock_guard<std::mutex> lock(m);
  op.reset();
  ReleaseLocked();
}

void Event::ReleaseLocked() {
  if (fd_ < 0 || sleepers_ > 0) return;
  t_eventFds.Give(fd_, fdSignalled_);
  fd_ = -1;
}

void Event::SyncLocked() {
  if (fdSignalled_ == signalled) return;
  if (signalled) {
    const std::uint64_t one = 1;
    (void)!::write(fd_, &one, sizeof one);
  } else {
    std::uint64_t v;
    (void)!::read(fd_, &v, sizeof v);
  }
  fdSignalled_ = signalled;
}

// ---- Requests ----

void Request::Complete(DWORD status, DWORD count, DWORD* evtMask, DWORD mask) {
  if (done) return;
  done = true;
  {
    std::lock_guard<std::mutex> lock(ev->m);
    ov->Internal = status;
    ov->InternalHigh = count;
    if (evtMask) *evtMask = mask;
    if (ev->op.get() == this) ev->op.reset();
    ev->SetLocked();
  }
  Ended();
}

bool Attach(const std::shared_ptr<Request>& req, OVERLAPPED* ov) {
  auto ev = ov ? Get<Event>(ov->hEvent) : nullptr;
  if (!ev) return false;
  req->ev = ev;
  req->ov = ov;
  std::lock_guard<std::mutex> lock(ev->m);
  ev->ResetLocked();
  ov->Internal = kStatusPending;
  ov->InternalHigh = 0;
  ev->op = req;
  return true;
}

BOOL FirstStep(const std::shared_ptr<Request>& req, DWORD* count, bool completeNow) {
  std::lock_guard<std::mutex> lock(req->m);
  req->Progress(Clock::now());
  req->settled = true;
  if (!req->done && completeNow) req->Complete(ERROR_SUCCESS, req->Transferred());
  if (!req->done) {
    if (count) *count = 0;
    return Fail(ERROR_IO_PENDING);
  }
  std::lock_guard<std::mutex> evLock(req->ev->m);
  if (count) *count = static_cast<DWORD>(req->ov->InternalHigh);
  if (req->ov->Internal != ERROR_SUCCESS) return Fail(static_cast<DWORD>(req->ov->Internal));
  return 1;
}

// ---- The calls ----

HANDLE CreateEventA(BOOL bManualReset, BOOL bInitialState) {
  if (!bManualReset) {
    Fail(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto ev = std::make_shared<Event>(bInitialState != 0);
  if (!ev->Valid()) {
    Fail(ErrnoToError(errno));
    return nullptr;
  }
  return AddHandle(std::move(ev));
}

BOOL SetEvent(HANDLE hEvent) {
  auto ev = Get<Event>(hEvent);
  if (!ev) return Fail(ERROR_INVALID_HANDLE);
  std::lock_guard<std::mutex> lock(ev->m);
  ev->SetLocked();
  return 1;
}

BOOL GetOverlappedResult(OVERLAPPED* lpOverlapped, DWORD* lpNumberOfBytesTransferred, BOOL bWait) {
  auto ev = lpOverlapped ? Get<Event>(lpOverlapped->hEvent) : nullptr;
  if (!ev) return Fail(ERROR_INVALID_PARAMETER);
  if (bWait) WaitForMultipleObjects(1, &lpOverlapped->hEvent, 0, INFINITE);
  std::shared_ptr<Request> op;
  {
    std::lock_guard<std::mutex> lock(ev->m);
    op = ev->op;
  }
  if (op) {
    std::lock_guard<std::mutex> lock(op->m);
    op->Progress(Clock::now());
  }
  std::lock_guard<std::mutex> lock(ev->m);
  if (ev->op) return Fail(ERROR_IO_INCOMPLETE);
  if (lpNumberOfBytesTransferred) *lpNumberOfBytesTransferred = static_cast<DWORD>(lpOverlapped->InternalHigh);
  if (lpOverlapped->Internal != ERROR_SUCCESS) return Fail(static_cast<DWORD>(lpOverlapped->Internal));
  return 1;
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || !lpHandles || bWaitAll) {
    Fail(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<Event>> events;
  for (DWORD i = 0; i < nCount; ++i) {
    auto ev = Get<Event>(lpHandles[i]);
    if (!ev) {
      Fail(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    events.push_back(std::move(ev));
  }
  const std::optional<TimePoint> until =
      dwMilliseconds == INFINITE ? std::nullopt
                                 : std::optional<TimePoint>(Clock::now() + std::chrono::milliseconds(dwMilliseconds));
  std::vector<pollfd> fds;
  for (;;) {
    // Drive the requests these events report; one may end now.
    std::vector<std::shared_ptr<Request>> ops;
    for (auto& ev : events) {
      std::lock_guard<std::mutex> lock(ev->m);
      if (ev->op) ops.push_back(ev->op);
    }
    const TimePoint now = Clock::now();
    // A settled request is asked again only by a wait that will not sleep:
    // the sleep is what would bring it news.
    const bool sleeps = !until || now < *until;
    fds.clear();
    std::optional<TimePoint> wakeAt = until;
    for (auto& op : ops) {
      std::lock_guard<std::mutex> lock(op->m);
      if (!op->settled || !sleeps) op->Progress(now);
      op->settled = true;
      if (!op->done) op->Poll(fds, wakeAt);
    }
    // The lower index wins when several are signalled.
    for (DWORD i = 0; i < nCount; ++i) {
      std::lock_guard<std::mutex> lock(events[i]->m);
      if (events[i]->signalled) return WAIT_OBJECT_0 + i;
    }
    if (until && now >= *until) return WAIT_TIMEOUT;
    // An event set after the look above shows on its descriptor: sleeping
    // brings it up to date, and every change from then on reaches it.
    for (auto& ev : events) {
      std::lock_guard<std::mutex> lock(ev->m);
      fds.push_back({ev->SleepLocked(), POLLIN, 0});
    }
    int timeoutMs = -1;
    if (wakeAt) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now()).count();
      timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
    }
    const int polled = ::poll(fds.data(), fds.size(), timeoutMs);
    const int err = errno;
    for (auto& ev : events) {
      std::lock_guard<std::mutex> lock(ev->m);
      ev->WakeLocked();
    }
    for (auto& op : ops) {
      std::lock_guard<std::mutex> lock(op->m);
      op->settled = false;
    }
    if (polled < 0 && err != EINTR) {
      Fail(ErrnoToError(err));
      return WAIT_FAILED;
    }
  }
}

}  // namespace comm::waits
