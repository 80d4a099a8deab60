// The comm layer on Linux: the Win32 serial calls the component makes, built
// on termios, poll and the program's COM-name namespace.
//
// Devices are opened only when the namespace judges them ports (a serial line
// or pseudo-terminal, no terminal in use: ports::PortNamespace::Resolve),
// exclusively (TIOCEXCL and flock), non-blocking. Overlapped transfers and
// comm-event waits are requests of serial/linux/wait_objects.h, driven by the
// thread that waits for their event, so nothing runs while the line is quiet;
// a change of the modem lines comes from serial/linux/line_monitor.h.
#pragma once

#include "serial/comm_api.h"
#include "serial/linux/port_namespace.h"

namespace comm {

class LinuxCommApi final : public ICommApi {
 public:
  // Resolves port names through ports::DefaultNamespace() at each open.
  LinuxCommApi();
  // Resolves them through ns, which must outlive the object.
  explicit LinuxCommApi(const ports::PortNamespace& ns);

  HANDLE CreateFileA(const char* lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, DWORD dwCreationDisposition,
                     DWORD dwFlagsAndAttributes) override;
  BOOL CloseHandle(HANDLE hObject) override;
  DWORD GetLastError() override;

  BOOL SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) override;
  BOOL SetCommState(HANDLE hFile, const DCB* lpDCB) override;
  BOOL SetCommTimeouts(HANDLE hFile, const COMMTIMEOUTS* lpCommTimeouts) override;
  BOOL SetCommMask(HANDLE hFile, DWORD dwEvtMask) override;
  BOOL WaitCommEvent(HANDLE hFile, DWORD* lpEvtMask, OVERLAPPED* lpOverlapped) override;
  BOOL EscapeCommFunction(HANDLE hFile, DWORD dwFunc) override;
  BOOL PurgeComm(HANDLE hFile, DWORD dwFlags) override;
  BOOL ClearCommError(HANDLE hFile, DWORD* lpErrors, COMSTAT* lpStat) override;
  BOOL GetCommModemStatus(HANDLE hFile, DWORD* lpModemStat) override;

  BOOL WriteFile(HANDLE hFile, const void* lpBuffer, DWORD nNumberOfBytesToWrite, DWORD* lpNumberOfBytesWritten,
                 OVERLAPPED* lpOverlapped) override;
  BOOL ReadFile(HANDLE hFile, void* lpBuffer, DWORD nNumberOfBytesToRead, DWORD* lpNumberOfBytesRead,
                OVERLAPPED* lpOverlapped) override;
  BOOL GetOverlappedResult(HANDLE hFile, OVERLAPPED* lpOverlapped, DWORD* lpNumberOfBytesTransferred,
                           BOOL bWait) override;

  HANDLE CreateEventA(BOOL bManualReset, BOOL bInitialState) override;
  BOOL SetEvent(HANDLE hEvent) override;
  DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) override;
  DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) override;
  void Sleep(DWORD dwMilliseconds) override;

  // How many requests the layer keeps for the device now. A request is kept
  // from its start until it ends, so that hang-up, close and abort can end
  // it; tests watch that nothing stays after that.
  std::size_t KeptRequests(HANDLE hFile) const;

 private:
  const ports::PortNamespace& Namespace() const;
  const ports::PortNamespace* ns_;
};

}  // namespace comm
