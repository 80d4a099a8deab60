// The Win32 objects a thread waits on, built on eventfd and poll for the Linux
// comm layer: handles, manual-reset events, the overlapped requests reported
// through an event, the thread's last error, and WaitForMultipleObjects.
//
// Nothing here is serial. A request is attached to its OVERLAPPED's event; a
// thread that waits on that event drives the request in the same poll() that
// waits for the event, so a wait costs one kernel sleep and nothing runs while
// the request has nothing to do. What a request does and what it waits for
// (a device's descriptor, a time) is the request's own (serial/linux/comm_linux.cpp).
#pragma once

#include <poll.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "serial/comm_types.h"

namespace comm::waits {

using Clock = std::chrono::steady_clock;
using TimePoint = Clock::time_point;

// The thread's last error: Fail sets it and gives FALSE, for the calls that
// fail that way; GetLastError reads it.
BOOL Fail(DWORD error);
DWORD LastError();
// The Win32 error of an errno value.
DWORD ErrnoToError(int e);

// What a handle stands for. Close runs when CloseHandle has taken the handle
// out of the table; the object itself lives on while anyone still holds it.
struct Object {
  virtual ~Object() = default;
  virtual void Close() {}
};

HANDLE AddHandle(std::shared_ptr<Object> obj);
std::shared_ptr<Object> FindHandle(HANDLE h);
template <typename T>
std::shared_ptr<T> Get(HANDLE h) {
  return std::dynamic_pointer_cast<T>(FindHandle(h));
}
// Takes the handle out of the table and closes its object.
BOOL CloseHandle(HANDLE h);

struct Request;

// A manual-reset event. Its eventfd is what a wait that has to sleep polls
// for: while some thread sleeps on it, it is readable exactly while the event
// is signalled, so any number of events can be waited for in one poll().
// Nobody sleeps on most of them (a transfer that ends at once is waited for
// by looking at the flag), and their descriptor is never touched.
struct Event final : Object {
  std::mutex m;
  bool signalled = false;
  std::shared_ptr<Request> op;  // the request this event reports, while pending

  explicit Event(bool initial);
  ~Event() override;
  bool Valid() const { return fd_ >= 0; }
  void SetLocked() {
    signalled = true;
    if (sleepers_ > 0) SyncLocked();
  }
  void ResetLocked() {
    signalled = false;
    if (sleepers_ > 0) SyncLocked();
  }
  // Around a poll() on the descriptor.
  int SleepLocked() {
    ++sleepers_;
    SyncLocked();
    return fd_;
  }
  void WakeLocked() { --sleepers_; }
  void Close() override;

 private:
  void SyncLocked();
  // At CloseHandle: the descriptor goes back to the closing thread's pool,
  // unless a wait still sleeps on it (then it goes with the event).
  void ReleaseLocked();

  int fd_ = -1;
  bool fdSignalled_ = false;
  int sleepers_ = 0;
};

// A pending overlapped request. Progress() does what can be done now without
// blocking; Poll() says what to wait for until it can do more.
struct Request {
  std::mutex m;
  bool done = false;
  // Progress has done what it can, and only a report on a descriptor of
  // Poll's, or the time Poll gave, can change that: a wait sleeps at once
  // instead of asking again. Every sleep's end clears it.
  bool settled = false;
  std::shared_ptr<Event> ev;
  OVERLAPPED* ov = nullptr;

  virtual ~Request() = default;
  virtual DWORD Transferred() const { return 0; }
  // Both with m held.
  virtual void Progress(TimePoint now) = 0;
  virtual void Poll(std::vector<pollfd>& fds, std::optional<TimePoint>& wakeAt) = 0;

  // The end of the request: its results go into the OVERLAPPED, its event is
  // set, and from here on nothing of the layer touches ov or the buffer.
  void Complete(DWORD status, DWORD count, DWORD* evtMask = nullptr, DWORD mask = 0);

 protected:
  // Runs once, at the end of Complete: whoever keeps the request under way
  // lets it go.
  virtual void Ended() {}
};

// Attaches req to the event of ov (reset, status pending); false when ov has
// no usable event.
bool Attach(const std::shared_ptr<Request>& req, OVERLAPPED* ov);
// Runs the first step of an attached request: TRUE with the count when it is
// done at once, else FALSE with ERROR_IO_PENDING. completeNow ends it with
// what it has after that step.
BOOL FirstStep(const std::shared_ptr<Request>& req, DWORD* count, bool completeNow);

// The calls of the same names. Every event of the component is manual-reset;
// waits are for any one of the events, never for all.
HANDLE CreateEventA(BOOL bManualReset, BOOL bInitialState);
BOOL SetEvent(HANDLE hEvent);
BOOL GetOverlappedResult(OVERLAPPED* lpOverlapped, DWORD* lpNumberOfBytesTransferred, BOOL bWait);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);

}  // namespace comm::waits
