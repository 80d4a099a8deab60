// TBComPort against the recording comm layer: what reaches the driver, the
// setter rules, the errors, and how events are delivered in each mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "serial/BCPorts.h"
#include "serial/main_thread.h"
#include "tests/serial/cp1251.h"
#include "tests/serial/fake_comm.h"

using namespace comm;
using testing_support::Utf8FromCp1251;

namespace {

// What handlers saw, in order, from whichever thread ran them.
struct HandlerLog {
  std::mutex m;
  std::vector<std::string> entries;
  std::vector<std::thread::id> threads;
  void Add(std::string e) {
    std::lock_guard<std::mutex> lock(m);
    entries.push_back(std::move(e));
    threads.push_back(std::this_thread::get_id());
  }
  std::vector<std::string> Entries() {
    std::lock_guard<std::mutex> lock(m);
    return entries;
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(m);
    return entries.size();
  }
};

void HookAll(TBComPort& p, HandlerLog& log) {
  p.OnRxChar = [&log](TObject*, int n) { log.Add("RxChar " + std::to_string(n)); };
  p.OnTxEmpty = [&log](TObject*) { log.Add("TxEmpty"); };
  p.OnRing = [&log](TObject*) { log.Add("Ring"); };
  p.OnCTSChange = [&log](TObject*, bool s) { log.Add(std::string("CTS ") + (s ? "on" : "off")); };
  p.OnDSRChange = [&log](TObject*, bool s) { log.Add(std::string("DSR ") + (s ? "on" : "off")); };
  p.OnRLSDChange = [&log](TObject*, bool s) { log.Add(std::string("RLSD ") + (s ? "on" : "off")); };
  p.OnError = [&log](TObject*, TComErrors e) { log.Add("Error " + std::to_string(e.Bits())); };
  p.OnRx80Full = [&log](TObject*) { log.Add("Rx80Full"); };
}

class PortTest : public ::testing::Test {
 protected:
  fake::FakeComm api;
  fake::ScopedCommApi scoped{&api};

  // Waits, serving the GUI thread, until the event thread has asked for its
  // n-th wait: every batch before it has been delivered by then.
  bool WaitForRequest(int n);
};

// Serves the GUI thread until pred holds; false after 5 s.
bool Eventually(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (WaitServing(pred, std::chrono::milliseconds(2))) return true;
  }
  return false;
}

int ErrorIndexOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EComPort& e) {
    return e.Index();
  }
  return -100;
}

bool PortTest::WaitForRequest(int n) {
  return Eventually([&] { return api.WaitRequests() >= n; });
}

// ---- Tables ----

TEST(BCPortsTables, ErrorTextsAreTheWindows1251Bytes) {
  const char* utf8[kComErrorMessageCount] = {
      "Попытка открыть несуществующий COM-порт",
      "Порт занят другой программой",
      "Ошибка записи в порт",
      "Ошибка чтения из порта",
      "Недопустимый параметр Async",
      "Ошибка функции PurgeComm",
      "Не удалось получить статус асинхронной операции",
      "Ошибка функции SetCommState",
      "Ошибка функции SetCommTimeouts",
      "Ошибка функции SetupComm",
      "Ошибка функции ClearCommError",
      "Ошибка функции GetCommModemStatus",
      "Ошибка функции EscapeCommFunction",
      "Нельзя менять свойство, пока порт открыт",
      "Ошибка обращения к системному реестру",
  };
  for (int i = 0; i < kComErrorMessageCount; ++i) {
    const std::string bytes = ComErrorMessages[i];
    EXPECT_EQ(Utf8FromCp1251(bytes), utf8[i]) << i;
    // Single-byte text: one byte per letter, nothing UTF-8 about it.
    EXPECT_EQ(std::string(EComPort(i).what()), bytes);
  }
  EXPECT_EQ(std::string(ComErrorMessages[1]).substr(0, 4), "\xCF\xEE\xF0\xF2");
}

TEST(BCPortsTables, OrdinalsAndRates) {
  EXPECT_EQ(br110, 0);
  EXPECT_EQ(br19200, 8);
  EXPECT_EQ(br921600, 16);
  EXPECT_EQ(sizeof(TBaudRate), 1u);
  const DWORD rates[] = {110,   300,   600,   1200,   2400,   4800,   9600,   14400, 19200,
                         38400, 56000, 57600, 115200, 128000, 256000, 460800, 921600};
  for (int i = 0; i < 17; ++i) EXPECT_EQ(BaudRateValues[i], rates[i]);
  EXPECT_EQ(bs8, 3);
  EXPECT_EQ(paSpace, 4);
  EXPECT_EQ(sb2, 2);
  EXPECT_EQ(smNone, 2);
  EXPECT_EQ(ceTxFull, 7);
  EXPECT_EQ(evRx80Full, 7);
  EXPECT_EQ(csRLSD, 3);
}

TEST(BCPortsTables, EventMasks) {
  const TComEvents all{evRxChar, evTxEmpty, evRing, evCTS, evDSR, evRLSD, evError, evRx80Full};
  EXPECT_EQ(EventsToMask(all), 0x05BDu);
  EXPECT_EQ(MaskToEvents(0x05BD), all);
  // EV_RXFLAG and EV_BREAK are not ours.
  EXPECT_EQ(MaskToEvents(EV_RXFLAG | EV_BREAK | EV_RLSD), (TComEvents{evRLSD}));
  EXPECT_EQ(EventsToMask({evError}), 0x80u);
}

TEST(BCPortsTables, LineErrors) {
  struct Case {
    DWORD flags;
    TParity parity;
    TComErrors expected;
  } cases[] = {
      {CE_FRAME, paNone, {ceFrame}},
      {CE_RXPARITY, paNone, {}},
      {CE_RXPARITY, paEven, {ceRxParity}},
      {CE_OVERRUN | CE_RXOVER, paNone, {ceOverrun, ceRxOver}},
      {CE_TXFULL | CE_BREAK | CE_IOE | CE_MODE, paNone, {ceTxFull, ceBreak, ceIO, ceMode}},
      {0x20, paNone, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorsFromFlags(c.flags, c.parity), c.expected) << c.flags;
}

// ---- Properties ----

TEST_F(PortTest, Defaults) {
  TBComPort p;
  EXPECT_EQ(p.BaudRate(), br9600);
  EXPECT_EQ(p.ByteSize(), bs8);
  EXPECT_EQ(p.Parity(), paNone);
  EXPECT_EQ(p.StopBits(), sb1);
  EXPECT_EQ(p.Port(), "COM2");
  EXPECT_EQ(p.InBufSize(), 2048);
  EXPECT_EQ(p.OutBufSize(), 2048);
  EXPECT_EQ(p.SyncMethod(), smThreadSync);
  EXPECT_FALSE(p.Connected());
  EXPECT_EQ(p.Handle(), INVALID_HANDLE_VALUE);
  const TComTimeouts& t = p.Timeouts();
  EXPECT_EQ(t.ComPort(), &p);
  EXPECT_EQ(std::vector<int>({t.ReadInterval(), t.ReadTotalMultiplier(), t.ReadTotalConstant(),
                              t.WriteTotalMultiplier(), t.WriteTotalConstant()}),
            std::vector<int>({-1, 0, 0, 100, 1000}));
  EXPECT_TRUE(api.Calls().empty());
}

TEST_F(PortTest, OpenHandsTheDriverTheSettings) {
  TBComPort p;
  p.SetPort("COM5");
  p.SetBaudRate(br19200);
  p.SetInBufSize(1024);
  p.SetOutBufSize(1024);
  EXPECT_TRUE(api.Calls().empty()) << "a closed port only stores";
  ASSERT_TRUE(p.Open());
  const auto calls = api.Calls();
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], "CreateFileA(\\\\.\\COM5,0xC0000000,0x0,0x3,0x40000000)");
  EXPECT_EQ(calls[1], "SetupComm(0x400,0x400)");
  EXPECT_EQ(calls[2], "SetCommState(0x4B00)");
  EXPECT_EQ(calls[3], "SetCommTimeouts");

  const DCB d = api.Dcbs().at(0);
  DCB expected;
  std::memset(&expected, 0, sizeof expected);
  expected.DCBlength = 28;
  expected.BaudRate = 19200;
  expected.Flags = 0x1011;
  expected.ByteSize = 8;
  expected.XonChar = 17;
  expected.XoffChar = 19;
  EXPECT_EQ(std::memcmp(&d, &expected, sizeof d), 0) << "flags " << std::hex << d.Flags;

  const COMMTIMEOUTS t = api.Timeouts().at(0);
  EXPECT_EQ(t.ReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);

  // The event thread sets the mask of all eight events before it first waits.
  ASSERT_TRUE(WaitForRequest(1));
  const auto order = api.CallsNamed({"SetCommMask", "WaitCommEvent"});
  ASSERT_GE(order.size(), 2u);
  EXPECT_EQ(order[0], "SetCommMask(0x5BD)");
  EXPECT_EQ(order[1], "WaitCommEvent");
}

TEST_F(PortTest, DcbFollowsEachSetting) {
  struct Case {
    std::function<void(TBComPort&)> set;
    DWORD flags;
    BYTE byteSize, parity, stopBits;
    DWORD baud;
  } cases[] = {
      {[](TBComPort& p) { p.SetParity(paEven); }, 0x1013, 8, 2, 0, 9600},
      {[](TBComPort& p) { p.SetParity(paSpace); }, 0x1013, 8, 4, 0, 9600},
      {[](TBComPort& p) { p.SetByteSize(bs5); }, 0x1011, 5, 0, 0, 9600},
      {[](TBComPort& p) { p.SetStopBits(sb2); }, 0x1011, 8, 0, 2, 9600},
      {[](TBComPort& p) { p.SetBaudRate(br921600); }, 0x1011, 8, 0, 0, 921600},
  };
  for (const auto& c : cases) {
    TBComPort p;
    ASSERT_TRUE(p.Open());
    api.ClearCalls();
    c.set(p);  // while open: straight to the driver, all other fields as they are
    auto dcbs = api.Dcbs();
    ASSERT_EQ(dcbs.size(), 1u);
    EXPECT_EQ(dcbs[0].Flags, c.flags);
    EXPECT_EQ(dcbs[0].ByteSize, c.byteSize);
    EXPECT_EQ(dcbs[0].Parity, c.parity);
    EXPECT_EQ(dcbs[0].StopBits, c.stopBits);
    EXPECT_EQ(dcbs[0].BaudRate, c.baud);
    api.ClearCalls();
    c.set(p);  // the same value again calls nothing
    EXPECT_TRUE(api.Dcbs().empty());
  }
}

TEST_F(PortTest, BufferSizesDropTheOddByte) {
  TBComPort p;
  ASSERT_TRUE(p.Open());
  api.ClearCalls();
  p.SetInBufSize(1025);
  EXPECT_EQ(p.InBufSize(), 1024);
  p.SetInBufSize(1025);  // differs from the stored 1024: stored and applied again
  EXPECT_EQ(p.InBufSize(), 1024);
  p.SetInBufSize(1024);
  p.SetOutBufSize(-3);
  EXPECT_EQ(p.OutBufSize(), -3);
  EXPECT_EQ(api.CallsNamed({"SetupComm"}), std::vector<std::string>({"SetupComm(0x400,0x800)", "SetupComm(0x400,0x800)",
                                                                     "SetupComm(0x400,0xFFFFFFFD)"}));
}

// The gap between two batches handed over is the line's: no longer than
// the bytes take to fill half the input buffer at the port's rate and frame
// (start bit, data, parity, stop bits), so a batch never waits for a
// buffer to overflow, and 20 ms at most.
TEST_F(PortTest, DeliveryGapFollowsTheLine) {
  struct Row {
    TBaudRate rate;
    TByteSize size;
    TParity parity;
    TStopBits stop;
    int inBuf;
    int gapMs;
  };
  const Row rows[] = {
      {br19200, bs8, paNone, sb1, 1024, 20},   // the generator's line: half the buffer in 266 ms
      {br921600, bs8, paNone, sb1, 2048, 11},  // 1024 bytes of 10 bits in 11.1 ms
      {br921600, bs8, paEven, sb2, 2048, 13},  // 12 bits a byte
      {br921600, bs5, paNone, sb1, 2048, 7},   // 7 bits a byte
      {br460800, bs8, paNone, sb1, 1024, 11}, {br110, bs8, paNone, sb1, 2048, 20},
      {br19200, bs8, paNone, sb1, 0, 0},  // no buffer to fill: every batch at once
  };
  for (const Row& r : rows) {
    TBComPort p;
    ASSERT_TRUE(p.Open());
    p.SetBaudRate(r.rate);
    p.SetByteSize(r.size);
    p.SetParity(r.parity);
    p.SetStopBits(r.stop);
    p.SetInBufSize(r.inBuf);
    EXPECT_EQ(p.DeliveryGapMs(), r.gapMs) << BaudRateValues[r.rate] << " baud, " << r.inBuf << " bytes";
    p.Close();
  }
}

TEST_F(PortTest, TimeoutsReachTheDriver) {
  TBComPort p;
  ASSERT_TRUE(p.Open());
  api.ClearCalls();
  p.Timeouts().SetReadInterval(-5);
  p.Timeouts().SetReadInterval(-5);  // unchanged: nothing
  ASSERT_EQ(api.Timeouts().size(), 1u);
  EXPECT_EQ(api.Timeouts()[0].ReadIntervalTimeout, MAXDWORD);

  TComTimeouts other;  // belongs to no port: only stores
  other.SetWriteTotalConstant(50);
  other.SetReadTotalConstant(7);
  EXPECT_EQ(other.ComPort(), nullptr);
  api.ClearCalls();
  p.SetTimeouts(other);
  EXPECT_EQ(p.Timeouts().ComPort(), &p) << "the port keeps its own object";
  EXPECT_EQ(p.Timeouts().WriteTotalConstant(), 50);
  EXPECT_EQ(p.Timeouts().ReadInterval(), -1);
  ASSERT_EQ(api.Timeouts().size(), 1u);
  EXPECT_EQ(api.Timeouts()[0].ReadTotalTimeoutConstant, 7u);
  EXPECT_EQ(api.Timeouts()[0].WriteTotalTimeoutConstant, 50u);

  TBComPort notTimeouts;
  api.ClearCalls();
  EXPECT_THROW(p.SetTimeouts(notTimeouts), EConvertError);
  EXPECT_EQ(p.Timeouts().WriteTotalConstant(), 50);
  EXPECT_TRUE(api.Timeouts().empty());
}

TEST_F(PortTest, PortAndSyncMethodRefuseChangesWhileOpen) {
  TBComPort p;
  p.SetPort("COM7");
  p.SetSyncMethod(smNone);
  p.SetSyncMethod(smThreadSync);
  ASSERT_TRUE(p.Open());
  EXPECT_EQ(ErrorIndexOf([&] { p.SetPort("COM8"); }), 13);
  EXPECT_EQ(ErrorIndexOf([&] { p.SetPort("COM7"); }), 13) << "also the same name";
  EXPECT_EQ(p.Port(), "COM7");
  EXPECT_NO_THROW(p.SetSyncMethod(smThreadSync));
  EXPECT_EQ(ErrorIndexOf([&] { p.SetSyncMethod(smWindowSync); }), 13);
  EXPECT_EQ(p.SyncMethod(), smThreadSync);
  EXPECT_TRUE(p.Connected());
}

// ---- Open and Close ----

TEST_F(PortTest, OpenFailuresLeaveThePortClosed) {
  struct Case {
    DWORD reason;
    int index;
  } cases[] = {{ERROR_FILE_NOT_FOUND, 0}, {ERROR_ACCESS_DENIED, 1}, {ERROR_GEN_FAILURE, -1}};
  for (const auto& c : cases) {
    api.SetOpenError(c.reason);
    api.ClearCalls();
    TBComPort p;
    p.SetSyncMethod(smWindowSync);
    try {
      p.Open();
      ADD_FAILURE() << "opened";
    } catch (const EComPort& e) {
      EXPECT_EQ(e.Index(), c.index);
      if (c.index < 0) {
        EXPECT_NE(std::string(e.what()).find("31"), std::string::npos) << "names the reason";
      }
    }
    EXPECT_FALSE(p.Connected());
    EXPECT_EQ(p.EventThread(), nullptr);
    EXPECT_EQ(p.Window(), nullptr);
    EXPECT_EQ(api.Calls().size(), 1u) << "nothing after the failed CreateFileA";
  }
  api.SetOpenError(0);
  TBComPort again;
  EXPECT_TRUE(again.Open()) << "can be opened later";
}

TEST_F(PortTest, OpenTwiceAndCloseTwiceTouchNothing) {
  TBComPort p;
  EXPECT_TRUE(p.Close());
  EXPECT_TRUE(api.Calls().empty());
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(WaitForRequest(1));
  api.ClearCalls();
  EXPECT_TRUE(p.Open());
  EXPECT_TRUE(api.Calls().empty());
  EXPECT_TRUE(p.Close());
  api.ClearCalls();
  EXPECT_TRUE(p.Close());
  EXPECT_TRUE(api.Calls().empty());
  EXPECT_EQ(api.OpenEvents(), 0);
  EXPECT_TRUE(p.Open()) << "opens again";
}

// Close runs on two threads: this one switches the lines off, ends the
// transfers, tells the event thread to stop and lets the handle go last; the
// event thread ends its wait and closes its events. Each thread keeps its own
// order, the event thread ends between the stop and the handle, and where the
// stop's Sleep(0) falls among the event thread's steps is the scheduler's.
TEST_F(PortTest, CloseOrder) {
  TBComPort p;
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(WaitForRequest(1));
  api.ClearCalls();
  p.Close();
  const auto calls =
      api.CallsNamedWithThreads({"EscapeCommFunction", "PurgeComm", "SetEvent", "SetCommMask", "CloseHandle", "Sleep"});
  std::vector<std::string> all, here, eventThread;
  for (const auto& c : calls) {
    all.push_back(c.text);
    (c.thread == std::this_thread::get_id() ? here : eventThread).push_back(c.text);
  }
  EXPECT_EQ(here, (std::vector<std::string>{"EscapeCommFunction(0x6)", "EscapeCommFunction(0x4)", "PurgeComm(0x3)",
                                            "SetEvent(E1)", "Sleep(0x0)", "CloseHandle(dev)"}));
  EXPECT_EQ(eventThread,
            (std::vector<std::string>{"SetCommMask(0x0)", "PurgeComm(0xC)", "CloseHandle(E2)", "CloseHandle(E1)"}));
  auto at = [&](const std::string& call) { return std::find(all.begin(), all.end(), call) - all.begin(); };
  EXPECT_LT(at("SetEvent(E1)"), at("SetCommMask(0x0)")) << "the thread ended before it was told to";
  EXPECT_LT(at("CloseHandle(E1)"), at("CloseHandle(dev)")) << "the handle went before the thread's end";
  EXPECT_FALSE(p.Connected());
  EXPECT_EQ(api.OpenEvents(), 0);
}

TEST_F(PortTest, FreeingClosesAnOpenPortOnly) {
  { TBComPort closed; }
  EXPECT_TRUE(api.Calls().empty());
  {
    TBComPort open;
    ASSERT_TRUE(open.Open());
  }
  EXPECT_EQ(api.Calls().back(), "CloseHandle(dev)");
}

TEST_F(PortTest, OwnerFreesItsPort) {
  auto* owner = new TComponent;
  auto* p = new TBComPort(owner);
  ASSERT_TRUE(p->Open());
  delete owner;
  EXPECT_EQ(api.Calls().back(), "CloseHandle(dev)");
}

// ---- Line control and status ----

TEST_F(PortTest, LineControlAndStatus) {
  TBComPort p;
  ASSERT_TRUE(p.Open());
  api.ClearCalls();
  struct PurgeCase {
    bool in, out;
    const char* call;
  } purges[] = {{true, true, "PurgeComm(0xC)"},
                {true, false, "PurgeComm(0x8)"},
                {false, true, "PurgeComm(0x4)"},
                {false, false, "PurgeComm(0x0)"}};
  for (const auto& c : purges) p.ClearBuffer(c.in, c.out);
  p.AbortAllAsync();
  p.SetDTR(true);
  p.SetRTS(true);
  EXPECT_EQ(api.CallsNamed({"PurgeComm", "EscapeCommFunction"}),
            std::vector<std::string>({"PurgeComm(0xC)", "PurgeComm(0x8)", "PurgeComm(0x4)", "PurgeComm(0x0)",
                                      "PurgeComm(0x3)", "EscapeCommFunction(0x5)", "EscapeCommFunction(0x3)"}));

  struct ModemCase {
    DWORD status;
    TComSignals expected;
  } modems[] = {{0x30, {csCTS, csDSR}}, {0xB0, {csCTS, csDSR, csRLSD}}, {0x40, {csRing}}, {0x0F, {}}};
  for (const auto& c : modems) {
    api.SetModemStatus(c.status);
    EXPECT_EQ(p.ModemSignals(), c.expected) << c.status;
  }
  api.SetModemStatus(0, true);
  EXPECT_EQ(ErrorIndexOf([&] { p.ModemSignals(); }), 11);

  api.SetReceived("abc");
  EXPECT_EQ(p.InputCount(), 3);
  api.SetClearErrorFails(true);
  EXPECT_EQ(ErrorIndexOf([&] { p.InputCount(); }), 10);
}

// ---- Transfers ----

TEST_F(PortTest, WriteStr) {
  TBComPort p;
  ASSERT_TRUE(p.Open());
  api.ClearCalls();
  EXPECT_EQ(p.WriteStr(""), 0);
  EXPECT_TRUE(api.CallsNamed({"WriteFile"}).empty());
  EXPECT_EQ(p.WriteStr("3000000"), 7);
  EXPECT_EQ(api.CallsNamed({"WriteFile"}), std::vector<std::string>({"WriteFile(0x7)"}));
  EXPECT_EQ(api.Written(), "3000000");
  api.SetWriteTakes(3);  // the write time-out ran out after three bytes
  EXPECT_EQ(p.WriteStr("12345678"), 3);
  api.SetWriteFails(true);
  EXPECT_EQ(ErrorIndexOf([&] { p.WriteStr("1"); }), 2);
  p.Close();
  EXPECT_EQ(api.OpenEvents(), 0) << "each call releases its record, also after an error";
}

TEST_F(PortTest, ReadStr) {
  TBComPort p;
  ASSERT_TRUE(p.Open());
  api.ClearCalls();
  api.SetReceived("abc");
  std::string s = "old";
  EXPECT_EQ(p.ReadStr(s, 5), 3);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(p.ReadStr(s, 0), 0);
  EXPECT_EQ(s, "");
  EXPECT_EQ(p.ReadStr(s, -2), 0);
  EXPECT_EQ(api.CallsNamed({"ReadFile"}), std::vector<std::string>({"ReadFile(0x5)"}));
  api.SetReadFails(true);
  EXPECT_EQ(ErrorIndexOf([&] { p.ReadStr(s, 1); }), 3);
  p.Close();
  EXPECT_EQ(api.OpenEvents(), 0);
}

TEST_F(PortTest, AsyncRecords) {
  TBComPort p;
  ASSERT_TRUE(p.Open());
  PAsync a = nullptr;
  InitAsync(a);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Size, 0);
  EXPECT_EQ(a->Data, nullptr);
  EXPECT_EQ(p.WaitForAsync(a), 0) << "a fresh record's event is signalled";
  char buf[4] = {'w', 'x', 'y', 'z'};
  EXPECT_EQ(p.WriteAsync(buf, 4, a), 0);
  buf[0] = '!';  // the record has its own copy
  EXPECT_EQ(a->Kind, okWrite);
  EXPECT_EQ(a->Size, 4);
  EXPECT_EQ(p.WaitForAsync(a), 4);
  EXPECT_EQ(api.Written(), "wxyz");
  EXPECT_EQ(p.WriteStrAsync("", a), 0);
  DoneAsync(a);
  EXPECT_EQ(a, nullptr);

  PAsync none = nullptr;
  std::string s;
  EXPECT_EQ(ErrorIndexOf([&] { p.WriteAsync(buf, 1, none); }), 4);
  EXPECT_EQ(ErrorIndexOf([&] { p.ReadAsync(buf, 1, none); }), 4);
  EXPECT_EQ(ErrorIndexOf([&] { p.WaitForAsync(none); }), 4);
  EXPECT_EQ(p.ReadStrAsync(s, 0, none), 0) << "count 0 returns before looking at the record";
  EXPECT_EQ(p.WriteStrAsync("", none), 0);
}

// ---- Delivery ----

class DeliveryTest : public PortTest, public ::testing::WithParamInterface<TSyncMethod> {
 protected:
  TBComPort p;
  HandlerLog log;
  void SetUp() override { p.SetSyncMethod(GetParam()); }
  // Every handler logging, the port open and its event thread waiting.
  void OpenLogged() {
    HookAll(p, log);
    ASSERT_TRUE(p.Open());
    ASSERT_TRUE(WaitForRequest(1));
  }
};

TEST_P(DeliveryTest, ErrorsComeBeforeReceivedData) {
  ASSERT_NO_FATAL_FAILURE(OpenLogged());
  api.SetReceived("xy");
  api.SetLineErrors(CE_FRAME | CE_RXPARITY);
  api.Fire(EV_RXCHAR | EV_ERR);
  ASSERT_TRUE(WaitForRequest(2));
  ASSERT_TRUE(Eventually([&] { return log.Size() >= 2; }));
  // Parity errors count only with a parity in use.
  EXPECT_EQ(log.Entries(), std::vector<std::string>({"Error 1", "RxChar 2"}));
  // On the GUI thread, except in smNone, where the event thread runs them.
  for (auto id : log.threads) EXPECT_EQ(id == std::this_thread::get_id(), GetParam() != smNone);
  p.Close();
}

TEST_P(DeliveryTest, AllEightInTheFixedOrder) {
  ASSERT_NO_FATAL_FAILURE(OpenLogged());
  api.SetReceived("z");
  api.SetLineErrors(CE_OVERRUN);
  api.SetModemStatus(MS_CTS_ON | MS_RLSD_ON);
  api.Fire(0x05BD);
  ASSERT_TRUE(WaitForRequest(2));
  ASSERT_TRUE(Eventually([&] { return log.Size() >= 8; }));
  EXPECT_EQ(log.Entries(), std::vector<std::string>(
                               {"Error 4", "RxChar 1", "TxEmpty", "Ring", "CTS on", "DSR off", "RLSD on", "Rx80Full"}));
  p.Close();
}

TEST_P(DeliveryTest, NothingFiresWithoutCause) {
  ASSERT_NO_FATAL_FAILURE(OpenLogged());
  api.SetLineErrors(CE_RXPARITY);  // with paNone: no error to report
  api.Fire(EV_RXCHAR | EV_ERR);    // and the queue is empty by now
  ASSERT_TRUE(WaitForRequest(2));
  api.FailWait();  // a wait whose result failed delivers nothing
  ASSERT_TRUE(WaitForRequest(3));
  api.Fire(EV_TXEMPTY);
  ASSERT_TRUE(Eventually([&] { return log.Size() >= 1; }));
  EXPECT_EQ(log.Entries(), std::vector<std::string>({"TxEmpty"}));
  EXPECT_EQ(api.CallsNamed({"ClearCommError"}).size(), 2u);
  p.Close();
}

TEST_P(DeliveryTest, QueueIsAskedWithoutAHandler) {
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(WaitForRequest(1));
  api.SetReceived("q");
  api.Fire(EV_RXCHAR);
  ASSERT_TRUE(WaitForRequest(2));
  ASSERT_TRUE(Eventually([&] { return api.CallsNamed({"ClearCommError"}).size() == 1; }));
  p.Close();
}

// The event that follows every write has no handler in the program: the GUI
// thread is not woken for it, and the event thread goes on to its next wait
// without anybody serving it.
TEST_F(PortTest, ABatchNobodyHearsIsNotHandedOver) {
  TBComPort p;
  std::atomic<int> wakes{0};
  SetWakeMainThreadHook([&] { ++wakes; });
  // Waits without serving the GUI thread; false after 10 s.
  auto unserved = [&](int n) {
    for (int i = 0; i < 1000 && api.WaitRequests() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return api.WaitRequests() >= n;
  };
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(unserved(1));
  api.SetModemStatus(MS_CTS_ON);
  api.Fire(EV_TXEMPTY | EV_RING | EV_CTS | EV_DSR | EV_RLSD | EV_RX80FULL);
  EXPECT_TRUE(unserved(2)) << "the event thread waits for a hand-over";
  EXPECT_EQ(wakes.load(), 0);
  EXPECT_TRUE(api.CallsNamed({"GetCommModemStatus", "ClearCommError"}).empty()) << "nothing asked for nobody";
  // One handler is enough for the batch to go over, all of it in order.
  p.Close();
  HandlerLog log;
  p.OnRing = [&log](TObject*) { log.Add("Ring"); };
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(WaitForRequest(3));
  api.Fire(EV_TXEMPTY | EV_RING);
  ASSERT_TRUE(Eventually([&] { return log.Size() >= 1; }));
  // The test thread serves the queue as soon as the work is in it, which may
  // be before the event thread has gone on to wake the loop.
  EXPECT_TRUE(Eventually([&] { return wakes.load() > 0; }));
  EXPECT_EQ(log.Entries(), std::vector<std::string>({"Ring"}));
  p.Close();
  SetWakeMainThreadHook(nullptr);
}

TEST_P(DeliveryTest, RaisingHandler) {
  std::atomic<int> calls{0};
  std::vector<std::string> boxes;
  SetApplicationErrorHandler([&](const std::exception& e) { boxes.push_back(e.what()); });
  p.OnRxChar = [&](TObject*, int) {
    ++calls;
    throw EComPort(3);
  };
  api.SetReceived("r");
  ASSERT_TRUE(p.Open());
  ASSERT_TRUE(WaitForRequest(1));
  api.Fire(EV_RXCHAR);
  ASSERT_TRUE(Eventually([&] { return calls >= 1; }));
  if (GetParam() == smWindowSync) {
    // The box shows it and events keep coming.
    ASSERT_TRUE(WaitForRequest(2));
    api.Fire(EV_RXCHAR);
    ASSERT_TRUE(Eventually([&] { return calls >= 2; }));
    EXPECT_EQ(boxes, std::vector<std::string>(2, ComErrorMessages[3]));
  } else {
    // The thread ends quietly: it stops listening and asks for no more waits.
    ASSERT_TRUE(Eventually([&] {
      auto masks = api.CallsNamed({"SetCommMask"});
      return !masks.empty() && masks.back() == "SetCommMask(0x0)";
    }));
    EXPECT_EQ(api.WaitRequests(), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(p.WriteStr("ok"), 2) << "transfers still work";
  }
  p.Close();
  SetApplicationErrorHandler(nullptr);
  EXPECT_EQ(api.OpenEvents(), 0);
}

TEST_P(DeliveryTest, CloseDuringDeliveryFinishesTheBatch) {
  if (GetParam() == smNone) GTEST_SKIP() << "delivered on the event thread itself";
  HookAll(p, log);
  std::atomic<bool> woken{false};
  SetWakeMainThreadHook([&] { woken = true; });
  api.SetReceived("abc");
  ASSERT_TRUE(p.Open());
  api.Fire(EV_RXCHAR | EV_TXEMPTY);
  // The batch is waiting for this thread; close without serving first.
  while (!woken) std::this_thread::yield();
  p.Close();
  SetWakeMainThreadHook(nullptr);
  EXPECT_EQ(log.Entries(), std::vector<std::string>({"RxChar 3", "TxEmpty"}));
  EXPECT_FALSE(p.Connected());
}

TEST_P(DeliveryTest, WaitThatCannotStartDoesNotSpin) {
  api.SetWaitFailsAtOnce(true);
  ASSERT_NO_FATAL_FAILURE(OpenLogged());
  // The thread now sleeps on the stop event; it has nothing to deliver.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(api.WaitRequests(), 1);
  p.Close();
  EXPECT_EQ(log.Size(), 0u);
  EXPECT_EQ(api.OpenEvents(), 0);
}

std::string ModeName(const ::testing::TestParamInfo<TSyncMethod>& mode) {
  static const char* const kNames[] = {"ThreadSync", "WindowSync", "None"};
  return kNames[mode.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, DeliveryTest, ::testing::Values(smThreadSync, smWindowSync, smNone), ModeName);

// The window mode sends one message per event, codes in the fixed order, and
// each message fires only its own event.
class RecordingWindows final : public IWindowApi {
 public:
  HWND AllocateHWnd(TWndMethod method) override { return PortableWindowApi().AllocateHWnd(std::move(method)); }
  void DeallocateHWnd(HWND wnd) override { PortableWindowApi().DeallocateHWnd(wnd); }
  LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM w, LPARAM l) override {
    {
      std::lock_guard<std::mutex> lock(m);
      sent.push_back(std::to_string(msg) + ":" + std::to_string(w) + ":" + std::to_string(l));
    }
    return PortableWindowApi().SendMessageA(wnd, msg, w, l);
  }
  BOOL InSendMessage() override { return PortableWindowApi().InSendMessage(); }
  BOOL ReplyMessage(LRESULT r) override {
    ++replies;
    return PortableWindowApi().ReplyMessage(r);
  }
  LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM w, LPARAM l) override {
    ++defaults;
    return PortableWindowApi().DefWindowProcA(wnd, msg, w, l);
  }
  std::mutex m;
  std::vector<std::string> sent;
  std::atomic<int> replies{0};
  std::atomic<int> defaults{0};
};

TEST_F(PortTest, WindowMessages) {
  RecordingWindows windows;
  IWindowApi* old = SetWindowApi(&windows);
  TBComPort p;
  p.SetSyncMethod(smWindowSync);
  HandlerLog log;
  HookAll(p, log);
  ASSERT_TRUE(p.Open());
  ASSERT_NE(p.Window(), nullptr);
  ASSERT_TRUE(WaitForRequest(1));
  api.Fire(EV_RLSD);
  ASSERT_TRUE(Eventually([&] { return log.Size() >= 1; }));
  api.Fire(EV_RING);
  ASSERT_TRUE(Eventually([&] { return log.Size() >= 2; }));
  EXPECT_EQ(log.Entries(), std::vector<std::string>({"RLSD off", "Ring"}));
  ASSERT_TRUE(WaitForRequest(3));
  api.SetReceived("a");
  api.Fire(0x05BD);
  ASSERT_TRUE(Eventually([&] { return log.Size() >= 9; }));
  {
    std::lock_guard<std::mutex> lock(windows.m);
    EXPECT_EQ(windows.sent,
              std::vector<std::string>({"1025:32:0", "1025:256:0", "1025:128:0", "1025:1:0", "1025:4:0", "1025:256:0",
                                        "1025:8:0", "1025:16:0", "1025:32:0", "1025:1024:0"}));
  }
  EXPECT_EQ(windows.replies, 10) << "each sender released before its handler runs";
  // Any other message goes to the default procedure.
  TMessage other{12, 0, 0, 0};
  p.WndProc(other);
  EXPECT_EQ(windows.defaults, 1);
  p.Close();
  EXPECT_EQ(p.Window(), nullptr);
  SetWindowApi(old);
}

}  // namespace
