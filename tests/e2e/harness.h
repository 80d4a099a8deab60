// What the end-to-end tests run: the real ddsdial, copied into a scratch
// program folder so that its settings.ini and ports/ are beside it, and the
// simulated generator ddssim plugged in there. The tests watch only what the
// program produces: bytes on the line, opens of the device, settings.ini, and
// the program's descriptors and threads in /proc.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/test_dir.h"
#include "tests/drain.h"

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// This process's environment with extraEnv's NAME=value entries applied in
// order, each in place of an entry of the same name before it (getenv would
// find the first).
inline std::vector<std::string> Environment(const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const auto& x : extraEnv) {
    const std::string name = x.substr(0, x.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    env.push_back(x);
  }
  return env;
}

// The C strings of strings, ending in a null pointer, as exec takes them;
// they point into strings.
inline std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// A child process; killed and reaped with the object.
class Child {
 public:
  // argv[0] is looked up in PATH. extraEnv entries ("NAME=value") take the
  // place of inherited ones of the same name. pipes: standard input and
  // output connected to the parent; otherwise /dev/null in and logFile (or
  // /dev/null) out.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, bool pipes,
        const std::string& logFile = "/dev/null") {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (pipes) {
      if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
      posix_spawn_file_actions_adddup2(&fa, in[0], 0);
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
      posix_spawn_file_actions_addclose(&fa, in[1]);
      posix_spawn_file_actions_addclose(&fa, out[0]);
    } else {
      posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&fa, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    }
    posix_spawn_file_actions_addopen(&fa, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::vector<std::string> argStrings = argv, env = Environment(extraEnv);
    std::vector<char*> args = CStrings(argStrings), envp = CStrings(env);
    int rc = ::posix_spawnp(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (pipes) {
      ::close(in[0]);
      ::close(out[1]);
      in_ = in[1];
      out_ = out[0];
      ::fcntl(in_, F_SETFD, FD_CLOEXEC);
      ::fcntl(out_, F_SETFD, FD_CLOEXEC);
    }
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  }
  ~Child() {
    Stop();
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  int In() const { return in_; }
  int Out() const { return out_; }

  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      exitStatus_ = status;
      pid_ = -1;
      return false;
    }
    return true;
  }

  // Waits for the end; the exit code, or -1 for a signal.
  int Wait() {
    if (pid_ > 0) {
      ::waitpid(pid_, &exitStatus_, 0);
      pid_ = -1;
    }
    return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : -1;
  }

  void Stop() {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 300 && Running(); ++i) std::this_thread::sleep_for(10ms);
    if (Running()) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &exitStatus_, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int exitStatus_ = 0;
};

// ddssim with its output collected line by line. An empty programDir gives
// ddssim no program folder: the options say where it plugs in (--link).
class Sim {
 public:
  // programDir: the folder of a ddsdial, or its executable; env: added to ours.
  Sim(const std::string& programDir, std::vector<std::string> options, const std::vector<std::string>& env = {})
      : child_(Argv(programDir, std::move(options)), env, true) {
    reader_ = std::thread([this] { Read(); });
  }
  ~Sim() {
    child_.Stop();
    if (reader_.joinable()) reader_.join();
  }

  pid_t Pid() const { return child_.Pid(); }

  void Command(const std::string& line) {
    std::string l = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(child_.In(), l.data(), l.size());
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(m_);
    return lines_;
  }

  // The events of ddssim's lines, without their time stamps.
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    for (const auto& l : Lines()) out.push_back(l.size() > 13 ? l.substr(13) : l);
    return out;
  }

  // Waits until the count of events starting with prefix reaches count;
  // false after the deadline.
  bool WaitFor(const std::string& prefix, size_t count = 1, std::chrono::milliseconds deadline = 12s) {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, deadline, [&] { return CountLocked(prefix) >= count; });
  }

  size_t Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(m_);
    return CountLocked(prefix);
  }

  // Received messages, e.g. "19200 8N1 \"3000000\"".
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const auto& e : Events()) {
      if (e.rfind("rx ", 0) == 0) out.push_back(e.substr(3));
    }
    return out;
  }

  std::string Transcript() {
    std::string t;
    for (const auto& l : Lines()) t += l + "\n";
    return t;
  }

 private:
  static std::vector<std::string> Argv(const std::string& dir, std::vector<std::string> options) {
    std::vector<std::string> a{DDSSIM_PATH};
    a.insert(a.end(), options.begin(), options.end());
    if (!dir.empty()) a.push_back(dir);
    return a;
  }

  size_t CountLocked(const std::string& prefix) const {
    size_t n = 0;
    for (const auto& l : lines_) {
      if (l.size() > 13 && l.compare(13, prefix.size(), prefix) == 0) ++n;
    }
    return n;
  }

  void Read() {
    std::string buf;
    char chunk[4096];
    for (;;) {
      ssize_t n = ::read(child_.Out(), chunk, sizeof chunk);
      if (n <= 0) break;
      buf.append(chunk, static_cast<size_t>(n));
      std::lock_guard<std::mutex> lock(m_);
      for (size_t eol; (eol = buf.find('\n')) != std::string::npos;) {
        lines_.push_back(buf.substr(0, eol));
        buf.erase(0, eol + 1);
      }
      cv_.notify_all();
    }
  }

  Child child_;
  std::thread reader_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> lines_;
};

// Runs a command to its end; what it wrote to standard output.
inline std::string Output(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
  Child c(argv, env, true);
  ::close(c.In());
  std::string out = testing_support::Drain(c.Out());
  c.Wait();
  return out;
}

// How a program that ran to its end ended.
struct Ran {
  int exitCode = -1;  // -1: ended by a signal
  int signal = 0;     // the signal that ended it
  bool ended = true;  // false: still running at the deadline, and killed
  std::string out, err;
};

// Runs a program to its end (argv[0] is looked up in PATH), or until the
// deadline; its standard output and error apart.
inline Ran RunToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                    std::chrono::milliseconds deadline = std::chrono::minutes(2)) {
  testing_support::TestDir scratch;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, scratch.File("out").c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, scratch.File("err").c_str(), O_WRONLY | O_CREAT, 0644);
  std::vector<std::string> argStrings = argv, env = Environment(extraEnv);
  std::vector<char*> args = CStrings(argStrings), envp = CStrings(env);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  Ran ran;
  if (rc != 0) return ran;
  int status = 0;
  const auto end = Clock::now() + deadline;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      ran.ended = false;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ran.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  ran.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  ran.out = scratch.Read("out");
  ran.err = scratch.Read("err");
  return ran;
}

// An X server of the test's own: Xvfb on a display number it picks itself,
// bare, so nobody activates or places a window; or with openbox managing
// its windows, as a desktop's window manager does. screen: Xvfb's
// WIDTHxHEIGHTxDEPTH.
class XServer {
 public:
  enum TManager { bare, openbox };
  explicit XServer(TManager manager = bare, const std::string& screen = "1024x768x24")
      : child_({"Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"}, {}, true) {
    std::string number;
    char c = 0;
    while (::read(child_.Out(), &c, 1) == 1 && c != '\n') number += c;
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    display_ = ":" + number;
    if (manager == bare) return;
    wm_ = std::make_unique<Child>(std::vector<std::string>{"openbox", "--sm-disable"}, Env(), false);
    // It manages windows from the moment it names itself on the root window.
    for (int i = 0;
         i < 500 && Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  const std::string& Display() const { return display_; }
  std::vector<std::string> Env() const { return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb"}; }

  // The first visible window of process pid, once it is there ("" when none
  // comes).
  std::string WindowOf(pid_t pid) const {
    std::string id =
        Output({"timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)}, Env());
    return id.substr(0, id.find('\n'));
  }
  // Runs an X client on this display to its end; its standard output.
  std::string Run(const std::vector<std::string>& argv) const { return Output(argv, Env()); }

  // The top-level windows of the programs, the top-most first, as numbers
  // in the form xdotool gives them. A window manager lists them bottom
  // first (_NET_CLIENT_LIST_STACKING); without one, xwininfo lists the
  // root's children top-most first.
  std::vector<std::string> Stacking() const {
    std::vector<std::string> out;
    const auto decimal = [](const std::string& hex) { return std::to_string(std::stoul(hex, nullptr, 16)); };
    const std::string managed = Run({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    if (managed.find("window id #") != std::string::npos) {
      for (size_t at = managed.find("0x"); at != std::string::npos; at = managed.find("0x", at + 2)) {
        out.insert(out.begin(), decimal(managed.substr(at, managed.find_first_of(", \n", at) - at)));
      }
      return out;
    }
    const std::string tree = Run({"xwininfo", "-root", "-children"});
    for (size_t at = tree.find("\n     0x"); at != std::string::npos; at = tree.find("\n     0x", at + 1)) {
      out.push_back(decimal(tree.substr(at + 6, tree.find(' ', at + 6) - at - 6)));
    }
    return out;
  }
  // The window that has the keyboard's focus, as xdotool names it.
  std::string Focused() const {
    const std::string id = Run({"xdotool", "getwindowfocus"});
    return id.substr(0, id.find('\n'));
  }
  void Xdotool(std::vector<std::string> args) const {
    args.insert(args.begin(), "xdotool");
    Run(args);
  }

 private:
  Child child_;
  std::string display_;
  // Ends before the X server does.
  std::unique_ptr<Child> wm_;
};

// A program folder with its own copy of ddsdial.
class Dial {
 public:
  explicit Dial(const std::optional<std::string>& settings = std::nullopt) {
    std::filesystem::copy_file(DDSDIAL_PATH, dir_.File("ddsdial"));
    if (settings) dir_.Write("settings.ini", *settings);
  }
  const testing_support::TestDir& Dir() const { return dir_; }

  // env: more NAME=value entries (its standard output and error go to the
  // folder's log); launcher: what runs ddsdial (e.g. setpriv
  // and its options). The window's channel for scripts goes into a runtime
  // folder of the Dial's own unless env names another.
  void Start(const std::vector<std::string>& env = {}, std::vector<std::string> launcher = {}) {
    ::chmod(runtime_.path().c_str(), 0700);
    std::vector<std::string> e{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime_.path()};
    e.insert(e.end(), env.begin(), env.end());
    launcher.push_back(dir_.File("ddsdial"));
    child_ = std::make_unique<Child>(launcher, e, false, dir_.File("log"));
  }
  // On the given X server instead of the offscreen platform; env: more
  // NAME=value entries.
  void Start(const XServer* x, const std::vector<std::string>& env = {}) {
    // No session bus: nothing of the test reaches a desktop it runs on.
    std::vector<std::string> e{"DISPLAY=" + x->Display(), "QT_QPA_PLATFORM=xcb",
                               "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
    e.insert(e.end(), env.begin(), env.end());
    Start(e);
  }
  bool Running() { return child_ && child_->Running(); }
  // Waits for the end; the exit code, or -1 for a signal.
  int Wait() { return child_ ? child_->Wait() : -1; }
  void Stop() { child_.reset(); }
  pid_t Pid() const { return child_ ? child_->Pid() : -1; }

  // Where the program's descriptors lead, e.g. "/dev/pts/3".
  std::vector<std::string> FdTargets() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(Pid()) + "/fd", ec)) {
      std::error_code rec;
      out.push_back(std::filesystem::read_symlink(e.path(), rec).string());
    }
    return out;
  }
  size_t FdCount() const { return FdTargets().size(); }
  size_t ThreadCount() const {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(Pid()) + "/task", ec);
         it != std::filesystem::directory_iterator(); ++it)
      ++n;
    return n;
  }
  // Also when the device has gone and the link reads "/dev/pts/3 (deleted)".
  bool Holds(const std::string& device) const {
    for (const auto& t : FdTargets()) {
      if (t == device || t.rfind(device + " ", 0) == 0) return true;
    }
    return false;
  }

 private:
  testing_support::TestDir dir_;
  testing_support::TestDir runtime_;
  std::unique_ptr<Child> child_;
};

// A folder of the test's own for the windows' scripts' channels, as the
// user's $XDG_RUNTIME_DIR, open to its owner alone.
class RuntimeFolder {
 public:
  RuntimeFolder() { ::chmod(dir_.path().c_str(), 0700); }
  std::string Path() const { return dir_.path().substr(0, dir_.path().size() - 1); }
  std::string EnvEntry() const { return "XDG_RUNTIME_DIR=" + Path(); }

 private:
  testing_support::TestDir dir_;
};

// A frequency message as ddssim reports it.
inline std::string Message(const std::string& hertz) { return "19200 8N1 \"" + hertz + "\""; }

inline bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

// Polls cond every 20 ms until it holds; false after the deadline.
inline bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds deadline = 12s) {
  const auto end = Clock::now() + deadline;
  while (Clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return cond();
}

// The frequency of the first message the generator gets from now on: the
// last one it reported may still have been on its way.
inline std::string NextMessage(Sim& sim) {
  const size_t seen = sim.Count("rx ");
  if (!sim.WaitFor("rx ", seen + 2)) return "nothing: " + sim.Transcript();
  return sim.Messages()[seen + 1];
}

}  // namespace e2e
