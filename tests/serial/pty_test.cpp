// TBComPort on real pseudo-terminals through the Linux comm layer.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

#include "serial/BCPorts.h"
#include "tests/serial/forwarding_comm.h"
#include "tests/serial/process_memory.h"
#include "tests/serial/pty_fixture.h"

using namespace comm;
using ptytest::Eventually;

namespace {

// Passes every call on and counts the few that show what the event thread does.
class CountingComm final : public fake::ForwardingComm {
 public:
  explicit CountingComm(ICommApi& inner) : in_(inner) {}
  std::atomic<int> waitRequests{0};
  std::atomic<int> failedResults{0};
  std::atomic<int> failedStarts{0};
  std::atomic<int> maskCleared{0};

  BOOL SetCommMask(HANDLE h, DWORD m) override {
    if (m == 0) ++maskCleared;
    return in_.SetCommMask(h, m);
  }
  BOOL WaitCommEvent(HANDLE h, DWORD* m, OVERLAPPED* o) override {
    ++waitRequests;
    waitMask_ = m;
    waitBlock_ = o;
    BOOL ok = in_.WaitCommEvent(h, m, o);
    if (!ok && in_.GetLastError() != ERROR_IO_PENDING) ++failedStarts;
    return ok;
  }
  BOOL GetOverlappedResult(HANDLE h, OVERLAPPED* o, DWORD* n, BOOL w) override {
    BOOL ok = in_.GetOverlappedResult(h, o, n, w);
    if (!ok) ++failedResults;
    if (ok && o == waitBlock_) Reported(*waitMask_);
    return ok;
  }

  // The masks of the event thread's wait requests that ended with events,
  // in order: one per batch (the thread asks for each request's result, also
  // of one that ended at once).
  std::vector<DWORD> Batches() {
    std::lock_guard<std::mutex> lock(batchesM_);
    return batches_;
  }

 protected:
  ICommApi& Inner() override { return in_; }

 private:
  void Reported(DWORD mask) {
    if (mask == 0) return;
    std::lock_guard<std::mutex> lock(batchesM_);
    batches_.push_back(mask);
  }

  ICommApi& in_;
  std::atomic<DWORD*> waitMask_{nullptr};
  std::atomic<OVERLAPPED*> waitBlock_{nullptr};
  std::mutex batchesM_;
  std::vector<DWORD> batches_;
};

class PtyTest : public ::testing::Test {
 protected:
  ptytest::PtyPort pty;
  CountingComm counting{pty.Api()};
  ICommApi* old = SetCommApi(&counting);
  ~PtyTest() override { SetCommApi(old); }

  // hook assigns handlers before Open: in smNone the event thread reads them.
  std::unique_ptr<TBComPort> OpenPort(TSyncMethod mode = smThreadSync,
                                      const std::function<void(TBComPort&)>& hook = {}) {
    auto p = std::make_unique<TBComPort>();
    p->SetPort("COM7");
    p->SetBaudRate(br19200);
    p->SetSyncMethod(mode);
    if (hook) hook(*p);
    p->Open();
    return p;
  }
};

int OpenError(TBComPort& p) {
  try {
    p.Open();
  } catch (const EComPort& e) {
    return e.Index();
  }
  return -100;
}

TEST_F(PtyTest, OpenBusyMissing) {
  auto p = OpenPort();
  EXPECT_TRUE(p->Connected());

  TBComPort second;
  second.SetPort("COM7");
  EXPECT_EQ(OpenError(second), 1) << "we hold it";
  EXPECT_FALSE(second.Connected());

  TBComPort missing;
  missing.SetPort("COM8");
  EXPECT_EQ(OpenError(missing), 0);

  p->Close();
  // Another program holding the port the way ours does.
  int other = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(OpenError(second), 1);
  ::close(other);
  EXPECT_TRUE(second.Open()) << "free again";
}

// A settings file can name any port; only terminals are ever opened.
TEST_F(PtyTest, NonTerminalsAreMissingPortsAndStayUntouched) {
  const std::string file = pty.Dir() + "/victim.txt";
  { std::ofstream(file) << "keep"; }
  std::filesystem::create_directory(pty.Dir() + "/adir");
  struct Case {
    const char* port;
    std::string target;
  } cases[] = {{"COM3", file}, {"COM4", pty.Dir() + "/adir"}, {"COM5", "/dev/null"}, {"COM6", "/dev/zero"}};
  for (const auto& c : cases) {
    std::filesystem::create_symlink(c.target, pty.Dir() + "/ports/" + c.port);
    TBComPort p;
    p.SetPort(c.port);
    EXPECT_EQ(OpenError(p), 0) << c.port;
    EXPECT_FALSE(p.Connected());
  }
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "keep");
  EXPECT_FALSE(ports::IsSerialPortNode(file));
  EXPECT_FALSE(ports::IsSerialPortNode("/dev/null"));
  EXPECT_TRUE(ports::IsSerialPortNode(pty.SlavePath()));
}

// What a tick would do with port COM3 in a process whose controlling
// terminal is terminal, or whose standard output it is: open the port, set
// the line, write the frequency. Exits 0 when the open was refused as a port
// that is not there, 1 when it opened, 2 when the terminal could not be set
// up so.
[[noreturn]] void OpenAsTheTickWould(ICommApi& api, const std::string& terminal, bool controlling = true) {
  if (::setsid() < 0) ::_exit(2);
  // Without O_NOCTTY the terminal becomes ours.
  const int own = ::open(terminal.c_str(), controlling ? O_RDWR : O_RDWR | O_NOCTTY);
  if (own < 0 || (controlling ? ::tcgetpgrp(own) != ::getpid() : ::dup2(own, 1) != 1)) ::_exit(2);
  const HANDLE h = api.CreateFileA("\\\\.\\COM3", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
  if (h == INVALID_HANDLE_VALUE) ::_exit(api.GetLastError() == ERROR_FILE_NOT_FOUND ? 0 : 3);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = 19200;
  dcb.ByteSize = 8;
  api.SetCommState(h, &dcb);
  OVERLAPPED ov{};
  ov.hEvent = api.CreateEventA(1, 0);
  DWORD n = 0;
  api.WriteFile(h, "3000000", 7, &n, &ov);
  api.GetOverlappedResult(h, &ov, &n, 1);
  ::_exit(1);
}

// What reached a terminal within a short while.
std::string Arrived(int master) {
  std::string out;
  for (pollfd p{master, POLLIN, 0}; ::poll(&p, 1, 200) > 0 && (p.revents & POLLIN);) {
    char buf[64];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// The user's own terminal, reached as /dev/tty, by its own name as the
// controlling terminal or the standard output, and the pseudo-terminal
// multiplexer are terminals but no ports: a link to them is a port that is
// not there, and the terminal keeps its settings and gets no byte.
TEST_F(PtyTest, TerminalsThatAreNoPortsAreNeverOpened) {
  struct Row {
    const char* target;  // nullptr: the user's terminal by its own name
    bool controlling;
  };
  for (const Row& r : {Row{"/dev/tty", true}, Row{"/dev/ptmx", true}, Row{"/dev/pts/ptmx", true}, Row{nullptr, true},
                       Row{nullptr, false}, Row{"/proc/self/fd/1", false}}) {
    ptytest::PtyPort user;  // its master shows what the user's terminal got
    const std::string target = r.target ? r.target : user.SlavePath();
    SCOPED_TRACE(target + (r.controlling ? " as the controlling terminal" : " as the standard output"));
    termios before{};
    ASSERT_EQ(::tcgetattr(user.Master(), &before), 0);
    std::filesystem::remove(pty.Dir() + "/ports/COM3");
    std::filesystem::create_symlink(target, pty.Dir() + "/ports/COM3");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) OpenAsTheTickWould(pty.Api(), user.SlavePath(), r.controlling);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << target;
    EXPECT_EQ(WEXITSTATUS(status), 0) << target << " was opened";
    EXPECT_EQ(Arrived(user.Master()), "") << target;
    termios after{};
    ASSERT_EQ(::tcgetattr(user.Master(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag) << target;
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before)) << target;
  }
}

TEST_F(PtyTest, WriteStrSendsExactlyTheDigits) {
  auto p = OpenPort();
  EXPECT_EQ(p->WriteStr("3000000"), 7);
  EXPECT_EQ(pty.Receive(7), "3000000");
  EXPECT_EQ(p->WriteStr(""), 0);
  // Raw 8-bit line: no translation of CR, LF or high bytes.
  const std::string raw("\r\n\x00\xFF\x11\x13", 6);
  EXPECT_EQ(p->WriteStr(raw), 6);
  EXPECT_EQ(pty.Receive(6), raw);
}

// The terminal takes the bytes at once, so each write is followed by the
// transmit-empty event, on the owning thread; writes made before the event
// thread has looked are covered by one that comes after the last of them.
TEST_F(PtyTest, WritesAreFollowedByTxEmptyOnTheOwningThread) {
  auto p = OpenPort();
  int empties = 0;
  bool elsewhere = false;
  const auto self = std::this_thread::get_id();
  p->OnTxEmpty = [&](TObject*) {
    elsewhere |= std::this_thread::get_id() != self;
    ++empties;
  };
  ASSERT_EQ(p->WriteStr("3000000"), 7);
  ASSERT_TRUE(Eventually([&] { return empties >= 1; }));
  for (int round = 0; round < 20; ++round) {
    const int before = empties;
    ASSERT_EQ(p->WriteStr("1"), 1);
    ASSERT_EQ(p->WriteStr("2"), 1);
    ASSERT_TRUE(Eventually([&] { return empties > before; })) << "round " << round;
  }
  EXPECT_FALSE(elsewhere);
  std::string sent = "3000000";
  for (int round = 0; round < 20; ++round) sent += "12";
  EXPECT_EQ(pty.Receive(sent.size()), sent);
}

// The transmit-empty event comes in its place among the others: bytes that
// arrived before a write are reported in a batch before its EV_TXEMPTY or in
// the same one, never after it, and no EV_TXEMPTY comes without a write. The
// second byte arrives while the event thread is still in the first batch's
// handler, so no wait request is under way when it and the write come.
TEST_F(PtyTest, BytesThatCameBeforeAWriteAreReportedNoLaterThanItsTransmitEmpty) {
  std::mutex m;
  std::condition_variable cv;
  bool inHandler = false;
  bool release = false;
  std::vector<std::string> log;
  auto logged = [&] {
    std::lock_guard<std::mutex> lock(m);
    return log;
  };
  auto p = OpenPort(smNone, [&](TBComPort& port) {
    port.OnRxChar = [&](TObject* sender, int n) {
      {
        std::unique_lock<std::mutex> lock(m);
        log.push_back("RxChar " + std::to_string(n));
        inHandler = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
      }
      std::string s;
      static_cast<TBComPort*>(sender)->ReadStr(s, n);
      std::lock_guard<std::mutex> lock(m);
      log.push_back("read " + s);
    };
    port.OnTxEmpty = [&](TObject*) {
      std::lock_guard<std::mutex> lock(m);
      log.push_back("TxEmpty");
    };
  });
  pty.Send("a");
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return inHandler; }));
  }
  pty.Send("b");
  ASSERT_TRUE(Eventually([&] { return p->InputCount() == 2; }));
  ASSERT_EQ(p->WriteStr("1"), 1);
  EXPECT_EQ(pty.Receive(1), "1");
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
    cv.notify_all();
  }
  ASSERT_TRUE(Eventually([&] { return logged().size() >= 5; })) << ::testing::PrintToString(logged());
  EXPECT_EQ(logged(), std::vector<std::string>({"RxChar 1", "read a", "RxChar 1", "read b", "TxEmpty"}));
  const auto batches = counting.Batches();
  ASSERT_GE(batches.size(), 2u);
  EXPECT_EQ(batches[0], DWORD{EV_RXCHAR}) << "no transmit-empty before the write";
  EXPECT_TRUE(batches[1] & EV_RXCHAR) << "the byte that came first is reported first, mask " << batches[1];
  p->Close();
}

// A wait that does not sleep (a time-out of 0) still asks the request, so a
// caller that looks at the event from time to time sees the request end once
// the line has brought what it waits for: a read, and a comm-event wait.
TEST_F(PtyTest, ZeroTimeOutWaitsSeeTheRequestEnd) {
  ICommApi& api = pty.Api();
  const HANDLE h = api.CreateFileA("\\\\.\\COM7", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  dcb.BaudRate = 19200;
  dcb.ByteSize = 8;
  ASSERT_TRUE(api.SetCommState(h, &dcb));
  // A read that would wait a minute for its byte.
  COMMTIMEOUTS minute{MAXDWORD, MAXDWORD, 60000, 0, 0};
  ASSERT_TRUE(api.SetCommTimeouts(h, &minute));
  ASSERT_TRUE(api.SetCommMask(h, EV_RXCHAR));
  for (const bool read : {true, false}) {
    SCOPED_TRACE(read ? "ReadFile" : "WaitCommEvent");
    OVERLAPPED ov{};
    ov.hEvent = api.CreateEventA(1, 0);
    char byte = 0;
    DWORD mask = 0;
    DWORD n = 0;
    const BOOL started = read ? api.ReadFile(h, &byte, 1, &n, &ov) : api.WaitCommEvent(h, &mask, &ov);
    ASSERT_FALSE(started);
    ASSERT_EQ(api.GetLastError(), DWORD{ERROR_IO_PENDING});
    EXPECT_EQ(api.WaitForSingleObject(ov.hEvent, 0), DWORD{WAIT_TIMEOUT}) << "nothing has come yet";
    pty.Send("x");
    EXPECT_TRUE(Eventually([&] { return api.WaitForSingleObject(ov.hEvent, 0) == WAIT_OBJECT_0; }));
    if (read) {
      EXPECT_TRUE(api.GetOverlappedResult(h, &ov, &n, 0));
      EXPECT_EQ(n, 1u);
      EXPECT_EQ(byte, 'x');
    } else {
      EXPECT_EQ(mask, DWORD{EV_RXCHAR});
      api.PurgeComm(h, PURGE_RXCLEAR);
    }
    api.CloseHandle(ov.hEvent);
  }
  api.CloseHandle(h);
}

TEST_F(PtyTest, ReadStrReturnsWhatHasArrived) {
  auto p = OpenPort(smNone);
  pty.Send("abc");
  ASSERT_TRUE(Eventually([&] { return p->InputCount() == 3; }));
  std::string s;
  EXPECT_EQ(p->ReadStr(s, 5), 3);
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(p->ReadStr(s, 5), 0) << "nothing waiting: at once, empty";
  EXPECT_EQ(s, "");
}

TEST_F(PtyTest, RxCharOnTheOwningThreadWithTheQueueCount) {
  for (TSyncMethod mode : {smThreadSync, smWindowSync}) {
    auto p = OpenPort(mode);
    std::string got;
    std::vector<int> counts;
    bool elsewhere = false;
    const auto self = std::this_thread::get_id();
    p->OnRxChar = [&](TObject* sender, int count) {
      elsewhere |= std::this_thread::get_id() != self;
      counts.push_back(count);
      std::string s;
      static_cast<TBComPort*>(sender)->ReadStr(s, count);
      got += s;
    };
    pty.Send("hello");
    ASSERT_TRUE(Eventually([&] { return got.size() >= 5; })) << mode;
    EXPECT_EQ(got, "hello");
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(counts.at(0), 5);
    p->Close();
  }
}

// A generator that echoes at line speed sends its bytes one at a time. They
// are handed over in batches, a batch per gap of the port's, not each with
// a wake-up of both threads: every byte is read, once and in order, in far
// fewer calls of the handler than there were bytes.
TEST_F(PtyTest, BytesArrivingOneAtATimeAreHandedOverInBatches) {
  for (TSyncMethod mode : {smThreadSync, smWindowSync, smNone}) {
    SCOPED_TRACE(testing::Message() << "mode " << int{mode});
    pty.Plug();
    std::mutex m;
    std::string got;
    std::atomic<int> calls{0};
    auto p = OpenPort(mode, [&](TBComPort& port) {
      port.OnRxChar = [&](TObject* sender, int n) {
        std::string s;
        static_cast<TBComPort*>(sender)->ReadStr(s, n);
        std::lock_guard<std::mutex> lock(m);
        got += s;
        ++calls;
      };
    });
    ASSERT_EQ(p->DeliveryGapMs(), TBComPort::kDeliveryGapMs);
    std::string sent;
    for (int i = 0; i < 200; ++i) sent += static_cast<char>('a' + i % 26);
    std::thread generator([&] {
      for (char c : sent) {
        pty.Send(std::string(1, c));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    const bool all = Eventually([&] {
      std::lock_guard<std::mutex> lock(m);
      return got.size() >= sent.size();
    });
    generator.join();
    ASSERT_TRUE(all) << got.size();
    EXPECT_EQ(got, sent);
    EXPECT_LE(calls, 50) << "a hand-over per byte, or nearly";
    p->Close();
  }
}

// Each mode on a terminal of its own: in the thread modes the second byte is
// never read, and a terminal whose other side stays open keeps it for the
// next opener. The window mode delivers both bytes; each is read once, and
// its handler runs once for each batch that found bytes, however the two
// threads happened to meet.
TEST_F(PtyTest, RaisingHandlerPerMode) {
  for (TSyncMethod mode : {smThreadSync, smWindowSync, smNone}) {
    SCOPED_TRACE(testing::Message() << "mode " << int{mode});
    pty.Plug();
    counting.maskCleared = 0;
    std::atomic<int> calls{0};
    std::string read;
    std::mutex readM;
    auto got = [&] {
      std::lock_guard<std::mutex> lock(readM);
      return read;
    };
    std::vector<std::string> boxes;
    SetApplicationErrorHandler([&](const std::exception& e) { boxes.push_back(e.what()); });
    auto p = OpenPort(mode, [&](TBComPort& port) {
      port.OnRxChar = [&](TObject* sender, int n) {
        std::string s;
        static_cast<TBComPort*>(sender)->ReadStr(s, n);
        {
          std::lock_guard<std::mutex> lock(readM);
          read += s;
        }
        ++calls;
        throw EComPort(3);
      };
    });
    pty.Send("1");
    ASSERT_TRUE(Eventually([&] { return got() == "1"; })) << got();
    EXPECT_EQ(calls, 1);
    if (mode == smWindowSync) {
      pty.Send("2");
      ASSERT_TRUE(Eventually([&] { return got() == "12"; })) << got();
      EXPECT_EQ(calls, 2);
      EXPECT_EQ(boxes.size(), 2u);
    } else {
      ASSERT_TRUE(Eventually([&] { return counting.maskCleared == 1; })) << "the event thread ended";
      pty.Send("2");
      EXPECT_EQ(p->WriteStr("x"), 1);
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(got(), "1");
      EXPECT_TRUE(boxes.empty());
    }
    p->Close();
    SetApplicationErrorHandler(nullptr);
    if (mode != smWindowSync) {
      EXPECT_EQ(pty.Receive(1), "x");
    }
  }
}

TEST_F(PtyTest, CloseDuringDeliveryDoesNotDeadlock) {
  for (TSyncMethod mode : {smThreadSync, smWindowSync}) {
    auto p = OpenPort(mode);
    std::atomic<bool> woken{false};
    SetWakeMainThreadHook([&] { woken = true; });
    int handled = 0;
    p->OnRxChar = [&](TObject*, int) { ++handled; };
    pty.Send("z");
    while (!woken) std::this_thread::yield();
    p->Close();  // serves the batch that is waiting, then the thread ends
    SetWakeMainThreadHook(nullptr);
    // In the window mode the event thread is released before the handler
    // runs, so its closing purge may empty the queue first.
    if (mode == smThreadSync) {
      EXPECT_EQ(handled, 1);
    }
    EXPECT_FALSE(p->Connected());
  }
}

TEST_F(PtyTest, UnplugEndsTheWaitWithoutSpinning) {
  auto p = OpenPort();
  int handled = 0;
  p->OnRxChar = [&](TObject*, int) { ++handled; };
  ASSERT_TRUE(Eventually([&] { return counting.waitRequests >= 1; }));
  pty.CloseMaster();
  // The pending wait fails, or, when the hang-up came first, the request
  // does not start.
  ASSERT_TRUE(Eventually([&] { return counting.failedResults + counting.failedStarts >= 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ServeMainThread();
  EXPECT_LE(counting.waitRequests, 2) << "one failed restart, then it sleeps until Close";
  EXPECT_EQ(handled, 0) << "no invented events";
  std::string s;
  EXPECT_THROW(p->ReadStr(s, 1), EComPort) << "the device is gone";
  EXPECT_TRUE(p->Close());
}

// An hour of the program's link: a write every 3000 ms, 1200 of them, each
// answered by the generator and read by the handler. Every request the layer
// started has ended by then; none of them may stay behind, or the memory of a
// process that keeps a port open grows without end.
TEST_F(PtyTest, AnHourOfTransfersLeavesNoRequestBehind) {
  std::string answers;
  auto p = OpenPort(smThreadSync, [&](TBComPort& port) {
    port.OnRxChar = [&](TObject* sender, int n) {
      std::string s;
      static_cast<TBComPort*>(sender)->ReadStr(s, n);
      answers += s;
    };
  });
  const long before = testing_support::ResidentKilobytes();
  constexpr int kTicks = 1200;
  for (int i = 0; i < kTicks; ++i) {
    ASSERT_EQ(p->WriteStr("3000000"), 7) << "tick " << i;
    ASSERT_EQ(pty.Receive(7), "3000000") << "tick " << i;
    pty.Send("OK\r\n");
    ASSERT_TRUE(Eventually([&] { return answers.size() == 4u * (i + 1); })) << "tick " << i;
  }
  // The event thread's wait may be under way; nothing else is.
  EXPECT_LE(pty.Linux().KeptRequests(p->Handle()), 1u);
  std::printf("%d writes and reads: resident memory %ld kB before, %ld kB after\n", kTicks, before,
              testing_support::ResidentKilobytes());
}

size_t Entries(const char* dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

// What the link does at each unplug and replug: the write into the dead
// device fails, the port object goes, a new one opens the new device.
TEST_F(PtyTest, TwoHundredUnplugsAndReplugsLeaveNothingBehind) {
  std::unique_ptr<TBComPort> p;
  auto replug = [&](int round) {
    if (p) {
      pty.CloseMaster();
      ASSERT_THROW(p->WriteStr("3000000"), EComPort) << "round " << round;
      p.reset();
      pty.Plug();
    }
    const int waits = counting.waitRequests;
    p = OpenPort();
    ASSERT_EQ(p->WriteStr("3000000"), 7) << "round " << round;
    ASSERT_EQ(pty.Receive(7), "3000000") << "round " << round;
    // Counted with the event thread waiting, its descriptors all made.
    ASSERT_TRUE(Eventually([&] { return counting.waitRequests > waits; })) << "round " << round;
  };
  // The first round also lets the process make what it makes once.
  for (int round = 0; round < 2; ++round) ASSERT_NO_FATAL_FAILURE(replug(round));
  const size_t fds = Entries("/proc/self/fd");
  const size_t threads = Entries("/proc/self/task");
  const long before = testing_support::ResidentKilobytes();
  for (int round = 2; round < 202; ++round) ASSERT_NO_FATAL_FAILURE(replug(round));
  EXPECT_LE(Entries("/proc/self/fd"), fds);
  EXPECT_LE(Entries("/proc/self/task"), threads);
  std::printf("200 unplugs and replugs: resident memory %ld kB before, %ld kB after\n", before,
              testing_support::ResidentKilobytes());
}

TEST_F(PtyTest, StalledReaderWriteGivesUpWithTheCountSent) {
  auto p = OpenPort();
  p->Timeouts().SetWriteTotalMultiplier(0);
  p->Timeouts().SetWriteTotalConstant(200);
  const std::string big(1 << 20, '7');  // far more than the terminal buffers hold
  const int n = p->WriteStr(big);
  EXPECT_GT(n, 0);
  EXPECT_LT(n, static_cast<int>(big.size()));
  EXPECT_TRUE(p->Close()) << "closing drops what is still queued";
}

TEST_F(PtyTest, SettingsReachTheTerminal) {
  auto p = OpenPort();
  for (TBaudRate rate : {br9600, br14400, br256000, br115200}) p->SetBaudRate(rate);
  p->SetParity(paOdd);
  p->SetByteSize(bs7);
  EXPECT_EQ(p->ModemSignals(), TComSignals{}) << "a pseudo-terminal has no modem lines";
  EXPECT_EQ(p->WriteStr("ok"), 2);
  EXPECT_EQ(pty.Receive(2), "ok");
}

}  // namespace
