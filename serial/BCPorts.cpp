#include "serial/BCPorts.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "serial/comm_api.h"
#include "serial/main_thread.h"

using namespace comm;

// ---- Tables ----

const char* const ComErrorMessages[kComErrorMessageCount] = {
    // Попытка открыть несуществующий COM-порт
    "\xCF\xEE\xEF\xFB\xF2\xEA\xE0 \xEE\xF2\xEA\xF0\xFB\xF2\xFC "
    "\xED\xE5\xF1\xF3\xF9\xE5\xF1\xF2\xE2\xF3\xFE\xF9\xE8\xE9 "
    "COM-\xEF\xEE\xF0\xF2",
    // Порт занят другой программой
    "\xCF\xEE\xF0\xF2 \xE7\xE0\xED\xFF\xF2 \xE4\xF0\xF3\xE3\xEE\xE9 \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xEE\xE9",
    // Ошибка записи в порт
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xE7\xE0\xEF\xE8\xF1\xE8 \xE2 \xEF\xEE\xF0\xF2",
    // Ошибка чтения из порта
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF7\xF2\xE5\xED\xE8\xFF \xE8\xE7 \xEF\xEE\xF0\xF2\xE0",
    // Недопустимый параметр Async
    "\xCD\xE5\xE4\xEE\xEF\xF3\xF1\xF2\xE8\xEC\xFB\xE9 \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0 Async",
    // Ошибка функции PurgeComm
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 PurgeComm",
    // Не удалось получить статус асинхронной операции
    "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xEF\xEE\xEB\xF3\xF7\xE8\xF2\xFC \xF1\xF2\xE0\xF2\xF3\xF1 "
    "\xE0\xF1\xE8\xED\xF5\xF0\xEE\xED\xED\xEE\xE9 \xEE\xEF\xE5\xF0\xE0\xF6\xE8\xE8",
    // Ошибка функции SetCommState
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 SetCommState",
    // Ошибка функции SetCommTimeouts
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 SetCommTimeouts",
    // Ошибка функции SetupComm
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 SetupComm",
    // Ошибка функции ClearCommError
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 ClearCommError",
    // Ошибка функции GetCommModemStatus
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 GetCommModemStatus",
    // Ошибка функции EscapeCommFunction
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xF3\xED\xEA\xF6\xE8\xE8 EscapeCommFunction",
    // Нельзя менять свойство, пока порт открыт
    "\xCD\xE5\xEB\xFC\xE7\xFF \xEC\xE5\xED\xFF\xF2\xFC \xF1\xE2\xEE\xE9\xF1\xF2\xE2\xEE, \xEF\xEE\xEA\xE0 "
    "\xEF\xEE\xF0\xF2 \xEE\xF2\xEA\xF0\xFB\xF2",
    // Ошибка обращения к системному реестру
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xEE\xE1\xF0\xE0\xF9\xE5\xED\xE8\xFF \xEA \xF1\xE8\xF1\xF2\xE5\xEC\xED\xEE\xEC\xF3 "
    "\xF0\xE5\xE5\xF1\xF2\xF0\xF3",
};

namespace {

// "Не удалось открыть COM-порт, код ошибки " followed by the system's code:
// the open failure the table has no text for.
constexpr const char* kOpenFailedText =
    "\xCD\xE5 \xF3\xE4\xE0\xEB\xEE\xF1\xFC \xEE\xF2\xEA\xF0\xFB\xF2\xFC COM-\xEF\xEE\xF0\xF2, \xEA\xEE\xE4 "
    "\xEE\xF8\xE8\xE1\xEA\xE8 ";

struct EventRow {
  TComEvent member;
  DWORD flag;  // also the window code of smWindowSync
  void (TBComPort::*dispatcher)();
  // Whether the dispatcher would do anything; none for the two that ask the
  // driver whether a handler is assigned or not.
  bool (*heard)(const TBComPort&);
};

// In the fixed dispatch order: errors first, so that the error dispatcher sees
// the driver's flags before the input-count query of the same batch clears them.
constexpr EventRow kEventTable[] = {
    {evError, EV_ERR, &TBComPort::DoError, nullptr},
    {evRxChar, EV_RXCHAR, &TBComPort::DoRxChar, nullptr},
    {evTxEmpty, EV_TXEMPTY, &TBComPort::DoTxEmpty, [](const TBComPort& p) { return bool(p.OnTxEmpty); }},
    {evRing, EV_RING, &TBComPort::DoRing, [](const TBComPort& p) { return bool(p.OnRing); }},
    {evCTS, EV_CTS, &TBComPort::DoCTSChange, [](const TBComPort& p) { return bool(p.OnCTSChange); }},
    {evDSR, EV_DSR, &TBComPort::DoDSRChange, [](const TBComPort& p) { return bool(p.OnDSRChange); }},
    {evRLSD, EV_RLSD, &TBComPort::DoRLSDChange, [](const TBComPort& p) { return bool(p.OnRLSDChange); }},
    {evRx80Full, EV_RX80FULL, &TBComPort::DoRx80Full, [](const TBComPort& p) { return bool(p.OnRx80Full); }},
};

// Whether DispatchEvents would do anything with this batch. The transmit-
// empty event that follows each of the program's writes is heard by nobody;
// handing it over would wake the GUI thread and make this one wait for it,
// at every tick, for nothing.
bool Heard(const TBComPort& port, const TComEvents& events) {
  for (const auto& row : kEventTable) {
    if (events.Contains(row.member) && (!row.heard || row.heard(port))) return true;
  }
  return false;
}

struct ErrorRow {
  DWORD flag;
  TComError member;
};

constexpr ErrorRow kErrorTable[] = {
    {CE_FRAME, ceFrame},   {CE_RXPARITY, ceRxParity}, {CE_OVERRUN, ceOverrun}, {CE_RXOVER, ceRxOver},
    {CE_TXFULL, ceTxFull}, {CE_BREAK, ceBreak},       {CE_IOE, ceIO},          {CE_MODE, ceMode},
};

struct SignalRow {
  DWORD status;
  TComSignal member;
};

constexpr SignalRow kSignalTable[] = {
    {MS_CTS_ON, csCTS}, {MS_DSR_ON, csDSR}, {MS_RING_ON, csRing}, {MS_RLSD_ON, csRLSD}};

constexpr UINT kEventMessage = WM_USER + 1;

DWORD ToDriver(int value) { return value < 0 ? MAXDWORD : static_cast<DWORD>(value); }

}  // namespace

DWORD EventsToMask(TComEvents Events) {
  DWORD mask = 0;
  for (const auto& row : kEventTable) {
    if (Events.Contains(row.member)) mask |= row.flag;
  }
  return mask;
}

TComEvents MaskToEvents(DWORD Mask) {
  TComEvents events;
  for (const auto& row : kEventTable) {
    if (Mask & row.flag) events.Include(row.member);
  }
  return events;
}

TComErrors ErrorsFromFlags(DWORD Flags, TParity Parity) {
  TComErrors errors;
  for (const auto& row : kErrorTable) {
    if (!(Flags & row.flag)) continue;
    if (row.member == ceRxParity && Parity == paNone) continue;
    errors.Include(row.member);
  }
  return errors;
}

EComPort::EComPort(int Index) : std::runtime_error(ComErrorMessages[Index]), index_(Index) {}

EComPort::EComPort(const std::string& Message) : std::runtime_error(Message), index_(-1) {}

// ---- TComTimeouts ----

TComTimeouts::TComTimeouts(TBComPort* AComPort) : comPort_(AComPort) {}

void TComTimeouts::Store(int& field, int Value) {
  if (field == Value) return;
  field = Value;
  if (comPort_) comPort_->ApplyTimeouts();
}

void TComTimeouts::SetReadInterval(int Value) { Store(readInterval_, Value); }
void TComTimeouts::SetReadTotalMultiplier(int Value) { Store(readTotalMultiplier_, Value); }
void TComTimeouts::SetReadTotalConstant(int Value) { Store(readTotalConstant_, Value); }
void TComTimeouts::SetWriteTotalMultiplier(int Value) { Store(writeTotalMultiplier_, Value); }
void TComTimeouts::SetWriteTotalConstant(int Value) { Store(writeTotalConstant_, Value); }

void TComTimeouts::AssignTo(TPersistent& Dest) const {
  auto* dest = dynamic_cast<TComTimeouts*>(&Dest);
  if (!dest) {
    TPersistent::AssignTo(Dest);
    return;
  }
  dest->readInterval_ = readInterval_;
  dest->readTotalMultiplier_ = readTotalMultiplier_;
  dest->readTotalConstant_ = readTotalConstant_;
  dest->writeTotalMultiplier_ = writeTotalMultiplier_;
  dest->writeTotalConstant_ = writeTotalConstant_;
}

// ---- Async records ----

void InitAsync(PAsync& AsyncPtr) {
  auto* a = new TAsync{};
  a->Overlapped.hEvent = CommApi().CreateEventA(1, 1);
  a->Kind = okWrite;
  a->Data = nullptr;
  a->Size = 0;
  AsyncPtr = a;
}

void DoneAsync(PAsync& AsyncPtr) {
  if (!AsyncPtr) return;
  CommApi().CloseHandle(AsyncPtr->Overlapped.hEvent);
  std::free(AsyncPtr->Data);
  delete AsyncPtr;
  AsyncPtr = nullptr;
}

void PrepareAsync(TOperationKind Kind, const void* Buffer, int Count, PAsync AsyncPtr) {
  AsyncPtr->Kind = Kind;
  std::free(AsyncPtr->Data);
  AsyncPtr->Data = nullptr;
  AsyncPtr->Size = 0;
  if (Count > 0) {
    AsyncPtr->Data = std::malloc(static_cast<size_t>(Count));
    if (!AsyncPtr->Data) throw std::bad_alloc();
    std::memcpy(AsyncPtr->Data, Buffer, static_cast<size_t>(Count));
    AsyncPtr->Size = Count;
  }
}

// ---- TComThread ----

TComThread::TComThread(TBComPort* AComPort) : comPort_(AComPort) {
  StopEvent = CommApi().CreateEventA(1, 0);
  // The event thread keeps the normal priority; std::thread starts with it.
  CommApi().SetCommMask(comPort_->Handle(), EventsToMask(comPort_->EventSet()));
  try {
    thread_ = std::thread([this] {
      try {
        Execute();
      } catch (...) {
        // A delivery error ends the thread quietly: no more events until the
        // port is opened again; transfers still work.
      }
      finished_.store(true, std::memory_order_release);
      WakeMainThreadWaiters();
    });
  } catch (...) {
    CommApi().SetCommMask(comPort_->Handle(), 0);
    CommApi().CloseHandle(StopEvent);
    throw;
  }
}

TComThread::~TComThread() {
  Stop();
  if (thread_.joinable()) {
    WaitServing([this] { return finished_.load(std::memory_order_acquire); });
    thread_.join();
  }
}

void TComThread::Stop() {
  CommApi().SetEvent(StopEvent);
  CommApi().Sleep(0);
}

void TComThread::Execute() {
  ICommApi& api = CommApi();
  const HANDLE device = comPort_->Handle();
  OVERLAPPED request{};
  request.hEvent = api.CreateEventA(1, 1);
  const HANDLE handles[2] = {StopEvent, request.hEvent};
  // The driver writes the mask when the request ends, which may be in the
  // SetCommMask of the end steps, after the loop: it lives as long as request.
  DWORD mask = 0;
  // Whether a wait request is under way: the driver still owns request and
  // mask until it has ended it.
  bool pending = false;
  auto finish = [&](bool purge) {
    api.SetCommMask(device, 0);
    // The mask of 0 ends the request, but the driver may complete it after
    // SetCommMask has returned; request and mask live on this thread's stack,
    // so the thread waits for that end before it lets them go.
    if (pending) api.WaitForSingleObject(request.hEvent, INFINITE);
    if (purge) api.PurgeComm(device, PURGE_TXCLEAR | PURGE_RXCLEAR);
    api.CloseHandle(request.hEvent);
    api.CloseHandle(StopEvent);
  };
  try {
    DWORD r = WAIT_OBJECT_0 + 1;
    do {
      mask = 0;
      if (!api.WaitCommEvent(device, &mask, &request) && api.GetLastError() != ERROR_IO_PENDING) {
        // The request did not start (device removed): its event says nothing,
        // so sleep until Close instead of looping on a failing call.
        api.WaitForSingleObject(StopEvent, INFINITE);
        break;
      }
      pending = true;
      r = api.WaitForMultipleObjects(2, handles, 0, INFINITE);
      if (r == WAIT_OBJECT_0 + 1) pending = false;
      DWORD count = 0;
      if (r == WAIT_OBJECT_0 + 1 && api.GetOverlappedResult(device, &request, &count, 0)) {
        Events = MaskToEvents(mask);
        const TSyncMethod method = comPort_->SyncMethod();
        const bool handOver = method != smThreadSync || Heard(*comPort_, Events);
        // Stopped while the batch waited: it is not delivered.
        if (!Pace(handOver)) break;
        switch (method) {
          case smThreadSync:
            if (handOver) Synchronize([this] { DispatchEvents(); });
            break;
          case smWindowSync:
            SendEvents();
            break;
          case smNone:
            DispatchEvents();
            break;
        }
      }
    } while (r == WAIT_OBJECT_0 + 1);
  } catch (...) {
    // After a failed delivery the port stays open for transfers, so its
    // buffers keep what they hold.
    finish(false);
    throw;
  }
  finish(true);
}

bool TComThread::Pace(bool handOver) {
  using Clock = std::chrono::steady_clock;
  // The driver has written the last line's bytes out: what comes next may
  // be the answer the program waits for, and goes at once.
  if (Events.Contains(evTxEmpty)) {
    lastHandOver_.reset();
    return true;
  }
  if (!handOver) return true;
  if (lastHandOver_) {
    // No wait request is under way meanwhile: the driver keeps what the line
    // brings, and its events for the next request, and the dispatchers read
    // the input queue as it stands when they run.
    const auto gap = std::chrono::milliseconds(comPort_->DeliveryGapMs());
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(*lastHandOver_ + gap - Clock::now());
    if (rest.count() > 0 && CommApi().WaitForSingleObject(StopEvent, static_cast<DWORD>(rest.count())) == WAIT_OBJECT_0)
      return false;
  }
  lastHandOver_ = Clock::now();
  return true;
}

void TComThread::DispatchEvents() {
  for (const auto& row : kEventTable) {
    if (Events.Contains(row.member)) (comPort_->*row.dispatcher)();
  }
}

void TComThread::SendEvents() {
  for (const auto& row : kEventTable) {
    if (Events.Contains(row.member)) WindowApi().SendMessageA(comPort_->Window(), kEventMessage, row.flag, 0);
  }
}

// ---- TBComPort ----

TBComPort::TBComPort(TComponent* AOwner) : TComponent(AOwner), timeouts_(this) {}

TBComPort::~TBComPort() { Close(); }

void TBComPort::SetBaudRate(TBaudRate Value) {
  if (Value == baudRate_) return;
  baudRate_ = Value;
  ApplyDCB();
}

void TBComPort::SetByteSize(TByteSize Value) {
  if (Value == byteSize_) return;
  byteSize_ = Value;
  ApplyDCB();
}

void TBComPort::SetParity(TParity Value) {
  if (Value == Parity()) return;
  parity_.store(Value, std::memory_order_relaxed);
  ApplyDCB();
}

void TBComPort::SetStopBits(TStopBits Value) {
  if (Value == stopBits_) return;
  stopBits_ = Value;
  ApplyDCB();
}

void TBComPort::SetInBufSize(int Value) {
  if (Value == inBufSize_) return;
  inBufSize_ = (Value > 0 && Value % 2 != 0) ? Value - 1 : Value;
  ApplyBuffers();
}

void TBComPort::SetOutBufSize(int Value) {
  if (Value == outBufSize_) return;
  outBufSize_ = (Value > 0 && Value % 2 != 0) ? Value - 1 : Value;
  ApplyBuffers();
}

void TBComPort::SetPort(const std::string& Value) {
  if (Connected()) throw EComPort(etPortOpen);
  if (Value != port_) port_ = Value;
}

void TBComPort::SetSyncMethod(TSyncMethod Value) {
  if (Value == syncMethod_) return;
  if (Connected()) throw EComPort(etPortOpen);
  syncMethod_ = Value;
}

void TBComPort::SetTimeouts(const TPersistent& Value) {
  timeouts_.Assign(Value);
  ApplyTimeouts();
}

void TBComPort::CreateHandle() {
  const std::string path = "\\\\.\\" + port_;
  ICommApi& api = CommApi();
  handle_ = api.CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
  if (handle_ != INVALID_HANDLE_VALUE) return;
  const DWORD reason = api.GetLastError();
  switch (reason) {
    case ERROR_FILE_NOT_FOUND:
      throw EComPort(etNoSuchPort);
    case ERROR_ACCESS_DENIED:
      throw EComPort(etPortBusy);
    default:
      throw EComPort(kOpenFailedText + std::to_string(reason));
  }
}

void TBComPort::DestroyHandle() {
  if (handle_ != INVALID_HANDLE_VALUE) CommApi().CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
}

bool TBComPort::Open() {
  if (Connected()) return true;
  CreateHandle();
  connected_.store(true, std::memory_order_release);
  try {
    ApplySettings();
    if (syncMethod_ == smWindowSync) {
      window_ = WindowApi().AllocateHWnd([this](TMessage& m) { WndProc(m); });
    }
    eventThread_ = new TComThread(this);
  } catch (...) {
    // The window and the thread are part of an open port as much as the
    // handle: a failure in any of them leaves the object fully closed.
    if (window_) WindowApi().DeallocateHWnd(window_);
    window_ = nullptr;
    DestroyHandle();
    connected_.store(false, std::memory_order_release);
    throw;
  }
  return Connected();
}

bool TBComPort::Close() {
  if (!Connected()) return true;
  SetDTR(false);
  SetRTS(false);
  AbortAllAsync();
  delete eventThread_;
  eventThread_ = nullptr;
  if (syncMethod_ == smWindowSync && window_) WindowApi().DeallocateHWnd(window_);
  window_ = nullptr;
  DestroyHandle();
  connected_.store(false, std::memory_order_release);
  return true;
}

void TBComPort::ApplySettings() {
  ApplyBuffers();
  ApplyDCB();
  ApplyTimeouts();
}

void TBComPort::ApplyBuffers() {
  if (!Connected()) return;
  UpdateDeliveryGap();
  CommApi().SetupComm(handle_, static_cast<DWORD>(inBufSize_), static_cast<DWORD>(outBufSize_));
}

void TBComPort::UpdateDeliveryGap() {
  // Start bit, data bits, parity bit, stop bits (1.5 counted as 2).
  const long bits = 1 + (byteSize_ + 5) + (Parity() != paNone ? 1 : 0) + (stopBits_ == sb1 ? 1 : 2);
  const long halfFill = static_cast<long>(std::max(inBufSize_, 0)) / 2 * bits * 1000 / BaudRateValues[baudRate_];
  deliveryGapMs_.store(static_cast<int>(std::min<long>(halfFill, kDeliveryGapMs)), std::memory_order_relaxed);
}

void TBComPort::ApplyDCB() {
  if (!Connected()) return;
  UpdateDeliveryGap();
  DCB dcb;
  std::memset(&dcb, 0, sizeof dcb);
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = BaudRateValues[baudRate_];
  dcb.Flags =
      dcb::fBinary | (DTR_CONTROL_ENABLE << dcb::fDtrControlShift) | (RTS_CONTROL_ENABLE << dcb::fRtsControlShift);
  if (Parity() != paNone) dcb.Flags |= dcb::fParity;
  dcb.ByteSize = static_cast<BYTE>(byteSize_ + 5);
  dcb.Parity = static_cast<BYTE>(Parity());
  dcb.StopBits = static_cast<BYTE>(stopBits_);
  dcb.XonChar = 17;
  dcb.XoffChar = 19;
  CommApi().SetCommState(handle_, &dcb);
}

void TBComPort::ApplyTimeouts() {
  if (!Connected()) return;
  COMMTIMEOUTS t{};
  t.ReadIntervalTimeout = ToDriver(timeouts_.ReadInterval());
  t.ReadTotalTimeoutMultiplier = ToDriver(timeouts_.ReadTotalMultiplier());
  t.ReadTotalTimeoutConstant = ToDriver(timeouts_.ReadTotalConstant());
  t.WriteTotalTimeoutMultiplier = ToDriver(timeouts_.WriteTotalMultiplier());
  t.WriteTotalTimeoutConstant = ToDriver(timeouts_.WriteTotalConstant());
  CommApi().SetCommTimeouts(handle_, &t);
}

int TBComPort::InputCount() {
  DWORD errors = 0;
  COMSTAT stat{};
  if (!CommApi().ClearCommError(handle_, &errors, &stat)) throw EComPort(etClearCommError);
  return static_cast<int>(stat.cbInQue);
}

TComSignals TBComPort::ModemSignals() {
  DWORD status = 0;
  if (!CommApi().GetCommModemStatus(handle_, &status)) throw EComPort(etGetCommModemStatus);
  TComSignals signals;
  for (const auto& row : kSignalTable) {
    if (status & row.status) signals.Include(row.member);
  }
  return signals;
}

void TBComPort::SetDTR(bool State) { CommApi().EscapeCommFunction(handle_, State ? SETDTR : CLRDTR); }

void TBComPort::SetRTS(bool State) { CommApi().EscapeCommFunction(handle_, State ? SETRTS : CLRRTS); }

void TBComPort::ClearBuffer(bool Input, bool Output) {
  DWORD flags = 0;
  if (Input) flags |= PURGE_RXCLEAR;
  if (Output) flags |= PURGE_TXCLEAR;
  CommApi().PurgeComm(handle_, flags);
}

void TBComPort::AbortAllAsync() { CommApi().PurgeComm(handle_, PURGE_TXABORT | PURGE_RXABORT); }

// ---- Transfers ----

int TBComPort::WriteAsync(const void* Buffer, int Count, PAsync AsyncPtr) {
  if (!AsyncPtr) throw EComPort(etInvalidAsync);
  // A negative count would reach the driver as a length of about 4 GB.
  if (Count < 0) throw EComPort(etWriteFailed);
  PrepareAsync(okWrite, Buffer, Count, AsyncPtr);
  ICommApi& api = CommApi();
  DWORD written = 0;
  if (api.WriteFile(handle_, AsyncPtr->Data, static_cast<DWORD>(Count), &written, &AsyncPtr->Overlapped) ||
      api.GetLastError() == ERROR_IO_PENDING) {
    return static_cast<int>(written);
  }
  throw EComPort(etWriteFailed);
}

int TBComPort::WriteStrAsync(const std::string& Str, PAsync AsyncPtr) {
  if (Str.empty()) return 0;
  return WriteAsync(Str.data(), static_cast<int>(Str.size()), AsyncPtr);
}

int TBComPort::ReadAsync(void* Buffer, int Count, PAsync AsyncPtr) {
  if (!AsyncPtr) throw EComPort(etInvalidAsync);
  if (Count < 0) throw EComPort(etReadFailed);
  AsyncPtr->Kind = okRead;
  ICommApi& api = CommApi();
  DWORD read = 0;
  if (api.ReadFile(handle_, Buffer, static_cast<DWORD>(Count), &read, &AsyncPtr->Overlapped) ||
      api.GetLastError() == ERROR_IO_PENDING) {
    return static_cast<int>(read);
  }
  throw EComPort(etReadFailed);
}

int TBComPort::ReadStrAsync(std::string& Str, int Count, PAsync AsyncPtr) {
  Str.resize(static_cast<size_t>(std::max(Count, 0)));
  if (Count <= 0) return 0;
  return ReadAsync(Str.data(), Count, AsyncPtr);
}

int TBComPort::WaitForAsync(PAsync AsyncPtr) {
  if (!AsyncPtr) throw EComPort(etInvalidAsync);
  ICommApi& api = CommApi();
  DWORD count = 0;
  if (api.WaitForSingleObject(AsyncPtr->Overlapped.hEvent, INFINITE) == WAIT_OBJECT_0) {
    api.GetOverlappedResult(handle_, &AsyncPtr->Overlapped, &count, 0);
  }
  return static_cast<int>(count);
}

int TBComPort::WriteStr(const std::string& Str) {
  PAsync async = nullptr;
  InitAsync(async);
  int n = 0;
  try {
    WriteStrAsync(Str, async);
    n = WaitForAsync(async);
  } catch (...) {
    DoneAsync(async);
    throw;
  }
  DoneAsync(async);
  return n;
}

int TBComPort::ReadStr(std::string& Str, int Count) {
  PAsync async = nullptr;
  InitAsync(async);
  int n = 0;
  try {
    ReadStrAsync(Str, Count, async);
    n = std::clamp(WaitForAsync(async), 0, static_cast<int>(Str.size()));
    Str.resize(static_cast<size_t>(n));
  } catch (...) {
    DoneAsync(async);
    throw;
  }
  DoneAsync(async);
  return n;
}

// ---- Delivery ----

void TBComPort::DoRxChar() {
  const int n = InputCount();
  if (n > 0 && OnRxChar) OnRxChar(this, n);
}

void TBComPort::DoTxEmpty() {
  if (OnTxEmpty) OnTxEmpty(this);
}

void TBComPort::DoRing() {
  if (OnRing) OnRing(this);
}

void TBComPort::DoCTSChange() {
  if (OnCTSChange) OnCTSChange(this, ModemSignals().Contains(csCTS));
}

void TBComPort::DoDSRChange() {
  if (OnDSRChange) OnDSRChange(this, ModemSignals().Contains(csDSR));
}

void TBComPort::DoRLSDChange() {
  if (OnRLSDChange) OnRLSDChange(this, ModemSignals().Contains(csRLSD));
}

void TBComPort::DoError() {
  DWORD flags = 0;
  COMSTAT stat{};
  if (!CommApi().ClearCommError(handle_, &flags, &stat)) throw EComPort(etClearCommError);
  const TComErrors errors = ErrorsFromFlags(flags, Parity());
  if (!errors.Empty() && OnError) OnError(this, errors);
}

void TBComPort::DoRx80Full() {
  if (OnRx80Full) OnRx80Full(this);
}

void TBComPort::WndProc(TMessage& Message) {
  IWindowApi& wapi = WindowApi();
  if (Message.Msg != kEventMessage) {
    Message.Result = wapi.DefWindowProcA(window_, Message.Msg, Message.WParam, Message.LParam);
    return;
  }
  try {
    if (wapi.InSendMessage()) wapi.ReplyMessage(0);
    if (Connected()) {
      for (const auto& row : kEventTable) {
        if (Message.WParam == row.flag) {
          (this->*row.dispatcher)();
          break;
        }
      }
    }
  } catch (const std::exception& e) {
    HandleApplicationException(e);
  } catch (...) {
    HandleApplicationException(std::runtime_error("Unknown error"));
  }
}
