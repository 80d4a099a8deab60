// The serial and synchronisation calls the component makes, one virtual call
// per Win32 function, with the Win32 argument lists.
//
// On Windows the implementation is kernel32 itself (serial/win32). On Linux it
// is our own layer on termios and poll (serial/linux). Unit tests install a
// recording fake. The component reaches the layer only through CommApi(), so
// what the component passes is exactly what a test can observe.
#pragma once

#include "serial/comm_types.h"

namespace comm {

class ICommApi {
 public:
  virtual ~ICommApi() = default;

  // Files and devices. lpSecurityAttributes and hTemplateFile are always null
  // in this program and therefore not part of the shape.
  virtual HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                             DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes) = 0;
  virtual BOOL CloseHandle(HANDLE hObject) = 0;
  virtual DWORD GetLastError() = 0;

  // Serial configuration and status.
  virtual BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) = 0;
  virtual BOOL SetCommState(HANDLE hFile, const DCB* lpDCB) = 0;
  virtual BOOL SetCommTimeouts(HANDLE hFile, const COMMTIMEOUTS* lpCommTimeouts) = 0;
  virtual BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask) = 0;
  virtual BOOL WaitCommEvent(HANDLE hFile, DWORD* lpEvtMask, OVERLAPPED* lpOverlapped) = 0;
  virtual BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc) = 0;
  virtual BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) = 0;
  virtual BOOL ClearCommError(HANDLE hFile, DWORD* lpErrors, COMSTAT* lpStat) = 0;
  virtual BOOL GetCommModemStatus(HANDLE hFile, DWORD* lpModemStat) = 0;

  // Overlapped transfers.
  virtual BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
                         OVERLAPPED* lpOverlapped) = 0;
  virtual BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
                        OVERLAPPED* lpOverlapped) = 0;
  virtual BOOL GetOverlappedResult(HANDLE hFile, OVERLAPPED* lpOverlapped, DWORD* lpNumberOfBytesTransferred,
                                   BOOL bWait) = 0;

  // Events and waits. lpEventAttributes and lpName are always null here.
  virtual HANDLE CreateEventA(BOOL bManualReset, BOOL bInitialState) = 0;
  virtual BOOL SetEvent(HANDLE hEvent) = 0;
  virtual DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) = 0;
  virtual DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) = 0;
  virtual void Sleep(DWORD dwMilliseconds) = 0;
};

// The layer in use: the platform's own unless a test has installed another.
ICommApi& CommApi();
// Installs api (null: back to the platform's) and returns the one it replaces.
ICommApi* SetCommApi(ICommApi* api);

// The platform's implementation (kernel32 on Windows, termios on Linux).
ICommApi& PlatformCommApi();

}  // namespace comm
