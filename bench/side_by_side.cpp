// ddsdial side by side with the floors of the same visible work, in one run:
// the plainest Qt window of its kind (bench/minimal_window.cpp), woken by a
// 3000 ms timer and repainting a 9 x 9 lamp as ddsdial does. Prints figures
// and their ratios, never judges them.
//
//   side_by_side [--runs N] [--rounds N] [--idle SECONDS] [--settle SECONDS]
//                [--trace-ticks N] [--focus WINDOW] [--tick-ratio TEXT]
//                [--ddsdial PATH] [--before PATH]
//
// --ddsdial measures another build of ddsdial; --before runs a second build
// beside it in every idle round, against the same floors (a before and after
// taken in one run).
//
// Start-up: the two programs are started alternately, N times each (10), on
// Qt's offscreen platform and, when DISPLAY is set, on X11; the time from the
// spawn to the first painted frame and the peak memory (VmHWM) at that frame
// are what the programs themselves report (ui/qt/frame_probe.h). ddsdial
// starts in a scratch program folder with ddssim plugged in as COM7.
//
// Idle, in --rounds rounds (3), each with new processes: ddsdial with ddssim
// plugged in (the link up, a message every 3000 ms), ddsdial with no device,
// the plain window with no timer, and the two floors: the plain window woken
// by a 3000 ms timer, and the same showing the other of two 9 x 9 opaque
// pictures at each tick, as ddsdial's activity lamp does (its pictures
// through the X socket, as ddsdial sends its own). All run side by side;
// after --settle seconds (5) each reports its CPU time (getrusage, all its
// threads), and again after --idle seconds (60). Each ratio is taken within
// its round. On X11 the window WINDOW (an X window id) is given the focus
// before the idle time starts, and the window manager and the focus are
// checked at its start and at its end; elsewhere the programs' own windows
// are active.
//
// System calls: ddsdial with the link up and the lamp floor, each under
// strace -f for --trace-ticks ticks (10; 0 leaves this out), counted per
// tick by call, for the GUI thread and the other threads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/drain.h"

namespace fs = std::filesystem;

namespace {

long long MonotonicNs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void SleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

struct ProbeLine {
  std::string tag;
  long long a = 0;
  long long b = 0;
};

// A started program, its probe's lines coming through a pipe (the program
// writes to /dev/fd/3). Stopped with SIGTERM and reaped with the object.
class Subject {
 public:
  Subject(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& log,
          bool probe = true) {
    int fds[2] = {-1, -1};
    if (probe && ::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    if (probe) posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    if (probe) env.emplace_back("DDSDIAL_PROBE=/dev/fd/3");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    startNs_ = MonotonicNs();
    const int rc = ::posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (probe) {
      ::close(fds[1]);
      probe_ = fds[0];
    }
    if (rc != 0) {
      pid_ = -1;
      throw std::runtime_error("cannot start " + argv[0]);
    }
  }
  ~Subject() {
    Stop();
    if (probe_ >= 0) ::close(probe_);
  }
  Subject(const Subject&) = delete;
  Subject& operator=(const Subject&) = delete;

  pid_t Pid() const { return pid_; }
  long long StartNs() const { return startNs_; }

  // The next probe line with this tag; nothing after timeoutMs or when the
  // program has gone.
  std::optional<ProbeLine> Next(const std::string& tag, int timeoutMs = 30000) {
    const long long end = MonotonicNs() + timeoutMs * 1000000LL;
    for (;;) {
      for (std::size_t eol; (eol = buffer_.find('\n')) != std::string::npos;) {
        std::istringstream in(buffer_.substr(0, eol));
        buffer_.erase(0, eol + 1);
        ProbeLine l;
        if (in >> l.tag >> l.a >> l.b && l.tag == tag) return l;
      }
      const long long left = (end - MonotonicNs()) / 1000000;
      if (left <= 0) return std::nullopt;
      pollfd p{probe_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char chunk[256];
      const ssize_t n = ::read(probe_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // The program's CPU time in µs and when it was taken.
  std::optional<ProbeLine> Cpu() {
    if (pid_ <= 0 || ::kill(pid_, SIGUSR1) != 0) return std::nullopt;
    return Next("cpu", 10000);
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300; ++i) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int probe_ = -1;
  long long startNs_ = 0;
  std::string buffer_;
};

// Runs a short command to its end; its standard output.
std::string Capture(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  std::string out;
  if (rc == 0) {
    out = testing_support::Drain(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  ::close(fds[0]);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A program folder of ddsdial's own: a copy of the executable (it finds
// settings.ini and ports/ beside its file) and, when plugged, ddssim on COM7,
// the port of the default settings.
class DialFolder {
 public:
  DialFolder(const std::string& ddsdial, const std::string& ddssim, bool plugged) {
    std::string tmpl = (fs::temp_directory_path() / "ddsdial-side-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    dir_ = tmpl;
    fs::copy_file(ddsdial, dir_ / "ddsdial");
    if (!plugged) return;
    sim_.emplace(std::vector<std::string>{ddssim, "--com", "7", dir_.string()}, std::vector<std::string>{},
                 (dir_ / "ddssim.log").string(), false);
    for (int i = 0; i < 200 && !fs::is_symlink(dir_ / "ports" / "COM7"); ++i) SleepSeconds(0.01);
    if (!fs::is_symlink(dir_ / "ports" / "COM7")) throw std::runtime_error("ddssim did not plug in COM7");
  }
  ~DialFolder() {
    sim_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Exe() const { return (dir_ / "ddsdial").string(); }
  std::string Log() const { return (dir_ / "ddsdial.log").string(); }
  // Frequency messages ddssim has received so far.
  int Messages() const {
    std::ifstream in(dir_ / "ddssim.log");
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(" rx ") != std::string::npos;
    return n;
  }

 private:
  fs::path dir_;
  std::optional<Subject> sim_;
};

struct Options {
  std::string ddsdial = DDSDIAL_PATH;
  std::string minimal = MINIMAL_WINDOW_PATH;
  std::string ddssim = DDSSIM_PATH;
  int runs = 10;
  double idleSeconds = 60;
  double settleSeconds = 5;
  int rounds = 3;
  int traceTicks = 10;
  std::string focusWindow;
  std::string tickRatio;
  std::string before;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

struct Series {
  std::vector<double> ms;
  std::vector<double> kb;
};

struct StartupFigures {
  std::string platform;
  Series dial;
  Series minimal;
};

std::string Spread(const std::vector<double>& v, const char* unit, int decimals) {
  if (v.empty()) return "no figures";
  char buf[96];
  std::snprintf(buf, sizeof buf, "median %.*f %s (min %.*f, max %.*f, n=%zu)", decimals, Median(v), unit, decimals,
                *std::min_element(v.begin(), v.end()), decimals, *std::max_element(v.begin(), v.end()), v.size());
  return buf;
}

StartupFigures MeasureStartup(const Options& o, const std::string& platform) {
  StartupFigures f{platform, {}, {}};
  DialFolder folder(o.ddsdial, o.ddssim, true);
  const std::vector<std::string> env{"QT_QPA_PLATFORM=" + platform};
  auto once = [&](const std::string& exe, const std::string& log, Series& into) {
    Subject s({exe}, env, log);
    auto frame = s.Next("frame");
    if (!frame) {
      std::printf("  %s on %s: no first frame (see %s)\n", exe.c_str(), platform.c_str(), log.c_str());
      return;
    }
    into.ms.push_back(static_cast<double>(frame->a - s.StartNs()) / 1e6);
    into.kb.push_back(static_cast<double>(frame->b));
    s.Stop();
    SleepSeconds(0.1);
  };
  // One start of each first, so that both find their files in the page cache.
  Series warm;
  once(folder.Exe(), folder.Log(), warm);
  once(o.minimal, "/dev/null", warm);
  for (int i = 0; i < o.runs; ++i) {
    once(folder.Exe(), folder.Log(), f.dial);
    once(o.minimal, "/dev/null", f.minimal);
  }
  std::printf("start-up on %s, started alternately:\n", platform.c_str());
  std::printf("  ddsdial         first frame %s\n", Spread(f.dial.ms, "ms", 1).c_str());
  std::printf("  minimal window  first frame %s\n", Spread(f.minimal.ms, "ms", 1).c_str());
  std::printf("  ddsdial         VmHWM %s\n", Spread(f.dial.kb, "kB", 0).c_str());
  std::printf("  minimal window  VmHWM %s\n", Spread(f.minimal.kb, "kB", 0).c_str());
  return f;
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// A median with the least and the most of the figures: "6.9 (6.5-7.2)".
struct Spread3 {
  std::vector<double> v;
  bool Empty() const { return v.empty(); }
  std::string Text(int decimals) const {
    if (v.empty()) return "no figure";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f (%.*f-%.*f)", decimals, Median(v), decimals,
                  *std::min_element(v.begin(), v.end()), decimals, *std::max_element(v.begin(), v.end()));
    return buf;
  }
};

// What a window manager, a focused window of our own and the focus itself
// look like on the display, checked at the start and the end of each round.
struct FocusCheck {
  bool windowManager = false;
  std::string focused;
};

FocusCheck CheckFocus() {
  FocusCheck c;
  c.windowManager = Capture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id #") != std::string::npos;
  c.focused = Capture({"xdotool", "getwindowfocus"});
  return c;
}

// The programs of one idle round, each by its part: ddsdial with the link up
// and with no device (and the same of a build to compare, with --before),
// and the floors of the platform doing the same visible work.
enum TIdleSubject : std::size_t {
  kDialUp,
  kDialNone,
  kBeforeUp,
  kBeforeNone,
  kPlainWindow,
  kTickFloor,
  kLampFloor,
  kIdleSubjects
};

struct IdleRound {
  std::array<std::optional<double>, kIdleSubjects> cpu;  // ms of CPU per minute
  int messages = 0;
  std::string loadStart, loadEnd;
  FocusCheck focusStart, focusEnd;
};

struct IdleFigures {
  std::string platform;
  std::vector<IdleRound> rounds;
  bool before = false;
};

std::optional<double> PerMinute(const std::optional<ProbeLine>& a, const std::optional<ProbeLine>& b) {
  if (!a || !b || b->a <= a->a) return std::nullopt;
  const double ms = static_cast<double>(b->b - a->b) / 1000.0;
  const double seconds = static_cast<double>(b->a - a->a) / 1e9;
  return ms * 60.0 / seconds;
}

// Gives the focus to the window holding it (a new window the manager
// activated may have taken it) and waits until it has it.
void FocusHolder(const Options& o) {
  if (o.focusWindow.empty()) return;
  // Bounded: a window manager that does not answer must not hold up the run.
  Capture({"timeout", "10", "xdotool", "windowactivate", "--sync", o.focusWindow});
  Capture({"timeout", "10", "xdotool", "windowfocus", "--sync", o.focusWindow});
}

IdleRound MeasureIdleRound(const Options& o, const std::string& platform) {
  IdleRound r;
  const std::vector<std::string> env{"QT_QPA_PLATFORM=" + platform};
  std::vector<std::string> lampEnv = env;
  // ddsdial's window is shaped, and Qt sends its pictures through the X
  // socket then; the lamp floor is made to do the same.
  lampEnv.emplace_back("QT_XCB_NO_MITSHM=1");
  DialFolder up(o.ddsdial, o.ddssim, true);
  DialFolder none(o.ddsdial, o.ddssim, false);
  std::optional<DialFolder> beforeUp, beforeNone;
  std::array<std::optional<Subject>, kIdleSubjects> s;
  s[kDialUp].emplace(std::vector<std::string>{up.Exe()}, env, up.Log());
  s[kDialNone].emplace(std::vector<std::string>{none.Exe()}, env, none.Log());
  if (!o.before.empty()) {
    beforeUp.emplace(o.before, o.ddssim, true);
    beforeNone.emplace(o.before, o.ddssim, false);
    s[kBeforeUp].emplace(std::vector<std::string>{beforeUp->Exe()}, env, beforeUp->Log());
    s[kBeforeNone].emplace(std::vector<std::string>{beforeNone->Exe()}, env, beforeNone->Log());
  }
  s[kPlainWindow].emplace(std::vector<std::string>{o.minimal}, env, "/dev/null");
  s[kTickFloor].emplace(std::vector<std::string>{o.minimal, "--tick", "3000"}, env, "/dev/null");
  s[kLampFloor].emplace(std::vector<std::string>{o.minimal, "--tick", "3000", "--lamp"}, lampEnv, "/dev/null");
  for (auto& subject : s) {
    if (subject && !subject->Next("frame")) std::printf("  idle: a program showed no frame\n");
  }
  const bool x11 = platform == "xcb" && !o.focusWindow.empty();
  if (x11) FocusHolder(o);
  SleepSeconds(o.settleSeconds);
  if (x11) r.focusStart = CheckFocus();
  r.loadStart = LoadAverage();
  std::array<std::optional<ProbeLine>, kIdleSubjects> first, last;
  for (std::size_t i = 0; i < kIdleSubjects; ++i)
    if (s[i]) first[i] = s[i]->Cpu();
  const int messagesBefore = up.Messages();
  SleepSeconds(o.idleSeconds);
  for (std::size_t i = 0; i < kIdleSubjects; ++i)
    if (s[i]) last[i] = s[i]->Cpu();
  r.messages = up.Messages() - messagesBefore;
  r.loadEnd = LoadAverage();
  if (x11) r.focusEnd = CheckFocus();
  for (std::size_t i = 0; i < kIdleSubjects; ++i) r.cpu[i] = PerMinute(first[i], last[i]);
  return r;
}

IdleFigures MeasureIdle(const Options& o, const std::string& platform) {
  IdleFigures f{platform, {}, !o.before.empty()};
  for (int i = 0; i < o.rounds; ++i) {
    std::printf("  idle round %d of %d ...\n", i + 1, o.rounds);
    std::fflush(stdout);
    f.rounds.push_back(MeasureIdleRound(o, platform));
  }
  return f;
}

// System calls of a program while idle, counted from strace's record of all
// its threads over a whole number of ticks.
struct CallCounts {
  std::map<std::string, int> gui;    // the thread that runs main
  std::map<std::string, int> other;  // every other thread
  int Total() const {
    int n = 0;
    for (const auto& [name, count] : gui) n += count;
    for (const auto& [name, count] : other) n += count;
    return n;
  }
};

// strace -f writes "TID name(args) = result" per call; a call that waits
// while another thread runs is cut in two, "name(args <unfinished ...>" and
// "TID <... name resumed> ...": counted once, at its start.
CallCounts ParseTrace(const std::string& file, pid_t mainThread) {
  CallCounts c;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    long tid = 0;
    if (!(words >> tid)) continue;
    std::string rest;
    std::getline(words, rest);
    const std::size_t at = rest.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    rest.erase(0, at);
    if (rest.rfind("<...", 0) == 0 || rest.rfind("+++", 0) == 0 || rest.rfind("---", 0) == 0) continue;
    const std::size_t paren = rest.find('(');
    if (paren == std::string::npos || paren == 0) continue;
    (tid == mainThread ? c.gui : c.other)[rest.substr(0, paren)]++;
  }
  return c;
}

struct SyscallFigures {
  int ticks = 0;
  std::optional<CallCounts> dial;
  std::optional<CallCounts> lamp;
  std::string load;
  std::string focus;
};

SyscallFigures MeasureSyscalls(const Options& o, const std::string& platform) {
  SyscallFigures f;
  if (o.traceTicks <= 0) return f;
  const std::string strace = Capture({"sh", "-c", "command -v strace"});
  if (strace.empty()) {
    std::printf("  system calls: no strace here\n");
    return f;
  }
  const std::vector<std::string> env{"QT_QPA_PLATFORM=" + platform};
  std::vector<std::string> lampEnv = env;
  lampEnv.emplace_back("QT_XCB_NO_MITSHM=1");
  DialFolder up(o.ddsdial, o.ddssim, true);
  Subject dial({up.Exe()}, env, up.Log());
  Subject lamp({o.minimal, "--tick", "3000", "--lamp"}, lampEnv, "/dev/null");
  if (!dial.Next("frame") || !lamp.Next("frame")) {
    std::printf("  system calls: a program showed no frame\n");
    return f;
  }
  const bool x11 = platform == "xcb" && !o.focusWindow.empty();
  if (x11) FocusHolder(o);
  SleepSeconds(o.settleSeconds);
  const fs::path dialTrace = fs::temp_directory_path() / ("ddsdial-trace-" + std::to_string(::getpid()) + "-dial");
  const fs::path lampTrace = fs::temp_directory_path() / ("ddsdial-trace-" + std::to_string(::getpid()) + "-lamp");
  f.load = LoadAverage();
  {
    Subject traceDial({strace, "-f", "-qq", "-o", dialTrace.string(), "-p", std::to_string(dial.Pid())}, {},
                      "/dev/null", false);
    Subject traceLamp({strace, "-f", "-qq", "-o", lampTrace.string(), "-p", std::to_string(lamp.Pid())}, {},
                      "/dev/null", false);
    // Both tick every 3000 ms: a time of whole ticks holds as many of each,
    // whichever moment it starts at.
    SleepSeconds(3.0 * o.traceTicks);
  }
  f.ticks = o.traceTicks;
  f.dial = ParseTrace(dialTrace.string(), dial.Pid());
  f.lamp = ParseTrace(lampTrace.string(), lamp.Pid());
  std::error_code ec;
  fs::remove(dialTrace, ec);
  fs::remove(lampTrace, ec);
  if (x11) {
    const FocusCheck c = CheckFocus();
    f.focus = c.focused == o.focusWindow ? "held" : "MOVED to " + c.focused;
  }
  return f;
}

std::string Ms(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", v);
  return buf;
}

std::string Kb(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f kB", v);
  return buf;
}

std::string Ratio(double a, double b) {
  if (b <= 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", a / b);
  return buf;
}

void Row(const std::string& figure, const std::string& dial, const std::string& floor, const std::string& ratio,
         const std::string& goal) {
  std::printf("| %-58s | %-20s | %-20s | %-18s | %-6s |\n", figure.c_str(), dial.c_str(), floor.c_str(), ratio.c_str(),
              goal.c_str());
}

// ddsdial's CPU per minute in each round, its floor's, and their ratio round
// by round.
struct IdleRow {
  Spread3 dial, floor, ratio;
};

IdleRow IdleRowOf(const IdleFigures& idle, TIdleSubject dial, TIdleSubject floor) {
  IdleRow row;
  for (const IdleRound& r : idle.rounds) {
    if (r.cpu[dial]) row.dial.v.push_back(*r.cpu[dial]);
    if (r.cpu[floor]) row.floor.v.push_back(*r.cpu[floor]);
    if (r.cpu[dial] && r.cpu[floor] && *r.cpu[floor] > 0) row.ratio.v.push_back(*r.cpu[dial] / *r.cpu[floor]);
  }
  return row;
}

std::string FocusNote(const FocusCheck& c, const Options& o) {
  std::string note = c.windowManager ? "window manager up, " : "NO WINDOW MANAGER, ";
  note += c.focused == o.focusWindow ? "focus on " + o.focusWindow : "THE FOCUS MOVED to " + c.focused;
  return note;
}

double Sum(const std::map<std::string, int>& m) {
  double n = 0;
  for (const auto& [name, count] : m) n += count;
  return n;
}

void PrintCalls(const char* who, const CallCounts& c, int ticks) {
  auto list = [ticks](const std::map<std::string, int>& m) {
    std::vector<std::pair<int, std::string>> byCount;
    for (const auto& [name, count] : m) byCount.emplace_back(-count, name);
    std::sort(byCount.begin(), byCount.end());
    std::string out;
    for (const auto& [count, name] : byCount) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%s%s %.1f", out.empty() ? "" : ", ", name.c_str(),
                    static_cast<double>(-count) / ticks);
      out += buf;
    }
    return out.empty() ? std::string("none") : out;
  };
  std::printf("  %-12s GUI thread %.1f per tick: %s\n", who, Sum(c.gui) / ticks, list(c.gui).c_str());
  std::printf("  %-12s other threads %.1f per tick: %s\n", "", Sum(c.other) / ticks, list(c.other).c_str());
}

void PrintTable(const std::vector<StartupFigures>& startup, const IdleFigures& idle, const SyscallFigures& calls,
                const Options& o) {
  const std::string idleWhere = idle.platform == "xcb" ? "X11" : idle.platform;
  std::printf("\nidle rounds (%s, %.0f s each after %.0f s to settle; CPU ms per minute):\n", idleWhere.c_str(),
              o.idleSeconds, o.settleSeconds);
  for (std::size_t i = 0; i < idle.rounds.size(); ++i) {
    const IdleRound& r = idle.rounds[i];
    auto v = [&r](TIdleSubject s) { return r.cpu[s] ? Ms(*r.cpu[s]) : std::string("-"); };
    std::printf("  round %zu: link up %s, no device %s", i + 1, v(kDialUp).c_str(), v(kDialNone).c_str());
    if (idle.before) std::printf(", before: link up %s, no device %s", v(kBeforeUp).c_str(), v(kBeforeNone).c_str());
    std::printf("; lamp floor %s, tick floor %s, window with no timer %s; %d messages; load %s -> %s\n",
                v(kLampFloor).c_str(), v(kTickFloor).c_str(), v(kPlainWindow).c_str(), r.messages, r.loadStart.c_str(),
                r.loadEnd.c_str());
    if (idle.platform == "xcb" && !o.focusWindow.empty()) {
      std::printf("           at the start: %s; at the end: %s\n", FocusNote(r.focusStart, o).c_str(),
                  FocusNote(r.focusEnd, o).c_str());
    }
  }

  std::printf("\n");
  Row("figure", "ddsdial", "floor", "ratio", "goal");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(60, '-').c_str(), std::string(22, '-').c_str(),
              std::string(22, '-').c_str(), std::string(20, '-').c_str(), std::string(8, '-').c_str());
  char rounds[32];
  std::snprintf(rounds, sizeof rounds, "%zu rounds", idle.rounds.size());
  struct {
    const char* name;
    TIdleSubject dial;
    TIdleSubject floor;
  } idleRows[] = {
      {"idle CPU ms/min, link up", kDialUp, kLampFloor},
      {"idle CPU ms/min, no device", kDialNone, kTickFloor},
      {"  the same, --before build, link up", kBeforeUp, kLampFloor},
      {"  the same, --before build, no device", kBeforeNone, kTickFloor},
  };
  for (const auto& r : idleRows) {
    if ((r.dial == kBeforeUp || r.dial == kBeforeNone) && !idle.before) continue;
    const IdleRow row = IdleRowOf(idle, r.dial, r.floor);
    Row(std::string(r.name) + " (" + idleWhere + ", " + rounds + ")", row.dial.Text(1), row.floor.Text(1),
        row.ratio.Text(2), "<= 1.4");
  }
  for (const auto& s : startup) {
    const std::string where = s.platform == "xcb" ? "X11" : s.platform;
    const Spread3 d{s.dial.ms}, m{s.minimal.ms};
    Row("start to first frame ms, " + where + " (" + std::to_string(s.dial.ms.size()) + " alternate starts)", d.Text(1),
        m.Text(1), Ratio(Median(s.dial.ms), Median(s.minimal.ms)), "<= 1.10");
  }
  for (const auto& s : startup) {
    const std::string where = s.platform == "xcb" ? "X11" : s.platform;
    const double d = Median(s.dial.kb), m = Median(s.minimal.kb);
    Row("peak memory at first frame (VmHWM), " + where, Kb(d), Kb(m), Ratio(d, m), "");
  }
  if (calls.dial && calls.lamp && calls.ticks > 0) {
    char d[32], l[32];
    std::snprintf(d, sizeof d, "%.1f", calls.dial->Total() / static_cast<double>(calls.ticks));
    std::snprintf(l, sizeof l, "%.1f", calls.lamp->Total() / static_cast<double>(calls.ticks));
    Row("system calls per tick, link up (" + std::to_string(calls.ticks) + " ticks, strace -f)", d, l,
        Ratio(calls.dial->Total(), calls.lamp->Total()), "");
  }
  if (!o.tickRatio.empty()) Row("one tick (presence + send) vs direct lstat + stat + write", "", "", o.tickRatio, "");

  std::printf(
      "\nfloors: link up against the minimal Qt window repainting a 9 x 9 lamp every 3000 ms, no device\n"
      "against the same window woken every 3000 ms, start-up against the minimal Qt window; each ratio is\n"
      "taken round by round (start-up: of the medians), all in this run; figures are median (min-max).\n");
  if (calls.dial && calls.lamp && calls.ticks > 0) {
    std::printf("\nsystem calls per tick, link up, over %d ticks (load %s, focus %s):\n", calls.ticks,
                calls.load.c_str(), calls.focus.empty() ? "-" : calls.focus.c_str());
    PrintCalls("ddsdial", *calls.dial, calls.ticks);
    PrintCalls("lamp floor", *calls.lamp, calls.ticks);
  }
}

// The whole of text as a number; nothing when any of it is not.
std::optional<long> Integer(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0) return std::nullopt;
  return n;
}
std::optional<double> Seconds(const char* text) {
  char* end = nullptr;
  errno = 0;
  const double s = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno != 0) return std::nullopt;
  return s;
}

std::optional<Options> Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) return std::nullopt;
    ++i;
    if (a == "--runs") {
      const auto n = Integer(v);
      if (!n) return std::nullopt;
      o.runs = static_cast<int>(std::clamp(*n, 1L, long{INT_MAX}));
    } else if (a == "--idle") {
      const auto s = Seconds(v);
      if (!s) return std::nullopt;
      o.idleSeconds = std::max(1.0, *s);
    } else if (a == "--settle") {
      const auto s = Seconds(v);
      if (!s) return std::nullopt;
      o.settleSeconds = std::max(0.0, *s);
    } else if (a == "--rounds") {
      const auto n = Integer(v);
      if (!n) return std::nullopt;
      o.rounds = static_cast<int>(std::clamp(*n, 1L, 100L));
    } else if (a == "--trace-ticks") {
      const auto n = Integer(v);
      if (!n) return std::nullopt;
      o.traceTicks = static_cast<int>(std::clamp(*n, 0L, 1000L));
    } else if (a == "--before") {
      o.before = v;
    } else if (a == "--focus") {
      o.focusWindow = v;
    } else if (a == "--tick-ratio") {
      o.tickRatio = v;
    } else if (a == "--ddsdial") {
      o.ddsdial = v;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  auto o = Parse(argc, argv);
  if (!o) {
    std::fprintf(stderr,
                 "usage: side_by_side [--runs N] [--rounds N] [--idle SECONDS] [--settle SECONDS] "
                 "[--trace-ticks N] [--focus WINDOW] [--tick-ratio TEXT] [--ddsdial PATH] [--before PATH]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  try {
    std::vector<std::string> platforms{"offscreen"};
    const char* display = std::getenv("DISPLAY");
    if (display && *display) platforms.push_back("xcb");
    std::vector<StartupFigures> startup;
    for (const auto& p : platforms) startup.push_back(MeasureStartup(*o, p));
    std::printf("idle: %d rounds of %.0f s after %.0f s to settle, all side by side on %s ...\n", o->rounds,
                o->idleSeconds, o->settleSeconds, platforms.back().c_str());
    std::fflush(stdout);
    const IdleFigures idle = MeasureIdle(*o, platforms.back());
    std::printf("system calls: %d ticks under strace ...\n", o->traceTicks);
    std::fflush(stdout);
    const SyscallFigures calls = MeasureSyscalls(*o, platforms.back());
    PrintTable(startup, idle, calls, *o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "side_by_side: %s\n", e.what());
    return 1;
  }
  return 0;
}
