// Unit BCPorts: the serial-port component TBComPort, its time-outs, its async
// transfer records, its event thread and its error texts.
//
// The component talks to the device only through comm::CommApi() (kernel32 on
// Windows, our termios layer on Linux, a recording fake in tests) and to the
// GUI thread only through serial/main_thread.h and comm::WindowApi(). No GUI
// toolkit here.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/classes.h"
#include "serial/comm_types.h"
#include "serial/window_api.h"

// ---- Enumerations, sets, tables ----

enum TBaudRate : std::uint8_t {
  br110,
  br300,
  br600,
  br1200,
  br2400,
  br4800,
  br9600,
  br14400,
  br19200,
  br38400,
  br56000,
  br57600,
  br115200,
  br128000,
  br256000,
  br460800,
  br921600
};
enum TByteSize : std::uint8_t { bs5, bs6, bs7, bs8 };
enum TParity : std::uint8_t { paNone, paOdd, paEven, paMark, paSpace };
enum TStopBits : std::uint8_t { sb1, sb1_5, sb2 };
enum TSyncMethod : std::uint8_t { smThreadSync, smWindowSync, smNone };

enum TComError : std::uint8_t { ceFrame, ceRxParity, ceOverrun, ceBreak, ceIO, ceMode, ceRxOver, ceTxFull };
enum TComEvent : std::uint8_t { evRxChar, evTxEmpty, evRing, evCTS, evDSR, evRLSD, evError, evRx80Full };
enum TComSignal : std::uint8_t { csCTS, csDSR, csRing, csRLSD };

using TComErrors = TSet<TComError>;
using TComEvents = TSet<TComEvent>;
using TComSignals = TSet<TComSignal>;

inline constexpr comm::DWORD BaudRateValues[17] = {110,   300,   600,   1200,   2400,   4800,   9600,   14400, 19200,
                                                   38400, 56000, 57600, 115200, 128000, 256000, 460800, 921600};

// The texts of ComErrorMessages by what they say, in table order; the
// component raises EComPort(etPortOpen) and the like.
enum TComErrorText : std::uint8_t {
  etNoSuchPort,          // Попытка открыть несуществующий COM-порт
  etPortBusy,            // Порт занят другой программой
  etWriteFailed,         // Ошибка записи в порт
  etReadFailed,          // Ошибка чтения из порта
  etInvalidAsync,        // Недопустимый параметр Async
  etPurgeComm,           // Ошибка функции PurgeComm
  etAsyncStatus,         // Не удалось получить статус асинхронной операции
  etSetCommState,        // Ошибка функции SetCommState
  etSetCommTimeouts,     // Ошибка функции SetCommTimeouts
  etSetupComm,           // Ошибка функции SetupComm
  etClearCommError,      // Ошибка функции ClearCommError
  etGetCommModemStatus,  // Ошибка функции GetCommModemStatus
  etEscapeCommFunction,  // Ошибка функции EscapeCommFunction
  etPortOpen,            // Нельзя менять свойство, пока порт открыт
  etRegistry,            // Ошибка обращения к системному реестру
};

// The component's error texts, Windows-1251 bytes.
inline constexpr int kComErrorMessageCount = etRegistry + 1;
extern const char* const ComErrorMessages[kComErrorMessageCount];

// The driver's event mask of a set of events, and back; flags of neither
// table are ignored.
comm::DWORD EventsToMask(TComEvents Events);
TComEvents MaskToEvents(comm::DWORD Mask);
// The line errors of the driver's CE_ flags; CE_RXPARITY counts only when a
// parity is in use.
TComErrors ErrorsFromFlags(comm::DWORD Flags, TParity Parity);

// ---- Event types ----

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TComSignalEvent = std::function<void(TObject* Sender, bool State)>;
using TComErrorEvent = std::function<void(TObject* Sender, TComErrors Errors)>;
using TRxCharEvent = std::function<void(TObject* Sender, int Count)>;

// ---- Errors ----

class EComPort : public std::runtime_error {
 public:
  // Text Index of ComErrorMessages (a TComErrorText).
  explicit EComPort(int Index);
  // A text of our own (Windows-1251).
  explicit EComPort(const std::string& Message);
  // The table index of the message, -1 for a text of our own.
  int Index() const { return index_; }

 private:
  int index_;
};

class TBComPort;

// ---- Time-outs ----

class TComTimeouts : public TPersistent {
 public:
  explicit TComTimeouts(TBComPort* AComPort = nullptr);
  std::string ClassName() const override { return "TComTimeouts"; }

  TBComPort* ComPort() const { return comPort_; }
  int ReadInterval() const { return readInterval_; }
  int ReadTotalMultiplier() const { return readTotalMultiplier_; }
  int ReadTotalConstant() const { return readTotalConstant_; }
  int WriteTotalMultiplier() const { return writeTotalMultiplier_; }
  int WriteTotalConstant() const { return writeTotalConstant_; }
  void SetReadInterval(int Value);
  void SetReadTotalMultiplier(int Value);
  void SetReadTotalConstant(int Value);
  void SetWriteTotalMultiplier(int Value);
  void SetWriteTotalConstant(int Value);

 protected:
  // Copies the five values into another TComTimeouts (not its owner port)
  // and applies nothing.
  void AssignTo(TPersistent& Dest) const override;

 private:
  void Store(int& field, int Value);

  TBComPort* comPort_;
  int readInterval_ = -1;
  int readTotalMultiplier_ = 0;
  int readTotalConstant_ = 0;
  int writeTotalMultiplier_ = 100;
  int writeTotalConstant_ = 1000;
};

// ---- Async records ----

enum TOperationKind : std::uint8_t { okWrite, okRead };

struct TAsync {
  comm::OVERLAPPED Overlapped;
  TOperationKind Kind;
  void* Data;  // the record's own copy of the last write's bytes
  int Size;
};
using PAsync = TAsync*;

void InitAsync(PAsync& AsyncPtr);
void DoneAsync(PAsync& AsyncPtr);
void PrepareAsync(TOperationKind Kind, const void* Buffer, int Count, PAsync AsyncPtr);

// ---- Event thread ----

class TComThread : public TObject {
 public:
  // Makes the thread, sets the driver's event mask and starts it.
  explicit TComThread(TBComPort* AComPort);
  // Destroy: Stop, then wait for the end, serving the GUI thread's hand-over
  // meanwhile when called on the GUI thread.
  ~TComThread() override;
  TComThread(const TComThread&) = delete;
  TComThread& operator=(const TComThread&) = delete;
  std::string ClassName() const override { return "TComThread"; }

  void Stop();
  // The events of the last completed wait.
  TComEvents Events;

  void DispatchEvents();
  void SendEvents();

 protected:
  void Execute();

 private:
  // Holds a batch that came less than the port's DeliveryGapMs after the
  // last one handed over, until the gap is out, so that bytes arriving one
  // at a time are handed over a batch per gap, not each with a wake-up of
  // both threads. A batch after a quiet line goes at once, and so does the
  // first after the driver has sent the program's bytes (EV_TXEMPTY): the
  // answer to them. handOver: whether this batch is handed over at all.
  // False when the port stopped meanwhile.
  bool Pace(bool handOver);

  TBComPort* comPort_;
  comm::HANDLE StopEvent;
  std::atomic<bool> finished_{false};
  std::optional<std::chrono::steady_clock::time_point> lastHandOver_;
  std::thread thread_;
};

// ---- The component ----

class TBComPort : public TComponent {
 public:
  explicit TBComPort(TComponent* AOwner = nullptr);
  // Destroy: closes an open port first.
  ~TBComPort() override;
  std::string ClassName() const override { return "TBComPort"; }

  TBaudRate BaudRate() const { return baudRate_; }
  void SetBaudRate(TBaudRate Value);
  TByteSize ByteSize() const { return byteSize_; }
  void SetByteSize(TByteSize Value);
  TParity Parity() const { return parity_.load(std::memory_order_relaxed); }
  void SetParity(TParity Value);
  TStopBits StopBits() const { return stopBits_; }
  void SetStopBits(TStopBits Value);
  int InBufSize() const { return inBufSize_; }
  void SetInBufSize(int Value);
  int OutBufSize() const { return outBufSize_; }
  void SetOutBufSize(int Value);
  const std::string& Port() const { return port_; }
  void SetPort(const std::string& Value);
  TSyncMethod SyncMethod() const { return syncMethod_; }
  void SetSyncMethod(TSyncMethod Value);
  TComTimeouts& Timeouts() { return timeouts_; }
  const TComTimeouts& Timeouts() const { return timeouts_; }
  // Value must be a TComTimeouts; any other object raises EConvertError.
  void SetTimeouts(const TPersistent& Value);

  comm::HANDLE Handle() const { return handle_; }
  comm::HWND Window() const { return window_; }
  TComThread* EventThread() const { return eventThread_; }
  TComEvents EventSet() const { return events_; }

  // The least time between two batches the event thread hands over, in ms
  // (TComThread::Pace): kDeliveryGapMs, or less when the line at its rate
  // would fill half the input buffer sooner. A byte after a quiet line goes
  // at once; a stream of them arriving one at a time (a generator echoing at
  // 19200 baud) is handed over a batch per gap, all its bytes and events
  // included, rather than a wake-up of both threads per byte. Read by the
  // event thread.
  int DeliveryGapMs() const { return deliveryGapMs_.load(std::memory_order_relaxed); }
  static constexpr int kDeliveryGapMs = 20;

  bool Open();
  bool Close();
  bool Connected() const { return connected_.load(std::memory_order_acquire); }
  int InputCount();
  TComSignals ModemSignals();
  void SetDTR(bool State);
  void SetRTS(bool State);
  void ClearBuffer(bool Input, bool Output);
  void AbortAllAsync();

  int WriteAsync(const void* Buffer, int Count, PAsync AsyncPtr);
  int WriteStrAsync(const std::string& Str, PAsync AsyncPtr);
  int ReadAsync(void* Buffer, int Count, PAsync AsyncPtr);
  int ReadStrAsync(std::string& Str, int Count, PAsync AsyncPtr);
  int WaitForAsync(PAsync AsyncPtr);
  int WriteStr(const std::string& Str);
  int ReadStr(std::string& Str, int Count);

  void ApplySettings();
  void ApplyBuffers();
  void ApplyDCB();
  void ApplyTimeouts();

  // Dispatchers, one per event.
  void DoRxChar();
  void DoTxEmpty();
  void DoRing();
  void DoCTSChange();
  void DoDSRChange();
  void DoRLSDChange();
  void DoError();
  void DoRx80Full();

  // The hidden window's procedure (smWindowSync).
  void WndProc(comm::TMessage& Message);

  // The handlers are set while the port is closed, as everything it shares
  // with its event thread: in smThreadSync that thread looks at which are
  // assigned, and a batch of events that only they would hear is not handed
  // over to the GUI thread at all.
  TComSignalEvent OnCTSChange;
  TComSignalEvent OnDSRChange;
  TComErrorEvent OnError;
  TNotifyEvent OnRing;
  TComSignalEvent OnRLSDChange;
  TNotifyEvent OnRx80Full;
  TRxCharEvent OnRxChar;
  TNotifyEvent OnTxEmpty;

 private:
  void CreateHandle();
  void DestroyHandle();
  // DeliveryGapMs of the line's rate, frame and input buffer now.
  void UpdateDeliveryGap();

  TBaudRate baudRate_ = br9600;
  TByteSize byteSize_ = bs8;
  std::atomic<bool> connected_{false};
  TComEvents events_{evRxChar, evTxEmpty, evRing, evCTS, evDSR, evRLSD, evError, evRx80Full};
  TComThread* eventThread_ = nullptr;
  comm::HANDLE handle_ = comm::INVALID_HANDLE_VALUE;
  int inBufSize_ = 2048;
  int outBufSize_ = 2048;
  // Read by the error dispatcher, which runs on the event thread in smNone.
  std::atomic<TParity> parity_{paNone};
  std::atomic<int> deliveryGapMs_{kDeliveryGapMs};
  std::string port_ = "COM2";
  TStopBits stopBits_ = sb1;
  TSyncMethod syncMethod_ = smThreadSync;
  TComTimeouts timeouts_;
  comm::HWND window_ = nullptr;
};
