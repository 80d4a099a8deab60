// A recording comm layer: every call the component makes is written down with
// its arguments, and the device behind it is a few fields a test sets. Waits
// block for real, so the component's event thread runs against it as it runs
// against a driver; Fire() plays the driver reporting line events.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "serial/comm_api.h"

namespace fake {

class FakeComm final : public comm::ICommApi {
 public:
  static inline comm::HANDLE const kDevice = reinterpret_cast<comm::HANDLE>(0xD0);

  FakeComm();
  ~FakeComm() override;

  // ---- The device, set by the test ----
  void SetOpenError(comm::DWORD error);        // CreateFileA fails with it
  void SetReceived(const std::string& bytes);  // the input queue
  void SetLineErrors(comm::DWORD ceFlags);     // reported by the next ClearCommError
  void SetModemStatus(comm::DWORD status, bool fails = false);
  void SetClearErrorFails(bool fails);
  void SetWriteTakes(comm::DWORD bytes);  // each write takes at most this many
  void SetWriteFails(bool fails);
  void SetReadFails(bool fails);
  void SetWaitFailsAtOnce(bool fails);  // WaitCommEvent refuses to start
  // The driver reports mask to the pending wait, or to the next one.
  void Fire(comm::DWORD mask);
  // Ends the pending wait with a failed result.
  void FailWait();

  // ---- What the component did ----
  std::vector<std::string> Calls() const;  // "PurgeComm(0x3)", in order
  std::vector<std::string> CallsNamed(const std::vector<std::string>& names) const;
  // The same with the thread that made each call.
  struct Call {
    std::string text;
    std::thread::id thread;
  };
  std::vector<Call> CallsNamedWithThreads(const std::vector<std::string>& names) const;
  std::vector<comm::DCB> Dcbs() const;
  std::vector<comm::COMMTIMEOUTS> Timeouts() const;
  std::string Written() const;
  int WaitRequests() const;
  int OpenEvents() const;
  void ClearCalls();
  // Blocks until pred() holds (checked under the fake's lock) or 5 s pass.
  bool WaitUntil(const std::function<bool()>& pred) const;

  // ---- ICommApi ----
  comm::HANDLE CreateFileA(const char* lpFileName, comm::DWORD dwDesiredAccess, comm::DWORD dwShareMode,
                           comm::DWORD dwCreationDisposition, comm::DWORD dwFlagsAndAttributes) override;
  comm::BOOL CloseHandle(comm::HANDLE hObject) override;
  comm::DWORD GetLastError() override;
  comm::BOOL SetupComm(comm::HANDLE hFile, comm::DWORD dwInQueue, comm::DWORD dwOutQueue) override;
  comm::BOOL SetCommState(comm::HANDLE hFile, const comm::DCB* lpDCB) override;
  comm::BOOL SetCommTimeouts(comm::HANDLE hFile, const comm::COMMTIMEOUTS* lpCommTimeouts) override;
  comm::BOOL SetCommMask(comm::HANDLE hFile, comm::DWORD dwEvtMask) override;
  comm::BOOL WaitCommEvent(comm::HANDLE hFile, comm::DWORD* lpEvtMask, comm::OVERLAPPED* lpOverlapped) override;
  comm::BOOL EscapeCommFunction(comm::HANDLE hFile, comm::DWORD dwFunc) override;
  comm::BOOL PurgeComm(comm::HANDLE hFile, comm::DWORD dwFlags) override;
  comm::BOOL ClearCommError(comm::HANDLE hFile, comm::DWORD* lpErrors, comm::COMSTAT* lpStat) override;
  comm::BOOL GetCommModemStatus(comm::HANDLE hFile, comm::DWORD* lpModemStat) override;
  comm::BOOL WriteFile(comm::HANDLE hFile, const void* lpBuffer, comm::DWORD nNumberOfBytesToWrite,
                       comm::DWORD* lpNumberOfBytesWritten, comm::OVERLAPPED* lpOverlapped) override;
  comm::BOOL ReadFile(comm::HANDLE hFile, void* lpBuffer, comm::DWORD nNumberOfBytesToRead,
                      comm::DWORD* lpNumberOfBytesRead, comm::OVERLAPPED* lpOverlapped) override;
  comm::BOOL GetOverlappedResult(comm::HANDLE hFile, comm::OVERLAPPED* lpOverlapped,
                                 comm::DWORD* lpNumberOfBytesTransferred, comm::BOOL bWait) override;
  comm::HANDLE CreateEventA(comm::BOOL bManualReset, comm::BOOL bInitialState) override;
  comm::BOOL SetEvent(comm::HANDLE hEvent) override;
  comm::DWORD WaitForSingleObject(comm::HANDLE hHandle, comm::DWORD dwMilliseconds) override;
  comm::DWORD WaitForMultipleObjects(comm::DWORD nCount, const comm::HANDLE* lpHandles, comm::BOOL bWaitAll,
                                     comm::DWORD dwMilliseconds) override;
  void Sleep(comm::DWORD dwMilliseconds) override;

 private:
  void Record(std::string call);
  std::string Name(comm::HANDLE h) const;
  bool* Signalled(comm::HANDLE h);
  void SignalLocked(comm::HANDLE h);
  void CompleteWaitLocked(comm::DWORD mask, bool ok);

  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<Call> calls_;
  std::vector<comm::DCB> dcbs_;
  std::vector<comm::COMMTIMEOUTS> timeouts_;
  std::map<comm::HANDLE, bool> events_;  // handle -> signalled
  std::uintptr_t lastEvent_ = 0;
  bool deviceOpen_ = false;

  comm::DWORD openError_ = 0;
  std::string rx_;
  std::string tx_;
  comm::DWORD lineErrors_ = 0;
  comm::DWORD modemStatus_ = 0;
  bool modemFails_ = false;
  bool clearErrorFails_ = false;
  comm::DWORD writeTakes_ = comm::MAXDWORD;
  bool writeFails_ = false;
  bool readFails_ = false;
  bool waitFailsAtOnce_ = false;

  comm::DWORD* pendingMask_ = nullptr;
  comm::OVERLAPPED* pendingOv_ = nullptr;
  comm::DWORD queued_ = 0;
  int waitRequests_ = 0;
};

// Installs a comm layer for the life of a test.
class ScopedCommApi {
 public:
  explicit ScopedCommApi(comm::ICommApi* api) : old_(comm::SetCommApi(api)) {}
  ~ScopedCommApi() { comm::SetCommApi(old_); }
  ScopedCommApi(const ScopedCommApi&) = delete;
  ScopedCommApi& operator=(const ScopedCommApi&) = delete;

 private:
  comm::ICommApi* old_;
};

}  // namespace fake
