// ddsdial side by side with the plainest Qt window of its kind
// (bench/minimal_window.cpp), in one run. Prints figures, never judges them.
//
//   side_by_side [--runs N] [--idle SECONDS] [--settle SECONDS]
//                [--focus WINDOW] [--tick-ratio TEXT] [--ddsdial PATH]
//
// --ddsdial measures another build of ddsdial (an older one, for a before
// and after) against the same minimal window.
//
// Start-up: the two programs are started alternately, N times each, on Qt's
// offscreen platform and, when DISPLAY is set, on X11; the time from the
// spawn to the first painted frame and the peak memory (VmHWM) at that frame
// are what the programs themselves report (ui/qt/frame_probe.h). ddsdial
// starts in a scratch program folder with ddssim plugged in as COM7.
//
// Idle: ddsdial with ddssim plugged in (the link up, a message every
// 3000 ms), ddsdial with no device, and the plain window run side by side,
// with two floors of the platform beside them: the plain window woken by a
// 3000 ms timer, and the same showing the other of two 9 x 9 opaque pictures
// at each tick, as ddsdial's activity lamp does (its pictures through the X
// socket, as ddsdial sends its own);
// after --settle seconds each reports its CPU time (getrusage, all its
// threads), and again after --idle seconds. On X11 the window WINDOW (an X
// window id) is given the focus before the idle time starts and is checked to
// still hold it at the end; elsewhere the programs' own windows are active.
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
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
  std::string focusWindow;
  std::string tickRatio;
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

struct IdleFigures {
  std::string platform;
  std::optional<double> linkUp;     // ms of CPU per minute
  std::optional<double> noDevice;   // ms of CPU per minute
  std::optional<double> minimal;    // ms of CPU per minute
  std::optional<double> tickFloor;  // the plain window woken every 3000 ms
  std::optional<double> lampFloor;  // ... repainting a 9 x 9 picture each time
  int messages = 0;
  std::string focusNote;
};

std::optional<double> PerMinute(const std::optional<ProbeLine>& a, const std::optional<ProbeLine>& b) {
  if (!a || !b || b->a <= a->a) return std::nullopt;
  const double ms = static_cast<double>(b->b - a->b) / 1000.0;
  const double seconds = static_cast<double>(b->a - a->a) / 1e9;
  return ms * 60.0 / seconds;
}

IdleFigures MeasureIdle(const Options& o, const std::string& platform) {
  IdleFigures f{platform, {}, {}, {}, {}, {}, 0, {}};
  DialFolder up(o.ddsdial, o.ddssim, true);
  DialFolder none(o.ddsdial, o.ddssim, false);
  const std::vector<std::string> env{"QT_QPA_PLATFORM=" + platform};
  Subject dialUp({up.Exe()}, env, up.Log());
  Subject dialNone({none.Exe()}, env, none.Log());
  Subject minimal({o.minimal}, env, "/dev/null");
  Subject tickFloor({o.minimal, "--tick", "3000"}, env, "/dev/null");
  std::vector<std::string> lampEnv = env;
  lampEnv.emplace_back("QT_XCB_NO_MITSHM=1");
  Subject lampFloor({o.minimal, "--tick", "3000", "--lamp"}, lampEnv, "/dev/null");
  for (Subject* s : {&dialUp, &dialNone, &minimal, &tickFloor, &lampFloor}) {
    if (!s->Next("frame")) std::printf("  idle: a program showed no frame\n");
  }
  const bool x11 = platform == "xcb" && !o.focusWindow.empty();
  if (x11) Capture({"xdotool", "windowfocus", "--sync", o.focusWindow});
  SleepSeconds(o.settleSeconds);
  auto a1 = dialUp.Cpu(), b1 = dialNone.Cpu(), c1 = minimal.Cpu(), d1 = tickFloor.Cpu(), e1 = lampFloor.Cpu();
  const int messagesBefore = up.Messages();
  SleepSeconds(o.idleSeconds);
  auto a2 = dialUp.Cpu(), b2 = dialNone.Cpu(), c2 = minimal.Cpu(), d2 = tickFloor.Cpu(), e2 = lampFloor.Cpu();
  f.messages = up.Messages() - messagesBefore;
  f.linkUp = PerMinute(a1, a2);
  f.noDevice = PerMinute(b1, b2);
  f.minimal = PerMinute(c1, c2);
  f.tickFloor = PerMinute(d1, d2);
  f.lampFloor = PerMinute(e1, e2);
  if (x11) {
    const std::string focus = Capture({"xdotool", "getwindowfocus"});
    f.focusNote = focus == o.focusWindow ? "window " + o.focusWindow + " held the focus throughout the check"
                                         : "THE FOCUS MOVED to window " + focus + ": figures include a focused window";
  } else {
    f.focusNote = "no X display: each program's own window is active";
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

std::string OrNone(const std::optional<double>& v) { return v ? Ms(*v) : std::string("no figure"); }

void Row(const std::string& figure, const std::string& dial, const std::string& minimal, const std::string& ratio) {
  std::printf("| %-66s | %-12s | %-14s | %-6s |\n", figure.c_str(), dial.c_str(), minimal.c_str(), ratio.c_str());
}

void PrintTable(const std::vector<StartupFigures>& startup, const IdleFigures& idle, const Options& o) {
  std::printf("\n");
  Row("figure", "ddsdial", "minimal window", "ratio");
  std::printf("|%s|%s|%s|%s|\n", std::string(68, '-').c_str(), std::string(14, '-').c_str(),
              std::string(16, '-').c_str(), std::string(8, '-').c_str());
  const std::string idleWhere = idle.platform == "xcb" ? "X11" : idle.platform;
  char perMinute[160];
  std::snprintf(perMinute, sizeof perMinute, "CPU per minute, idle, link up (%d messages in %.0f s), %s", idle.messages,
                o.idleSeconds, idleWhere.c_str());
  Row(perMinute, OrNone(idle.linkUp), OrNone(idle.minimal),
      idle.linkUp && idle.minimal ? Ratio(*idle.linkUp, *idle.minimal) : "-");
  Row("CPU per minute, idle, no device, " + idleWhere, OrNone(idle.noDevice), OrNone(idle.minimal),
      idle.noDevice && idle.minimal ? Ratio(*idle.noDevice, *idle.minimal) : "-");
  for (const auto& s : startup) {
    const std::string where = s.platform == "xcb" ? "X11" : s.platform;
    const double d = Median(s.dial.ms), m = Median(s.minimal.ms);
    Row("start to first painted frame, " + where + " (median of " + std::to_string(s.dial.ms.size()) + ")", Ms(d),
        Ms(m), Ratio(d, m));
  }
  for (const auto& s : startup) {
    const std::string where = s.platform == "xcb" ? "X11" : s.platform;
    const double d = Median(s.dial.kb), m = Median(s.minimal.kb);
    Row("peak memory at first frame (VmHWM), " + where, Kb(d), Kb(m), Ratio(d, m));
  }
  if (!o.tickRatio.empty()) Row("one tick (presence + send) vs direct lstat + stat + write", "", "", o.tickRatio);
  std::printf("\nplatform floor, in the same idle run (CPU per minute):\n");
  std::printf("  minimal window woken by a 3000 ms timer                        %-10s (ddsdial, no device: %s)\n",
              OrNone(idle.tickFloor).c_str(), OrNone(idle.noDevice).c_str());
  std::printf("  the same, showing another 9 x 9 opaque picture at each tick    %-10s (ddsdial, link up: %s)\n",
              OrNone(idle.lampFloor).c_str(), OrNone(idle.linkUp).c_str());
  std::printf("\nidle: %s\n", idle.focusNote.c_str());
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
                 "usage: side_by_side [--runs N] [--idle SECONDS] [--settle SECONDS] [--focus WINDOW] "
                 "[--tick-ratio TEXT] [--ddsdial PATH]\n");
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  try {
    std::vector<std::string> platforms{"offscreen"};
    const char* display = std::getenv("DISPLAY");
    if (display && *display) platforms.push_back("xcb");
    std::vector<StartupFigures> startup;
    for (const auto& p : platforms) startup.push_back(MeasureStartup(*o, p));
    std::printf("idle for %.0f s after %.0f s to settle, the five side by side on %s ...\n", o->idleSeconds,
                o->settleSeconds, platforms.back().c_str());
    std::fflush(stdout);
    const IdleFigures idle = MeasureIdle(*o, platforms.back());
    PrintTable(startup, idle, *o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "side_by_side: %s\n", e.what());
    return 1;
  }
  return 0;
}
