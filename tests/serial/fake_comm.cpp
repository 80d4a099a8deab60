#include "tests/serial/fake_comm.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace comm;

namespace fake {
namespace {

thread_local DWORD t_lastError = 0;

BOOL Fail(DWORD e) {
  t_lastError = e;
  return 0;
}

std::string Hex(DWORD v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

FakeComm::FakeComm() = default;
FakeComm::~FakeComm() = default;

void FakeComm::Record(std::string call) {
  calls_.push_back({std::move(call), std::this_thread::get_id()});
  cv_.notify_all();
}

std::string FakeComm::Name(HANDLE h) const {
  if (h == kDevice) return "dev";
  return "E" + std::to_string(reinterpret_cast<std::uintptr_t>(h) - 0x1000);
}

bool* FakeComm::Signalled(HANDLE h) {
  auto it = events_.find(h);
  return it == events_.end() ? nullptr : &it->second;
}

void FakeComm::SignalLocked(HANDLE h) {
  if (bool* s = Signalled(h)) *s = true;
  cv_.notify_all();
}

void FakeComm::CompleteWaitLocked(DWORD mask, bool ok) {
  *pendingMask_ = mask;
  pendingOv_->Internal = ok ? 0 : ERROR_GEN_FAILURE;
  SignalLocked(pendingOv_->hEvent);
  pendingMask_ = nullptr;
  pendingOv_ = nullptr;
}

// ---- Set-up ----

void FakeComm::SetOpenError(DWORD error) {
  std::lock_guard<std::mutex> lock(m_);
  openError_ = error;
}
void FakeComm::SetReceived(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(m_);
  rx_ = bytes;
}
void FakeComm::SetLineErrors(DWORD ceFlags) {
  std::lock_guard<std::mutex> lock(m_);
  lineErrors_ = ceFlags;
}
void FakeComm::SetModemStatus(DWORD status, bool fails) {
  std::lock_guard<std::mutex> lock(m_);
  modemStatus_ = status;
  modemFails_ = fails;
}
void FakeComm::SetClearErrorFails(bool fails) {
  std::lock_guard<std::mutex> lock(m_);
  clearErrorFails_ = fails;
}
void FakeComm::SetWriteTakes(DWORD bytes) {
  std::lock_guard<std::mutex> lock(m_);
  writeTakes_ = bytes;
}
void FakeComm::SetWriteFails(bool fails) {
  std::lock_guard<std::mutex> lock(m_);
  writeFails_ = fails;
}
void FakeComm::SetReadFails(bool fails) {
  std::lock_guard<std::mutex> lock(m_);
  readFails_ = fails;
}
void FakeComm::SetWaitFailsAtOnce(bool fails) {
  std::lock_guard<std::mutex> lock(m_);
  waitFailsAtOnce_ = fails;
}

void FakeComm::Fire(DWORD mask) {
  std::lock_guard<std::mutex> lock(m_);
  if (pendingOv_) {
    CompleteWaitLocked(mask, true);
  } else {
    queued_ |= mask;
  }
}

void FakeComm::FailWait() {
  std::lock_guard<std::mutex> lock(m_);
  if (pendingOv_) CompleteWaitLocked(0, false);
}

// ---- Observations ----

std::vector<std::string> FakeComm::Calls() const {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<std::string> out;
  for (const auto& c : calls_) out.push_back(c.text);
  return out;
}

std::vector<FakeComm::Call> FakeComm::CallsNamedWithThreads(const std::vector<std::string>& names) const {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<Call> out;
  for (const auto& c : calls_) {
    const std::string name = c.text.substr(0, c.text.find('('));
    if (std::find(names.begin(), names.end(), name) != names.end()) out.push_back(c);
  }
  return out;
}

std::vector<std::string> FakeComm::CallsNamed(const std::vector<std::string>& names) const {
  std::vector<std::string> out;
  for (const auto& c : CallsNamedWithThreads(names)) out.push_back(c.text);
  return out;
}

std::vector<DCB> FakeComm::Dcbs() const {
  std::lock_guard<std::mutex> lock(m_);
  return dcbs_;
}
std::vector<COMMTIMEOUTS> FakeComm::Timeouts() const {
  std::lock_guard<std::mutex> lock(m_);
  return timeouts_;
}
std::string FakeComm::Written() const {
  std::lock_guard<std::mutex> lock(m_);
  return tx_;
}
int FakeComm::WaitRequests() const {
  std::lock_guard<std::mutex> lock(m_);
  return waitRequests_;
}
int FakeComm::OpenEvents() const {
  std::lock_guard<std::mutex> lock(m_);
  return static_cast<int>(events_.size());
}
void FakeComm::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_);
  calls_.clear();
  dcbs_.clear();
  timeouts_.clear();
}

bool FakeComm::WaitUntil(const std::function<bool()>& pred) const {
  std::unique_lock<std::mutex> lock(m_);
  return cv_.wait_for(lock, std::chrono::seconds(5), pred);
}

// ---- ICommApi ----

HANDLE FakeComm::CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                             DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes) {
  std::lock_guard<std::mutex> lock(m_);
  Record(std::string("CreateFileA(") + lpFileName + "," + Hex(dwDesiredAccess) + "," + Hex(dwShareMode) + "," +
         Hex(dwCreationDisposition) + "," + Hex(dwFlagsAndAttributes) + ")");
  if (openError_) {
    Fail(openError_);
    return INVALID_HANDLE_VALUE;
  }
  deviceOpen_ = true;
  return kDevice;
}

BOOL FakeComm::CloseHandle(HANDLE hObject) {
  std::lock_guard<std::mutex> lock(m_);
  Record("CloseHandle(" + Name(hObject) + ")");
  if (hObject == kDevice) {
    deviceOpen_ = false;
    return 1;
  }
  return events_.erase(hObject) ? 1 : Fail(ERROR_INVALID_HANDLE);
}

DWORD FakeComm::GetLastError() { return t_lastError; }

BOOL FakeComm::SetupComm(HANDLE, DWORD dwInQueue, DWORD dwOutQueue) {
  std::lock_guard<std::mutex> lock(m_);
  Record("SetupComm(" + Hex(dwInQueue) + "," + Hex(dwOutQueue) + ")");
  return 1;
}

BOOL FakeComm::SetCommState(HANDLE, const DCB* lpDCB) {
  std::lock_guard<std::mutex> lock(m_);
  Record("SetCommState(" + Hex(lpDCB->BaudRate) + ")");
  dcbs_.push_back(*lpDCB);
  return 1;
}

BOOL FakeComm::SetCommTimeouts(HANDLE, const COMMTIMEOUTS* lpCommTimeouts) {
  std::lock_guard<std::mutex> lock(m_);
  Record("SetCommTimeouts");
  timeouts_.push_back(*lpCommTimeouts);
  return 1;
}

BOOL FakeComm::SetCommMask(HANDLE, DWORD dwEvtMask) {
  std::lock_guard<std::mutex> lock(m_);
  Record("SetCommMask(" + Hex(dwEvtMask) + ")");
  if (pendingOv_) CompleteWaitLocked(0, true);
  return 1;
}

BOOL FakeComm::WaitCommEvent(HANDLE, DWORD* lpEvtMask, OVERLAPPED* lpOverlapped) {
  std::lock_guard<std::mutex> lock(m_);
  Record("WaitCommEvent");
  ++waitRequests_;
  if (waitFailsAtOnce_) return Fail(ERROR_ACCESS_DENIED);
  if (bool* s = Signalled(lpOverlapped->hEvent)) *s = false;
  pendingMask_ = lpEvtMask;
  pendingOv_ = lpOverlapped;
  if (queued_) {
    const DWORD mask = queued_;
    queued_ = 0;
    CompleteWaitLocked(mask, true);
  }
  return Fail(ERROR_IO_PENDING);
}

BOOL FakeComm::EscapeCommFunction(HANDLE, DWORD dwFunc) {
  std::lock_guard<std::mutex> lock(m_);
  Record("EscapeCommFunction(" + Hex(dwFunc) + ")");
  return 1;
}

BOOL FakeComm::PurgeComm(HANDLE, DWORD dwFlags) {
  std::lock_guard<std::mutex> lock(m_);
  Record("PurgeComm(" + Hex(dwFlags) + ")");
  return 1;
}

BOOL FakeComm::ClearCommError(HANDLE, DWORD* lpErrors, COMSTAT* lpStat) {
  std::lock_guard<std::mutex> lock(m_);
  Record("ClearCommError");
  if (clearErrorFails_) return Fail(ERROR_GEN_FAILURE);
  *lpErrors = lineErrors_;
  lineErrors_ = 0;
  *lpStat = COMSTAT{};
  lpStat->cbInQue = static_cast<DWORD>(rx_.size());
  return 1;
}

BOOL FakeComm::GetCommModemStatus(HANDLE, DWORD* lpModemStat) {
  std::lock_guard<std::mutex> lock(m_);
  Record("GetCommModemStatus");
  if (modemFails_) return Fail(ERROR_GEN_FAILURE);
  *lpModemStat = modemStatus_;
  return 1;
}

BOOL FakeComm::WriteFile(HANDLE, const void* lpBuffer, DWORD n, DWORD* written, OVERLAPPED* ov) {
  std::lock_guard<std::mutex> lock(m_);
  Record("WriteFile(" + Hex(n) + ")");
  if (writeFails_) return Fail(ERROR_GEN_FAILURE);
  const DWORD taken = std::min(n, writeTakes_);
  tx_.append(static_cast<const char*>(lpBuffer), taken);
  // Started and finished at once, reported the overlapped way.
  *written = 0;
  ov->Internal = 0;
  ov->InternalHigh = taken;
  SignalLocked(ov->hEvent);
  return Fail(ERROR_IO_PENDING);
}

BOOL FakeComm::ReadFile(HANDLE, void* lpBuffer, DWORD n, DWORD* read, OVERLAPPED* ov) {
  std::lock_guard<std::mutex> lock(m_);
  Record("ReadFile(" + Hex(n) + ")");
  if (readFails_) return Fail(ERROR_GEN_FAILURE);
  const DWORD got = std::min<DWORD>(n, static_cast<DWORD>(rx_.size()));
  std::memcpy(lpBuffer, rx_.data(), got);
  rx_.erase(0, got);
  *read = got;
  ov->Internal = 0;
  ov->InternalHigh = got;
  SignalLocked(ov->hEvent);
  return 1;
}

BOOL FakeComm::GetOverlappedResult(HANDLE, OVERLAPPED* ov, DWORD* count, BOOL) {
  std::lock_guard<std::mutex> lock(m_);
  Record("GetOverlappedResult");
  *count = static_cast<DWORD>(ov->InternalHigh);
  return ov->Internal == 0 ? 1 : Fail(static_cast<DWORD>(ov->Internal));
}

HANDLE FakeComm::CreateEventA(BOOL bManualReset, BOOL bInitialState) {
  std::lock_guard<std::mutex> lock(m_);
  HANDLE h = reinterpret_cast<HANDLE>(0x1000 + ++lastEvent_);
  Record("CreateEventA(" + Hex(static_cast<DWORD>(bManualReset)) + "," + Hex(static_cast<DWORD>(bInitialState)) +
         ")=" + Name(h));
  events_[h] = bInitialState != 0;
  return h;
}

BOOL FakeComm::SetEvent(HANDLE hEvent) {
  std::lock_guard<std::mutex> lock(m_);
  Record("SetEvent(" + Name(hEvent) + ")");
  if (!Signalled(hEvent)) return Fail(ERROR_INVALID_HANDLE);
  SignalLocked(hEvent);
  return 1;
}

DWORD FakeComm::WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return WaitForMultipleObjects(1, &hHandle, 0, dwMilliseconds);
}

DWORD FakeComm::WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL, DWORD dwMilliseconds) {
  std::unique_lock<std::mutex> lock(m_);
  Record("WaitForMultipleObjects(" + Hex(nCount) + ")");
  DWORD result = WAIT_FAILED;
  auto ready = [&] {
    for (DWORD i = 0; i < nCount; ++i) {
      bool* s = Signalled(lpHandles[i]);
      if (!s) {
        result = WAIT_FAILED;
        return true;
      }
      if (*s) {
        result = WAIT_OBJECT_0 + i;
        return true;
      }
    }
    return false;
  };
  if (dwMilliseconds == INFINITE) {
    cv_.wait(lock, ready);
  } else if (!cv_.wait_for(lock, std::chrono::milliseconds(dwMilliseconds), ready)) {
    return WAIT_TIMEOUT;
  }
  return result;
}

void FakeComm::Sleep(DWORD dwMilliseconds) {
  std::lock_guard<std::mutex> lock(m_);
  Record("Sleep(" + Hex(dwMilliseconds) + ")");
}

}  // namespace fake
