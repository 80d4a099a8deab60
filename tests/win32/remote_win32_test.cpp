// The window's end of the Windows channel: a real MainWindow serving its
// named pipe, reached by the real client exchange (on a thread of its own,
// as a script's process would) and by raw pipe clients that misbehave,
// while the test's thread runs the window's messages. Each test has its own
// program folder and so its own pipe. Another user cannot be tried here:
// under Wine every process is the one user.
#include "tests/win32/shown_window_win32.h"

// After the serial headers: <windows.h> turns names they declare into macros.
#include "app/remote_command.h"
#include "tests/app/hostile_requests.h"
#include "ui/win32/remote_pipe_win32.h"
#include "ui/win32/remote_server_win32.h"

#include <aclapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using app::TRemoteReply;
using win32ui::MainWindow;
using win32ui_test::FindBox;
using win32ui_test::Shown;

// Runs the window's messages until cond holds; false after the deadline.
bool ServeUntil(const std::function<bool()>& cond, std::chrono::milliseconds deadline = 20s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!cond()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

std::vector<BYTE> OurSid() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> info(size);
  ::GetTokenInformation(token, TokenUser, info.data(), size, &size);
  ::CloseHandle(token);
  PSID sid = reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid;
  const auto* bytes = static_cast<const BYTE*>(sid);
  return {bytes, bytes + ::GetLengthSid(sid)};
}

// A client that speaks to the pipe directly, as a script gone wrong would.
// Every wait has an end, so a server that never lets go fails the test
// instead of hanging it.
class RawClient {
 public:
  explicit RawClient(const std::string& pipe) {
    // As every client of a pipe: while the window is between two listening
    // instances, it waits for the next one.
    for (int attempt = 0; attempt < 50; ++attempt) {
      h_ = ::CreateFileA(pipe.c_str(), GENERIC_READ | GENERIC_WRITE | READ_CONTROL, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
      if (h_ != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_PIPE_BUSY) return;
      ::WaitNamedPipeA(pipe.c_str(), 1000);
    }
  }
  ~RawClient() { Close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool Connected() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE Handle() const { return h_; }
  void Close() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

  // All of bytes, or as much as the window took before it let go; the
  // error that ended it (0: all was written).
  DWORD Send(const std::string& bytes, size_t* sent = nullptr) {
    size_t done = 0;
    DWORD error = 0;
    while (done < bytes.size()) {
      DWORD n = 0;
      if (!Io(true, const_cast<char*>(bytes.data()) + done, static_cast<DWORD>(bytes.size() - done), n, error)) break;
      done += n;
    }
    if (sent) *sent = done;
    return error;
  }

  // What comes back until the window closes the connection; nothing when it
  // does not within the wait.
  std::optional<std::string> UntilClosed() {
    std::string got;
    for (;;) {
      char buf[256];
      DWORD n = 0, error = 0;
      if (!Io(false, buf, sizeof buf, n, error)) {
        if (error == ERROR_TIMEOUT) return std::nullopt;
        return got;
      }
      got.append(buf, n);
    }
  }

 private:
  bool Io(bool write, char* data, DWORD size, DWORD& done, DWORD& error) {
    OVERLAPPED ov{};
    ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool ok = write ? ::WriteFile(h_, data, size, nullptr, &ov) : ::ReadFile(h_, data, size, nullptr, &ov);
    if (!ok && ::GetLastError() != ERROR_IO_PENDING) {
      error = ::GetLastError();
      ::CloseHandle(ov.hEvent);
      return false;
    }
    if (::WaitForSingleObject(ov.hEvent, 30000) != WAIT_OBJECT_0) {
      ::CancelIo(h_);
      ::GetOverlappedResult(h_, &ov, &done, TRUE);
      error = ERROR_TIMEOUT;
      ::CloseHandle(ov.hEvent);
      return false;
    }
    ok = ::GetOverlappedResult(h_, &ov, &done, FALSE);
    if (!ok) error = ::GetLastError();
    ::CloseHandle(ov.hEvent);
    return ok;
  }

  HANDLE h_ = INVALID_HANDLE_VALUE;
};

// Something a thread of the test does while the window's messages run here.
class Beside {
 public:
  explicit Beside(std::function<void()> work)
      : thread_([this, w = std::move(work)] {
          w();
          done_ = true;
        }) {}
  ~Beside() { Join(); }
  bool Done() const { return done_; }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class Remote : public testing::Test {
 protected:
  Shown& Open(app::ErrorBoxMode boxes = app::ErrorBoxMode::recorded) {
    shown_ = std::make_unique<Shown>(boxes);
    return *shown_;
  }
  std::string Folder() const { return shown_->dir.path(); }
  std::string Pipe() const { return win32ui::PipeNameFor(Folder()); }

  // One exchange by the client's own code, on a thread, while the window's
  // messages run here.
  TRemoteReply Ask(const std::string& request) {
    TRemoteReply reply;
    const std::string folder = Folder();
    Beside client([&] { reply = win32ui::Exchange(folder, request); });
    EXPECT_TRUE(ServeUntil([&] { return client.Done(); }, 30s));
    client.Join();
    return reply;
  }

  std::unique_ptr<Shown> shown_;
};

TEST_F(Remote, ChannelIsTheUsersAloneAndGoesWithTheWindow) {
  Shown& s = Open();
  ASSERT_TRUE(s.window->Remote().Listening());
  EXPECT_EQ(s.window->Remote().PipeName(), Pipe());
  EXPECT_EQ(Pipe().rfind("\\\\.\\pipe\\ddsdial-S-1-5-", 0), 0u) << Pipe();

  const TRemoteReply get = Ask("get\n");
  EXPECT_EQ(get.kind, TRemoteReply::Answered) << get.text;
  EXPECT_EQ(get.text, "ok frequency=3000000 link=up port=COM7");
  const TRemoteReply set = Ask("set 7050000\n");
  EXPECT_EQ(set.text, "ok");
  EXPECT_EQ(s.form().ed.ShownText(), "07.050.000");
  EXPECT_EQ(s.form().Frequency(), 7050000u);
  EXPECT_EQ(s.Stored("F"), " 7. 5 .   ");

  // Owned by this user, who alone may use it.
  RawClient raw(Pipe());
  ASSERT_TRUE(raw.Connected());
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  ASSERT_EQ(::GetSecurityInfo(raw.Handle(), SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &dacl, nullptr, &sd),
            static_cast<DWORD>(ERROR_SUCCESS));
  std::vector<BYTE> us = OurSid();
  EXPECT_TRUE(::EqualSid(owner, us.data()));
  ASSERT_NE(dacl, nullptr);
  ASSERT_EQ(dacl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(::GetAce(dacl, 0, &ace));
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&allowed->SidStart), us.data()));
  EXPECT_EQ(allowed->Mask & ~static_cast<DWORD>(FILE_GENERIC_READ | FILE_GENERIC_WRITE), 0u);
  ::LocalFree(sd);
  raw.Close();

  const std::string folder = Folder();
  shown_.reset();
  TRemoteReply gone = win32ui::Exchange(folder, "get\n");
  EXPECT_EQ(gone.kind, TRemoteReply::NoWindow) << gone.text;
}

TEST_F(Remote, TheFolderByAnotherNameIsTheSameChannel) {
  Open();
  const std::string folder = Folder();
  std::string lower = folder;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::string sameNames[] = {folder, folder.substr(0, folder.size() - 1), lower, folder + ".\\",
                                   folder + "..\\" + folder.substr(folder.find_last_of('\\', folder.size() - 2) + 1)};
  for (const std::string& name : sameNames) EXPECT_EQ(win32ui::PipeNameFor(name), Pipe()) << name;
  char shortName[MAX_PATH] = {};
  if (::GetShortPathNameA(folder.c_str(), shortName, MAX_PATH) > 0 && folder != shortName) {
    EXPECT_EQ(win32ui::PipeNameFor(shortName), Pipe()) << shortName;
  }
  EXPECT_NE(win32ui::PipeNameFor(folder + "other\\"), Pipe());
  EXPECT_EQ(Ask("get\n").kind, TRemoteReply::Answered);
}

TEST_F(Remote, HostileRequestsAreRefusedOrDroppedAndChangeNothing) {
  Shown& s = Open();
  const std::string before = s.Settings();
  for (const testing_support::THostileRequest& c : testing_support::HostileRequests()) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    RawClient raw(Pipe());
    ASSERT_TRUE(raw.Connected());
    std::optional<std::string> back;
    Beside client([&] {
      raw.Send(c.bytes);
      back = raw.UntilClosed();
    });
    EXPECT_TRUE(ServeUntil([&] { return client.Done(); }, 40s));
    client.Join();
    EXPECT_EQ(back, c.answer);
  }
  // A line that never ends: its client goes before its LF.
  {
    RawClient raw(Pipe());
    ASSERT_TRUE(raw.Connected());
    raw.Send("get");
  }
  EXPECT_EQ(Ask("get\n").text, "ok frequency=3000000 link=up port=COM7");
  EXPECT_EQ(s.Settings(), before);
  EXPECT_EQ(s.form().Frequency(), 3000000u);
  EXPECT_TRUE(s.window->ErrorBoxes().empty());
}

TEST_F(Remote, SilentAndFloodingClientsDoNotHoldUpTheWindow) {
  Shown& s = Open();
  RawClient silent(Pipe());
  ASSERT_TRUE(silent.Connected());
  // A megabyte at the window: it reads a line's worth and lets go.
  RawClient flood(Pipe());
  ASSERT_TRUE(flood.Connected());
  size_t flooded = 0;
  DWORD floodError = 0;
  std::optional<std::string> floodBack;
  Beside flooder([&] {
    floodError = flood.Send(std::string(1 << 20, '7'), &flooded);
    floodBack = flood.UntilClosed();
  });
  // Both still connected, the window answers another client, and its timer
  // runs as ever.
  EXPECT_EQ(Ask("get\n").text, "ok frequency=3000000 link=up port=COM7");
  std::atomic<int> ticks{0};
  s.form().PresenceTest = [&](int) {
    ++ticks;
    return false;
  };
  ::SetTimer(s.wnd(), 1, 50, nullptr);
  EXPECT_TRUE(ServeUntil([&] { return ticks >= 3; }));
  ::KillTimer(s.wnd(), 1);

  EXPECT_TRUE(ServeUntil([&] { return flooder.Done(); }, 40s));
  flooder.Join();
  EXPECT_EQ(floodBack, std::string());
  if (flooded == (1u << 20)) {
    SUCCEED() << "the pipe took the whole megabyte before the window let go";
  } else {
    EXPECT_NE(floodError, 0u);
  }
  // The silent one is let go after its deadline, unanswered.
  std::optional<std::string> silentBack;
  Beside waiter([&] { silentBack = silent.UntilClosed(); });
  EXPECT_TRUE(ServeUntil([&] { return waiter.Done(); }, 40s));
  waiter.Join();
  EXPECT_EQ(silentBack, std::string());
  EXPECT_EQ(Ask("get\n").kind, TRemoteReply::Answered);
}

TEST_F(Remote, AtTheCapTheNextClientWaitsForItsTurn) {
  Shown& s = Open();
  // A handful of requests, whole, that the window has not answered yet: their
  // messages are taken from the queue here and held.
  std::vector<std::unique_ptr<RawClient>> waiting;
  std::vector<MSG> held;
  for (int i = 0; i < app::kRemoteClientsMax; ++i) {
    waiting.push_back(std::make_unique<RawClient>(Pipe()));
    ASSERT_TRUE(waiting.back()->Connected());
    ASSERT_EQ(waiting.back()->Send("get\n"), 0u);
  }
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (held.size() < waiting.size() && std::chrono::steady_clock::now() < deadline) {
    MSG msg;
    if (::PeekMessageW(&msg, s.wnd(), MainWindow::kRemoteRequestMessage, MainWindow::kRemoteRequestMessage,
                       PM_REMOVE)) {
      held.push_back(msg);
    } else {
      std::this_thread::sleep_for(10ms);
    }
  }
  ASSERT_EQ(held.size(), waiting.size());
  // So the next one waits, with the window's loop running meanwhile: no
  // instance listens for it until one of the handful is done.
  TRemoteReply next;
  const std::string folder = Folder();
  Beside client([&] { next = win32ui::Exchange(folder, "get\n"); });
  ServeUntil([] { return false; }, 500ms);
  EXPECT_FALSE(client.Done()) << next.text;

  // Their answers come once the window takes their messages, and then the
  // next one's.
  std::vector<std::optional<std::string>> answers(waiting.size());
  Beside readers([&] {
    for (size_t i = 0; i < waiting.size(); ++i) answers[i] = waiting[i]->UntilClosed();
  });
  for (const MSG& m : held) ::DispatchMessageW(&m);
  EXPECT_TRUE(ServeUntil([&] { return readers.Done() && client.Done(); }, 40s));
  readers.Join();
  client.Join();
  for (const auto& a : answers) EXPECT_EQ(a, "ok frequency=3000000 link=up port=COM7\n");
  EXPECT_EQ(next.kind, TRemoteReply::Answered) << next.text;
  EXPECT_EQ(next.text, "ok frequency=3000000 link=up port=COM7");
}

TEST_F(Remote, ManyClientsAtOnceAreAllAnswered) {
  Open();
  constexpr int kClients = 30;
  const std::string folder = Folder();
  std::vector<TRemoteReply> replies(kClients);
  std::vector<std::unique_ptr<Beside>> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(
        std::make_unique<Beside>([&, i] { replies[static_cast<size_t>(i)] = win32ui::Exchange(folder, "get\n"); }));
  }
  EXPECT_TRUE(ServeUntil(
      [&] { return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->Done(); }); }, 60s));
  for (auto& c : clients) c->Join();
  for (const TRemoteReply& r : replies) EXPECT_EQ(r.text, "ok frequency=3000000 link=up port=COM7");
}

TEST_F(Remote, RaiseBringsTheWindowToTheFront) {
  Shown& s = Open();
  // Another window in the foreground, and this one minimised.
  HWND other = ::CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"other", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  ::SetForegroundWindow(other);
  ::ShowWindow(s.wnd(), SW_MINIMIZE);
  ASSERT_TRUE(::IsIconic(s.wnd()));
  ASSERT_NE(::GetForegroundWindow(), s.wnd());
  EXPECT_EQ(Ask("raise\n").text, "ok");
  EXPECT_FALSE(::IsIconic(s.wnd()));
  EXPECT_TRUE(::IsWindowVisible(s.wnd()));
  EXPECT_NE(::GetWindowLongW(s.wnd(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(::GetForegroundWindow(), s.wnd());
  // Above the other window that stays on top.
  HWND above = s.wnd();
  while ((above = ::GetWindow(above, GW_HWNDPREV)) != nullptr) EXPECT_NE(above, other);
  EXPECT_EQ(s.form().Frequency(), 3000000u);
  ::DestroyWindow(other);
}

TEST_F(Remote, OneOwnerPerChannel) {
  Shown& s = Open();
  // A second window's server for the folder starts, and leaves the channel
  // to the first. (Second windows are other processes: see the end-to-end
  // test of ddsdial.exe.)
  auto second = std::make_unique<win32ui::RemoteServer>(app::RemoteRequestHandler(s.form()), Folder(), s.wnd(),
                                                        MainWindow::kRemoteRequestMessage);
  EXPECT_FALSE(second->Listening());
  EXPECT_TRUE(s.window->Remote().Listening());
  EXPECT_EQ(Ask("set 1234\n").text, "ok");
  second.reset();
  EXPECT_EQ(Ask("get\n").text, "ok frequency=1234 link=up port=COM7");

  // The channel itself: its owner's until the owner lets go.
  auto first = std::make_unique<win32ui::TPipeChannel>();
  win32ui::TPipeChannel other;
  std::string why;
  const std::string name = win32ui::PipeNameFor(Folder() + "channel\\");
  ASSERT_EQ(first->Open(name, why), win32ui::TPipeChannel::Owned) << why;
  EXPECT_EQ(other.Open(name, why), win32ui::TPipeChannel::TakenByAnother);
  first.reset();
  EXPECT_EQ(other.Open(name, why), win32ui::TPipeChannel::Owned) << why;
}

TEST_F(Remote, ErrorBoxOfARequestKeepsTheChannelServed) {
  // The real modal box: while it waits for the user, the loop it runs
  // answers the next script, and the request that raised it gets its answer.
  Shown& s = Open(app::ErrorBoxMode::modal);
  ASSERT_TRUE(testing_support::SetReadOnly(s.dir.File("settings.ini"), true));
  TRemoteReply set, get;
  const std::string folder = Folder();
  const DWORD gui = ::GetCurrentThreadId();
  Beside setter([&] { set = win32ui::Exchange(folder, "set 7050000\n"); });
  Beside user([&] {
    HWND box = nullptr;
    for (int i = 0; i < 3000 && !(box && ::IsWindowVisible(box)); ++i) {
      box = nullptr;
      ::EnumThreadWindows(gui, FindBox, reinterpret_cast<LPARAM>(&box));
      std::this_thread::sleep_for(10ms);
    }
    if (!box) return;
    get = win32ui::Exchange(folder, "get\n");
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  EXPECT_TRUE(ServeUntil([&] { return setter.Done() && user.Done(); }, 60s));
  setter.Join();
  user.Join();
  testing_support::SetReadOnly(s.dir.File("settings.ini"), false);
  // Taken and sent, but not saved.
  EXPECT_EQ(set.text.rfind("unsaved ", 0), 0u) << set.text;
  EXPECT_EQ(get.text, "ok frequency=7050000 link=up port=COM7");
  ASSERT_EQ(s.window->ErrorBoxes().size(), 1u);
  EXPECT_EQ(s.form().ed.ShownText(), "07.050.000");
}

// The end of a session (log off, shut down): Windows may end the process
// at any moment once the window has answered WM_ENDSESSION, so the window
// ends there as Close ends it.
TEST_F(Remote, TheSessionsEndEndsTheWindowAsCloseDoes) {
  Shown& s = Open();
  s.form().About1Click();
  ASSERT_FALSE(s.shell.calls.empty());
  const std::string folder = Folder();
  ASSERT_EQ(Ask("get\n").kind, TRemoteReply::Answered);
  const size_t closesBefore = s.comm.CallsNamed({"CloseHandle"}).size();
  // A session that goes on after all changes nothing.
  EXPECT_TRUE(::SendMessageW(s.wnd(), WM_QUERYENDSESSION, 0, 0));
  ::SendMessageW(s.wnd(), WM_ENDSESSION, FALSE, 0);
  EXPECT_EQ(Ask("get\n").kind, TRemoteReply::Answered);
  EXPECT_FALSE(s.window->Closed());

  ::SendMessageW(s.wnd(), WM_ENDSESSION, TRUE, 0);
  // Before the loop comes round again (no message is served here): the
  // channel gone, the port closed, the tray icon taken away, the loop told
  // to end.
  EXPECT_EQ(win32ui::Exchange(folder, "get\n").kind, TRemoteReply::NoWindow);
  EXPECT_GT(s.comm.CallsNamed({"CloseHandle"}).size(), closesBefore);
  EXPECT_EQ(s.shell.calls.back().message, static_cast<DWORD>(NIM_DELETE));
  EXPECT_TRUE(s.window->Closed());
}

}  // namespace
