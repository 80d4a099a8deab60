// A comm layer that passes every call on to another one, so a test layer
// overrides only the calls it watches or changes.
#pragma once

#include "serial/comm_api.h"

namespace fake {

class ForwardingComm : public comm::ICommApi {
 public:
  using HANDLE = comm::HANDLE;
  using DWORD = comm::DWORD;
  using BOOL = comm::BOOL;

  HANDLE CreateFileA(const char* n, DWORD a, DWORD s, DWORD c, DWORD f) override {
    return Inner().CreateFileA(n, a, s, c, f);
  }
  BOOL CloseHandle(HANDLE h) override { return Inner().CloseHandle(h); }
  DWORD GetLastError() override { return Inner().GetLastError(); }
  BOOL SetupComm(HANDLE h, DWORD i, DWORD o) override { return Inner().SetupComm(h, i, o); }
  BOOL SetCommState(HANDLE h, const comm::DCB* d) override { return Inner().SetCommState(h, d); }
  BOOL SetCommTimeouts(HANDLE h, const comm::COMMTIMEOUTS* t) override { return Inner().SetCommTimeouts(h, t); }
  BOOL SetCommMask(HANDLE h, DWORD m) override { return Inner().SetCommMask(h, m); }
  BOOL WaitCommEvent(HANDLE h, DWORD* m, comm::OVERLAPPED* o) override { return Inner().WaitCommEvent(h, m, o); }
  BOOL EscapeCommFunction(HANDLE h, DWORD f) override { return Inner().EscapeCommFunction(h, f); }
  BOOL PurgeComm(HANDLE h, DWORD f) override { return Inner().PurgeComm(h, f); }
  BOOL ClearCommError(HANDLE h, DWORD* e, comm::COMSTAT* s) override { return Inner().ClearCommError(h, e, s); }
  BOOL GetCommModemStatus(HANDLE h, DWORD* s) override { return Inner().GetCommModemStatus(h, s); }
  BOOL WriteFile(HANDLE h, const void* b, DWORD n, DWORD* w, comm::OVERLAPPED* o) override {
    return Inner().WriteFile(h, b, n, w, o);
  }
  BOOL ReadFile(HANDLE h, void* b, DWORD n, DWORD* r, comm::OVERLAPPED* o) override {
    return Inner().ReadFile(h, b, n, r, o);
  }
  BOOL GetOverlappedResult(HANDLE h, comm::OVERLAPPED* o, DWORD* n, BOOL w) override {
    return Inner().GetOverlappedResult(h, o, n, w);
  }
  HANDLE CreateEventA(BOOL m, BOOL i) override { return Inner().CreateEventA(m, i); }
  BOOL SetEvent(HANDLE h) override { return Inner().SetEvent(h); }
  DWORD WaitForSingleObject(HANDLE h, DWORD ms) override { return Inner().WaitForSingleObject(h, ms); }
  DWORD WaitForMultipleObjects(DWORD n, const HANDLE* h, BOOL all, DWORD ms) override {
    return Inner().WaitForMultipleObjects(n, h, all, ms);
  }
  void Sleep(DWORD ms) override { Inner().Sleep(ms); }

 protected:
  virtual comm::ICommApi& Inner() = 0;
};

}  // namespace fake
