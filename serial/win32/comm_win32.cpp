// The comm layer on Windows: kernel32 itself. Every call goes through
// unchanged; our own copies of the Win32 records are checked below to be the
// very same bytes, so a pointer to one is a pointer to the other.
//
// Our headers come first: <windows.h> turns many of the names they declare
// (ERROR_IO_PENDING, EV_RXCHAR, INVALID_HANDLE_VALUE ...) into macros, so
// after it this file speaks only in the Windows names.
#include "serial/comm_api.h"
#include "serial/comm_types.h"

#include <array>

// A row for each family of names: clang-format would run them together,
// and differently at each run.
// clang-format off
#define DDSDIAL_COMM_CONSTANTS(X)                                                                      \
  X(GENERIC_READ) X(GENERIC_WRITE) X(OPEN_EXISTING) X(FILE_FLAG_OVERLAPPED)                            \
  X(SETRTS) X(CLRRTS) X(SETDTR) X(CLRDTR)                                                              \
  X(PURGE_TXABORT) X(PURGE_RXABORT) X(PURGE_TXCLEAR) X(PURGE_RXCLEAR)                                  \
  X(MS_CTS_ON) X(MS_DSR_ON) X(MS_RING_ON) X(MS_RLSD_ON)                                                \
  X(EV_RXCHAR) X(EV_RXFLAG) X(EV_TXEMPTY) X(EV_CTS) X(EV_DSR) X(EV_RLSD)                               \
  X(EV_BREAK) X(EV_ERR) X(EV_RING) X(EV_RX80FULL)                                                      \
  X(CE_RXOVER) X(CE_OVERRUN) X(CE_RXPARITY) X(CE_FRAME) X(CE_BREAK) X(CE_TXFULL) X(CE_IOE) X(CE_MODE)  \
  X(INFINITE) X(WAIT_OBJECT_0) X(WAIT_TIMEOUT) X(WAIT_FAILED) X(MAXDWORD)                              \
  X(DTR_CONTROL_ENABLE) X(RTS_CONTROL_ENABLE)                                                          \
  X(ERROR_SUCCESS) X(ERROR_FILE_NOT_FOUND) X(ERROR_ACCESS_DENIED) X(ERROR_INVALID_HANDLE)              \
  X(ERROR_GEN_FAILURE) X(ERROR_INVALID_PARAMETER) X(ERROR_INSUFFICIENT_BUFFER) X(ERROR_NO_MORE_ITEMS)  \
  X(ERROR_OPERATION_ABORTED) X(ERROR_IO_INCOMPLETE) X(ERROR_IO_PENDING) X(ERROR_DEVICE_NOT_CONNECTED)  \
  X(ERROR_SEM_TIMEOUT)                                                                                 \
  X(WM_USER)
// clang-format on

namespace {
#define DDSDIAL_OURS(name) comm::name,
constexpr std::array kOurConstants{DDSDIAL_COMM_CONSTANTS(DDSDIAL_OURS)};
#undef DDSDIAL_OURS
}  // namespace

#include <windows.h>

#include <bit>
#include <cstddef>
#include <type_traits>

namespace {

#define DDSDIAL_SDK(name) static_cast<comm::DWORD>(name),
constexpr std::array kSdkConstants{DDSDIAL_COMM_CONSTANTS(DDSDIAL_SDK)};
#undef DDSDIAL_SDK

template <class Ours, class Theirs>
Theirs* As(Ours* p) {
  static_assert(sizeof(Ours) == sizeof(Theirs));
  return reinterpret_cast<Theirs*>(p);
}

// The records must match Windows field for field.
static_assert(sizeof(comm::DCB) == sizeof(::DCB));
static_assert(offsetof(comm::DCB, BaudRate) == offsetof(::DCB, BaudRate));
static_assert(offsetof(comm::DCB, wReserved) == offsetof(::DCB, wReserved));
static_assert(offsetof(comm::DCB, XonLim) == offsetof(::DCB, XonLim));
static_assert(offsetof(comm::DCB, XoffLim) == offsetof(::DCB, XoffLim));
static_assert(offsetof(comm::DCB, ByteSize) == offsetof(::DCB, ByteSize));
static_assert(offsetof(comm::DCB, Parity) == offsetof(::DCB, Parity));
static_assert(offsetof(comm::DCB, StopBits) == offsetof(::DCB, StopBits));
static_assert(offsetof(comm::DCB, XonChar) == offsetof(::DCB, XonChar));
static_assert(offsetof(comm::DCB, XoffChar) == offsetof(::DCB, XoffChar));
static_assert(offsetof(comm::DCB, ErrorChar) == offsetof(::DCB, ErrorChar));
static_assert(offsetof(comm::DCB, EofChar) == offsetof(::DCB, EofChar));
static_assert(offsetof(comm::DCB, EvtChar) == offsetof(::DCB, EvtChar));
static_assert(offsetof(comm::DCB, wReserved1) == offsetof(::DCB, wReserved1));

// Our DCB keeps the bit-fields as one word; each of our bit positions must be
// where the compiler puts the Windows bit-field of that name.
constexpr comm::DWORD FlagsWordOf(::DCB d) { return std::bit_cast<comm::DCB>(d).Flags; }
constexpr ::DCB DcbWith(void (*set)(::DCB&)) {
  ::DCB d{};
  set(d);
  return d;
}
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fBinary = 1; })) == comm::dcb::fBinary);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fParity = 1; })) == comm::dcb::fParity);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fOutxCtsFlow = 1; })) == comm::dcb::fOutxCtsFlow);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fOutxDsrFlow = 1; })) == comm::dcb::fOutxDsrFlow);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fDtrControl = 3; })) == 3u << comm::dcb::fDtrControlShift);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fDsrSensitivity = 1; })) == comm::dcb::fDsrSensitivity);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fTXContinueOnXoff = 1; })) == comm::dcb::fTXContinueOnXoff);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fOutX = 1; })) == comm::dcb::fOutX);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fInX = 1; })) == comm::dcb::fInX);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fErrorChar = 1; })) == comm::dcb::fErrorChar);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fNull = 1; })) == comm::dcb::fNull);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fRtsControl = 3; })) == 3u << comm::dcb::fRtsControlShift);
static_assert(FlagsWordOf(DcbWith([](::DCB& d) { d.fAbortOnError = 1; })) == comm::dcb::fAbortOnError);

static_assert(sizeof(comm::COMMTIMEOUTS) == sizeof(::COMMTIMEOUTS));
static_assert(offsetof(comm::COMMTIMEOUTS, ReadIntervalTimeout) == offsetof(::COMMTIMEOUTS, ReadIntervalTimeout));
static_assert(offsetof(comm::COMMTIMEOUTS, ReadTotalTimeoutMultiplier) ==
              offsetof(::COMMTIMEOUTS, ReadTotalTimeoutMultiplier));
static_assert(offsetof(comm::COMMTIMEOUTS, ReadTotalTimeoutConstant) ==
              offsetof(::COMMTIMEOUTS, ReadTotalTimeoutConstant));
static_assert(offsetof(comm::COMMTIMEOUTS, WriteTotalTimeoutMultiplier) ==
              offsetof(::COMMTIMEOUTS, WriteTotalTimeoutMultiplier));
static_assert(offsetof(comm::COMMTIMEOUTS, WriteTotalTimeoutConstant) ==
              offsetof(::COMMTIMEOUTS, WriteTotalTimeoutConstant));

static_assert(sizeof(comm::COMSTAT) == sizeof(::COMSTAT));
static_assert(offsetof(comm::COMSTAT, cbInQue) == offsetof(::COMSTAT, cbInQue));
static_assert(offsetof(comm::COMSTAT, cbOutQue) == offsetof(::COMSTAT, cbOutQue));

static_assert(sizeof(comm::OVERLAPPED) == sizeof(::OVERLAPPED));
static_assert(offsetof(comm::OVERLAPPED, Internal) == offsetof(::OVERLAPPED, Internal));
static_assert(offsetof(comm::OVERLAPPED, InternalHigh) == offsetof(::OVERLAPPED, InternalHigh));
static_assert(offsetof(comm::OVERLAPPED, Offset) == offsetof(::OVERLAPPED, Offset));
static_assert(offsetof(comm::OVERLAPPED, OffsetHigh) == offsetof(::OVERLAPPED, OffsetHigh));
static_assert(offsetof(comm::OVERLAPPED, hEvent) == offsetof(::OVERLAPPED, hEvent));

static_assert(sizeof(comm::DWORD) == sizeof(::DWORD) && std::is_unsigned_v<::DWORD>);
static_assert(std::is_same_v<comm::BOOL, ::BOOL> && std::is_same_v<comm::HANDLE, ::HANDLE>);

// Every constant the component hands to these calls, against the SDK's:
// the list is expanded once here, before <windows.h>, into our values, and
// once below into the SDK's.
static_assert(kOurConstants.size() == kSdkConstants.size());
constexpr int FirstDifferentConstant() {
  for (size_t i = 0; i < kOurConstants.size(); ++i) {
    if (kOurConstants[i] != kSdkConstants[i]) return static_cast<int>(i);
  }
  return -1;
}
static_assert(FirstDifferentConstant() == -1, "a constant of base/win_types.h differs from the SDK's");

class Kernel32 final : public comm::ICommApi {
 public:
  comm::HANDLE CreateFileA(const char* lpFileName, comm::DWORD dwDesiredAccess, comm::DWORD dwShareMode,
                           comm::DWORD dwCreationDisposition, comm::DWORD dwFlagsAndAttributes) override {
    return ::CreateFileA(lpFileName, dwDesiredAccess, dwShareMode, nullptr, dwCreationDisposition, dwFlagsAndAttributes,
                         nullptr);
  }
  comm::BOOL CloseHandle(comm::HANDLE hObject) override { return ::CloseHandle(hObject); }
  comm::DWORD GetLastError() override { return ::GetLastError(); }

  comm::BOOL SetupComm(comm::HANDLE hFile, comm::DWORD dwInQueue, comm::DWORD dwOutQueue) override {
    return ::SetupComm(hFile, dwInQueue, dwOutQueue);
  }
  comm::BOOL SetCommState(comm::HANDLE hFile, const comm::DCB* lpDCB) override {
    // SetCommState takes a non-const DCB but does not write to it.
    return ::SetCommState(hFile, const_cast<::DCB*>(As<const comm::DCB, const ::DCB>(lpDCB)));
  }
  comm::BOOL SetCommTimeouts(comm::HANDLE hFile, const comm::COMMTIMEOUTS* lpCommTimeouts) override {
    return ::SetCommTimeouts(
        hFile, const_cast<::COMMTIMEOUTS*>(As<const comm::COMMTIMEOUTS, const ::COMMTIMEOUTS>(lpCommTimeouts)));
  }
  comm::BOOL SetCommMask(comm::HANDLE hFile, comm::DWORD dwEvtMask) override { return ::SetCommMask(hFile, dwEvtMask); }
  comm::BOOL WaitCommEvent(comm::HANDLE hFile, comm::DWORD* lpEvtMask, comm::OVERLAPPED* lpOverlapped) override {
    return ::WaitCommEvent(hFile, As<comm::DWORD, ::DWORD>(lpEvtMask),
                           As<comm::OVERLAPPED, ::OVERLAPPED>(lpOverlapped));
  }
  comm::BOOL EscapeCommFunction(comm::HANDLE hFile, comm::DWORD dwFunc) override {
    return ::EscapeCommFunction(hFile, dwFunc);
  }
  comm::BOOL PurgeComm(comm::HANDLE hFile, comm::DWORD dwFlags) override { return ::PurgeComm(hFile, dwFlags); }
  comm::BOOL ClearCommError(comm::HANDLE hFile, comm::DWORD* lpErrors, comm::COMSTAT* lpStat) override {
    return ::ClearCommError(hFile, As<comm::DWORD, ::DWORD>(lpErrors), As<comm::COMSTAT, ::COMSTAT>(lpStat));
  }
  comm::BOOL GetCommModemStatus(comm::HANDLE hFile, comm::DWORD* lpModemStat) override {
    return ::GetCommModemStatus(hFile, As<comm::DWORD, ::DWORD>(lpModemStat));
  }

  comm::BOOL WriteFile(comm::HANDLE hFile, const void* lpBuffer, comm::DWORD nNumberOfBytesToWrite,
                       comm::DWORD* lpNumberOfBytesWritten, comm::OVERLAPPED* lpOverlapped) override {
    return ::WriteFile(hFile, lpBuffer, nNumberOfBytesToWrite, As<comm::DWORD, ::DWORD>(lpNumberOfBytesWritten),
                       As<comm::OVERLAPPED, ::OVERLAPPED>(lpOverlapped));
  }
  comm::BOOL ReadFile(comm::HANDLE hFile, void* lpBuffer, comm::DWORD nNumberOfBytesToRead,
                      comm::DWORD* lpNumberOfBytesRead, comm::OVERLAPPED* lpOverlapped) override {
    return ::ReadFile(hFile, lpBuffer, nNumberOfBytesToRead, As<comm::DWORD, ::DWORD>(lpNumberOfBytesRead),
                      As<comm::OVERLAPPED, ::OVERLAPPED>(lpOverlapped));
  }
  comm::BOOL GetOverlappedResult(comm::HANDLE hFile, comm::OVERLAPPED* lpOverlapped,
                                 comm::DWORD* lpNumberOfBytesTransferred, comm::BOOL bWait) override {
    return ::GetOverlappedResult(hFile, As<comm::OVERLAPPED, ::OVERLAPPED>(lpOverlapped),
                                 As<comm::DWORD, ::DWORD>(lpNumberOfBytesTransferred), bWait);
  }

  comm::HANDLE CreateEventA(comm::BOOL bManualReset, comm::BOOL bInitialState) override {
    return ::CreateEventA(nullptr, bManualReset, bInitialState, nullptr);
  }
  comm::BOOL SetEvent(comm::HANDLE hEvent) override { return ::SetEvent(hEvent); }
  comm::DWORD WaitForSingleObject(comm::HANDLE hHandle, comm::DWORD dwMilliseconds) override {
    return ::WaitForSingleObject(hHandle, dwMilliseconds);
  }
  comm::DWORD WaitForMultipleObjects(comm::DWORD nCount, const comm::HANDLE* lpHandles, comm::BOOL bWaitAll,
                                     comm::DWORD dwMilliseconds) override {
    return ::WaitForMultipleObjects(nCount, lpHandles, bWaitAll, dwMilliseconds);
  }
  void Sleep(comm::DWORD dwMilliseconds) override { ::Sleep(dwMilliseconds); }
};

}  // namespace

namespace comm {

ICommApi& PlatformCommApi() {
  static Kernel32 api;
  return api;
}

}  // namespace comm
