// The link's costs on the GUI thread and to the user:
//  - one whole tick (presence test + write of the frequency) on a pty, and
//    the floor under it: what the tick needs of the system, a direct lstat
//    and stat of the port's link and a write of the message; their ratio;
//  - a tick whose write the generator does not take (it ends at the write time-out);
//  - the real ddsdial from its start to the first frequency message on the line;
//  - the real ddsdial's share of a core while the generator sends it bytes
//    one at a time, quiet, at 1530 and at 1920 bytes a second.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/Unit1.h"
#include "serial/BCPorts.h"
#include "serial/linux/port_namespace.h"
#include "serial/main_thread.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"
#include "tests/drain.h"
#include "tests/e2e/harness.h"
#include "tools/pty_device.h"

namespace {

using testing_support::Drain;

// Between two ticks, as between two in the program: the window's loop has
// served what the port's event thread handed over after the last write, and
// that thread is back in its wait. Without this a hand-over nobody serves
// would leave the event thread blocked from the first write on, and the
// writes after it would wake nobody.
void Settle() {
  comm::ServeMainThread();
  std::this_thread::sleep_for(std::chrono::microseconds(200));
  comm::ServeMainThread();
}

struct Connected {
  testing_support::TestDir dir;
  ports::PortNamespace ns{dir.path()};
  ddssim::PtyDevice device{dir.path(), 7};
  testing_support::FakeView view;
  std::unique_ptr<app::TForm1> form;

  Connected() {
    ports::SetDefaultNamespace(&ns);
    device.Plug();
    form = std::make_unique<app::TForm1>(view, dir.path());
    // Ticks one after the other as fast as they go, each one period after the
    // last for the form's cadence.
    form->Clock = testing_support::OnePeriodPerTick();
    form->FormCreate();
  }
  ~Connected() {
    form->FormDestroy();
    form.reset();
    ports::SetDefaultNamespace(nullptr);
  }
};

void BM_Tick(benchmark::State& state) {
  Connected c;
  if (!c.form->LinkReady()) {
    state.SkipWithError("the pty did not connect");
    return;
  }
  for (auto _ : state) {
    c.form->Timer1Timer();
    state.PauseTiming();
    if (Drain(c.device.Master()) != "3000000") state.SkipWithError("wrong message");
    Settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

// The two halves of the tick: the presence test, and the write of the
// message with what it hands to the event thread.
void BM_TickPresence(benchmark::State& state) {
  Connected c;
  for (auto _ : state) benchmark::DoNotOptimize(c.form->PresenceTest(7));
}
BENCHMARK(BM_TickPresence)->Unit(benchmark::kMicrosecond);

void BM_TickWrite(benchmark::State& state) {
  Connected c;
  if (!c.form->Port()) {
    state.SkipWithError("the pty did not connect");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(c.form->Port()->WriteStr("3000000"));
    state.PauseTiming();
    if (Drain(c.device.Master()) != "3000000") state.SkipWithError("wrong message");
    Settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TickWrite)->Unit(benchmark::kMicrosecond);

// The same port, asked and written to directly: is the link there and a
// terminal, then the seven digits.
void BM_DirectLstatStatWrite(benchmark::State& state) {
  testing_support::TestDir dir;
  ddssim::PtyDevice device(dir.path(), 7);
  device.Plug();
  const std::string link = device.LinkPath();
  const int fd = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("cannot open the pty");
    return;
  }
  const std::string message = "3000000";
  for (auto _ : state) {
    struct stat st {};
    bool ok = ::lstat(link.c_str(), &st) == 0 && ::stat(link.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
    ok = ok && ::write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size());
    state.PauseTiming();
    if (!ok || Drain(device.Master()) != message) state.SkipWithError("wrong message");
    state.ResumeTiming();
  }
  ::close(fd);
}
BENCHMARK(BM_DirectLstatStatWrite)->Unit(benchmark::kMicrosecond);

void BM_TickWithStalledGenerator(benchmark::State& state) {
  Connected c;
  c.device.Stop();
  for (auto _ : state) c.form->Timer1Timer();
  c.device.Resume();
}
BENCHMARK(BM_TickWithStalledGenerator)->Unit(benchmark::kMillisecond)->Iterations(2);

// What the port's master got until its first frequency message was whole,
// or 15 s passed.
std::string FirstMessage(const ddssim::PtyDevice& device) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (got.size() < 7 && std::chrono::steady_clock::now() < end) {
    pollfd p{device.Master(), POLLIN, 0};
    if (::poll(&p, 1, 100) > 0) got += Drain(device.Master());
  }
  return got;
}

// Wall time from starting ddsdial to the last byte of its first message.
void BM_StartToFirstMessage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    e2e::Dial dial;
    ddssim::PtyDevice device(dial.Dir().path(), 7);
    device.Plug();
    state.ResumeTiming();
    dial.Start();
    const std::string got = FirstMessage(device);
    state.PauseTiming();
    if (got != "3000000") state.SkipWithError("no first message");
    dial.Stop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstMessage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// CPU time in nanoseconds that the threads of process pid have had so far
// (schedstat's first field, summed over its threads).
double CpuNs(pid_t pid) {
  double ns = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "schedstat");
    double onCpu = 0;
    if (in >> onCpu) ns += onCpu;
  }
  return ns;
}

// A chatty generator: range(0) bytes a second arriving one at a time (a
// generator that echoes at 19200 baud sends about 1530), for 10 s, and what
// the real ddsdial spends on them, as a share of one core.
void BM_ChattyGenerator(benchmark::State& state) {
  const auto perSecond = static_cast<int>(state.range(0));
  for (auto _ : state) {
    e2e::Dial dial;
    ddssim::PtyDevice device(dial.Dir().path(), 7);
    device.Plug();
    dial.Start();
    if (FirstMessage(device).size() < 7) {
      state.SkipWithError("no first message");
      return;
    }
    const auto window = std::chrono::seconds(10);
    const double before = CpuNs(dial.Pid());
    const auto start = std::chrono::steady_clock::now();
    long sent = 0;
    if (perSecond == 0) {
      std::this_thread::sleep_for(window);
    } else {
      const auto step = std::chrono::nanoseconds(1'000'000'000 / perSecond);
      for (auto next = start; next < start + window; next += step) {
        std::this_thread::sleep_until(next);
        if (::write(device.Master(), "x", 1) == 1) ++sent;
        Drain(device.Master());
      }
    }
    const double wall = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuNs(dial.Pid()) - before;
    state.SetIterationTime(wall / 1e9);
    state.counters["bytes_per_s"] = static_cast<double>(sent) * 1e9 / wall;
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
    if (!dial.Running()) state.SkipWithError("ddsdial ended");
  }
}
BENCHMARK(BM_ChattyGenerator)->Arg(0)->Arg(1530)->Arg(1920)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Notes the wall time per iteration of each benchmark for the ratio below.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        nsPerIteration_[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Ns(const std::string& name) const {
    auto it = nsPerIteration_.find(name);
    return it == nsPerIteration_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> nsPerIteration_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double tick = reporter.Ns("BM_Tick"), direct = reporter.Ns("BM_DirectLstatStatWrite");
  if (tick > 0 && direct > 0) {
    std::printf("one tick (presence + send) vs a direct lstat + stat + write: %.1f us / %.1f us = %.1fx\n", tick / 1e3,
                direct / 1e3, tick / direct);
  }
  benchmark::Shutdown();
  return 0;
}
