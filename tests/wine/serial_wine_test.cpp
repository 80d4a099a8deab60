// TBComPort on the real kernel32 and user32, under Wine, on COM ports that
// tests/wine/null_modem.c makes of two pseudo-terminals wired as a null-modem
// cable. The port under test is COM<DDSDIAL_PTY_PORT>; the far end,
// COM<DDSDIAL_PTY_FAR>, is driven with plain Win32 calls.
//
// Only what Wine does as Windows does is asserted here. Wine has no
// exclusive open, repeats EV_RXCHAR while unread bytes remain, lets an
// overlapped read of an empty queue pend and lists no COM ports in setupapi;
// the Windows answers for those are tested through the fake layers.
#include "app/generator_protocol.h"
#include "serial/BCPorts.h"
#include "serial/main_thread.h"
#include "serial/win32/main_thread_win32.h"
#include "tests/serial/fake_comm.h"

// After our headers: it turns names they declare into macros.
#include <windows.h>
// winspool's SetPort would rename TBComPort::SetPort.
#undef SetPort

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::steady_clock;

std::string PortName(const char* env) {
  const char* n = std::getenv(env);
  return n ? std::string("COM") + n : std::string();
}

// The Windows form of the harness's control folder (Wine's Z: is the root).
std::string ControlFile(const std::string& name) {
  const char* dir = std::getenv("DDSDIAL_PTY_STATE");
  std::string path = std::string("Z:") + (dir ? dir : "") + "/" + name;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

void AskHarness(const std::string& request) {
  HANDLE f = ::CreateFileA(ControlFile(request).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  ::CloseHandle(f);
}

// Runs this thread's message loop, as the program's window does, until pred
// holds; false after 10 s.
bool PumpUntil(const std::function<bool()>& pred) {
  const auto end = steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (steady_clock::now() > end) return false;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageA(&msg);
    }
  }
  return true;
}

// The far end of the cable.
class FarEnd {
 public:
  explicit FarEnd(const std::string& name) {
    h_ = ::CreateFileA(("\\\\.\\" + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h_ == INVALID_HANDLE_VALUE) return;
    ::DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ::GetCommState(h_, &dcb);
    dcb.BaudRate = 19200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    ::SetCommState(h_, &dcb);
    ::COMMTIMEOUTS t{MAXDWORD, 0, 0, 0, 1000};
    ::SetCommTimeouts(h_, &t);
    ::PurgeComm(h_, PURGE_RXCLEAR | PURGE_TXCLEAR);
  }
  ~FarEnd() {
    if (ok()) ::CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

  void Write(const std::string& bytes) {
    DWORD n = 0;
    ::WriteFile(h_, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  }
  // Reads what is queued now; never asks for more than is there.
  std::string ReadQueued() {
    DWORD errors = 0;
    ::COMSTAT st{};
    if (!::ClearCommError(h_, &errors, &st) || st.cbInQue == 0) return {};
    std::string s(st.cbInQue, '\0');
    DWORD n = 0;
    ::ReadFile(h_, s.data(), st.cbInQue, &n, nullptr);
    s.resize(n);
    return s;
  }
  // Collects bytes until there are at least count of them.
  std::string Receive(size_t count) {
    std::string got;
    PumpUntil([&] {
      got += ReadQueued();
      return got.size() >= count;
    });
    return got;
  }
  DWORD ModemStatus() {
    DWORD s = 0;
    return ::GetCommModemStatus(h_, &s) ? s : 0xFFFFFFFFu;
  }
  void Escape(DWORD f) { ::EscapeCommFunction(h_, f); }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

class WineSerial : public ::testing::Test {
 protected:
  void SetUp() override {
    port = PortName("DDSDIAL_PTY_PORT");
    if (port.empty()) GTEST_SKIP() << "not under tests/wine/null_modem";
    ASSERT_TRUE(comm::win32::InstallMessageLoopWake());
    remote = std::make_unique<FarEnd>(PortName("DDSDIAL_PTY_FAR"));
    ASSERT_TRUE(remote->ok());
  }
  void TearDown() override { comm::win32::RemoveMessageLoopWake(); }

  // The line of the program's generator, as its link sets it.
  void Configure(TBComPort& p, TSyncMethod mode = smThreadSync) {
    app::SetUpLine(p, app::kDdsGenerator);
    p.SetPort(port);
    p.SetSyncMethod(mode);
  }

  std::string port;
  std::unique_ptr<FarEnd> remote;
};

TEST_F(WineSerial, OpenHandsTheDriverTheSettingsItReadsBack) {
  TBComPort p;
  Configure(p);
  ASSERT_TRUE(p.Open());
  EXPECT_TRUE(p.Connected());
  ::DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  ASSERT_TRUE(::GetCommState(p.Handle(), &dcb));
  EXPECT_EQ(dcb.BaudRate, 19200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, NOPARITY);
  EXPECT_EQ(dcb.StopBits, ONESTOPBIT);
  EXPECT_EQ(dcb.fParity, 0u);
  EXPECT_EQ(dcb.fOutxCtsFlow, 0u);
  EXPECT_EQ(dcb.fOutX, 0u);
  EXPECT_EQ(dcb.fInX, 0u);
  EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
  EXPECT_EQ(dcb.XonChar, 17);
  EXPECT_EQ(dcb.XoffChar, 19);
  ::COMMTIMEOUTS t{};
  ASSERT_TRUE(::GetCommTimeouts(p.Handle(), &t));
  EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);

  // Settings written while open reach the driver at once. (A pseudo-terminal
  // keeps no parity or character size; its rate it keeps.)
  p.SetBaudRate(br9600);
  ASSERT_TRUE(::GetCommState(p.Handle(), &dcb));
  EXPECT_EQ(dcb.BaudRate, 9600u);
  EXPECT_TRUE(p.Close());
  EXPECT_FALSE(p.Connected());
}

TEST_F(WineSerial, FrequencyTextArrivesInOneWrite) {
  TBComPort p;
  Configure(p);
  ASSERT_TRUE(p.Open());
  p.ClearBuffer(true, true);
  EXPECT_EQ(p.WriteStr("3000000"), 7);
  EXPECT_EQ(remote->Receive(7), "3000000");
  EXPECT_EQ(p.WriteStr(""), 0);
  p.Close();
}

TEST_F(WineSerial, MissingPortIsReportedAsMissing) {
  TBComPort p;
  Configure(p);
  p.SetPort("COM99");
  try {
    p.Open();
    FAIL() << "COM99 opened";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.Index(), etNoSuchPort);
  }
  EXPECT_FALSE(p.Connected());
}

class WineDelivery : public WineSerial, public ::testing::WithParamInterface<TSyncMethod> {};

TEST_P(WineDelivery, ReceivedBytesReachOnRxCharOnTheOwningThread) {
  TBComPort p;
  Configure(p, GetParam());
  std::mutex m;
  std::string received;
  std::vector<DWORD> threads;
  p.OnRxChar = [&](TObject*, int count) {
    std::string s;
    p.ReadStr(s, count);
    std::lock_guard<std::mutex> lock(m);
    received += s;
    threads.push_back(::GetCurrentThreadId());
  };
  ASSERT_TRUE(p.Open());
  if (GetParam() == smWindowSync) {
    ASSERT_NE(p.Window(), nullptr);
    EXPECT_EQ(::GetWindowThreadProcessId(static_cast<HWND>(p.Window()), nullptr), ::GetCurrentThreadId());
  }
  remote->Write("OK\r\n");
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> lock(m);
    return received.size() >= 4;
  })) << "received so far: "
      << received;
  {
    std::lock_guard<std::mutex> lock(m);
    EXPECT_EQ(received, "OK\r\n");
    for (DWORD t : threads) EXPECT_EQ(t, ::GetCurrentThreadId());
  }
  p.Close();
  EXPECT_EQ(p.Window(), nullptr);
}

TEST_P(WineDelivery, CloseWhileABatchWaitsForThisThread) {
  TBComPort p;
  Configure(p, GetParam());
  std::atomic<int> batches{0};
  p.OnRxChar = [&](TObject*, int count) {
    std::string s;
    p.ReadStr(s, count);
    ++batches;
  };
  ASSERT_TRUE(p.Open());
  remote->Write(std::string(200, 'x'));
  // The event thread has seen the bytes and waits in its hand-over once the
  // wake message is posted to this thread, which serves nothing meanwhile.
  bool waiting = false;
  for (int i = 0; i < 5000 && !waiting; ++i) {
    waiting = (HIWORD(::GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0;
    if (!waiting) ::Sleep(1);
  }
  ASSERT_TRUE(waiting);
  // Close serves the batch and ends the thread. What the batch finds is not
  // asserted: Wine's PURGE_RXABORT in Close empties the input queue, which
  // Windows' does not.
  EXPECT_TRUE(p.Close());
  EXPECT_FALSE(p.Connected());
  EXPECT_EQ(p.EventThread(), nullptr);
  const int atClose = batches.load();
  PumpUntil([start = steady_clock::now()] { return steady_clock::now() - start > std::chrono::milliseconds(50); });
  EXPECT_EQ(batches.load(), atClose) << "a batch was delivered after Close";
}

std::string ModeName(const ::testing::TestParamInfo<TSyncMethod>& mode) {
  return mode.param == smThreadSync ? "ThreadSync" : "WindowSync";
}

INSTANTIATE_TEST_SUITE_P(Modes, WineDelivery, ::testing::Values(smThreadSync, smWindowSync), ModeName);

bool LinesBecome(FarEnd& end, DWORD mask, DWORD want) {
  return PumpUntil([&] { return (end.ModemStatus() & mask) == want; });
}

TEST_F(WineSerial, DtrAndRtsAreSeenOnTheFarSideAndItsLinesHere) {
  const DWORD lines = MS_CTS_ON | MS_DSR_ON | MS_RLSD_ON;
  TBComPort p;
  Configure(p);
  ASSERT_TRUE(p.Open());
  // The cable: our DTR is its DSR and DCD, our RTS its CTS.
  EXPECT_TRUE(LinesBecome(*remote, lines, lines)) << std::hex << remote->ModemStatus();
  p.SetDTR(false);
  EXPECT_TRUE(LinesBecome(*remote, lines, MS_CTS_ON)) << std::hex << remote->ModemStatus();
  p.SetRTS(false);
  EXPECT_TRUE(LinesBecome(*remote, lines, 0)) << std::hex << remote->ModemStatus();
  p.SetDTR(true);
  p.SetRTS(true);
  EXPECT_TRUE(LinesBecome(*remote, lines, lines)) << std::hex << remote->ModemStatus();

  remote->Escape(SETDTR);
  remote->Escape(SETRTS);
  ASSERT_TRUE(PumpUntil([&] { return p.ModemSignals().Contains(csCTS) && p.ModemSignals().Contains(csDSR); }));
  EXPECT_TRUE(p.ModemSignals().Contains(csRLSD));
  EXPECT_FALSE(p.ModemSignals().Contains(csRing));
  remote->Escape(CLRRTS);
  ASSERT_TRUE(PumpUntil([&] { return !p.ModemSignals().Contains(csCTS); }));
  EXPECT_TRUE(p.ModemSignals().Contains(csDSR));

  // Close switches both off before it lets the device go.
  p.Close();
  EXPECT_TRUE(LinesBecome(*remote, lines, 0)) << std::hex << remote->ModemStatus();
}

TEST_F(WineSerial, UnplugEndsTheWaitAndTheNewDeviceOpensAgain) {
  TBComPort p;
  Configure(p);
  std::atomic<int> rx{0};
  p.OnRxChar = [&](TObject*, int) { ++rx; };
  ASSERT_TRUE(p.Open());
  AskHarness("unplug");
  ASSERT_TRUE(PumpUntil([] { return ::GetFileAttributesA(ControlFile("unplug").c_str()) == INVALID_FILE_ATTRIBUTES; }));
  // The modem lines of a removed device cannot be read any more.
  EXPECT_TRUE(PumpUntil([&] {
    try {
      p.ModemSignals();
      return false;
    } catch (const EComPort& e) {
      return e.Index() == etGetCommModemStatus;
    }
  }));
  EXPECT_TRUE(p.Close());
  EXPECT_EQ(rx.load(), 0) << "events from a device that is gone";

  AskHarness("plug");
  ASSERT_TRUE(PumpUntil([] { return ::GetFileAttributesA(ControlFile("plug").c_str()) == INVALID_FILE_ATTRIBUTES; }));
  ASSERT_TRUE(p.Open());
  EXPECT_EQ(p.WriteStr("12"), 2);
  EXPECT_EQ(remote->Receive(2), "12");
  p.Close();
}

// What Windows reports when a USB adapter goes, through the recording layer:
// the pending wait ends with a failure, and every wait after it refuses to
// start. Nothing is delivered, the thread sleeps instead of spinning, and
// Close still completes.
TEST(WindowsUnplug, FailedWaitThenRefusedWaitsDeliverNothing) {
  fake::FakeComm api;
  fake::ScopedCommApi scoped(&api);
  TBComPort p;
  std::atomic<int> events{0};
  p.OnRxChar = [&](TObject*, int) { ++events; };
  p.OnCTSChange = [&](TObject*, bool) { ++events; };
  ASSERT_TRUE(p.Open());
  auto requests = [&](int n) {
    for (int i = 0; i < 5000 && api.WaitRequests() < n; ++i) ::Sleep(1);
    return api.WaitRequests() >= n;
  };
  ASSERT_TRUE(requests(1));
  api.SetWaitFailsAtOnce(true);
  api.FailWait();
  ASSERT_TRUE(requests(2));
  ::Sleep(50);
  EXPECT_EQ(api.WaitRequests(), 2);
  api.SetWriteFails(true);
  try {
    p.WriteStr("3000000");
    FAIL() << "a write to a removed device succeeded";
  } catch (const EComPort& e) {
    EXPECT_EQ(e.Index(), etWriteFailed);
  }
  EXPECT_TRUE(p.Close());
  EXPECT_EQ(events.load(), 0);
}

}  // namespace
