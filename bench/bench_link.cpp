// The link's costs on the GUI thread and to the user:
//  - one whole tick (presence test + write of the frequency) on a pty;
//  - a tick whose write the generator does not take (it ends at the write time-out);
//  - the real ddsdial from its start to the first frequency message on the line.
#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "app/Unit1.h"
#include "serial/port_namespace.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"
#include "tests/e2e/harness.h"
#include "tools/pty_device.h"

namespace {

std::string Drain(int fd) {
  std::string out;
  char buf[256];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  return out;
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
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Tick)->Unit(benchmark::kMicrosecond);

void BM_TickWithStalledGenerator(benchmark::State& state) {
  Connected c;
  c.device.Stop();
  for (auto _ : state) c.form->Timer1Timer();
  c.device.Resume();
}
BENCHMARK(BM_TickWithStalledGenerator)->Unit(benchmark::kMillisecond)->Iterations(2);

// Wall time from starting ddsdial to the last byte of its first message.
void BM_StartToFirstMessage(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    e2e::Dial dial;
    ddssim::PtyDevice device(dial.Dir().path(), 7);
    device.Plug();
    state.ResumeTiming();
    dial.Start();
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (got.size() < 7 && std::chrono::steady_clock::now() < end) {
      pollfd p{device.Master(), POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) got += Drain(device.Master());
    }
    state.PauseTiming();
    if (got != "3000000") state.SkipWithError("no first message");
    dial.Stop();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToFirstMessage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
