// WriteStr of the eight digits the program sends, and the way back: a byte
// arriving on the device until OnRxChar runs on the owning thread.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>

#include "app/generator_protocol.h"
#include "serial/BCPorts.h"
#include "serial/main_thread.h"
#include "tests/serial/pty_fixture.h"

namespace {

struct Link {
  ptytest::PtyPort pty;
  comm::ICommApi* old = comm::SetCommApi(&pty.Api());
  TBComPort port;
  Link() {
    port.SetPort("COM7");
    app::SetUpLine(port, app::kDdsGenerator);
    port.Open();
  }
  ~Link() {
    port.Close();
    comm::SetCommApi(old);
  }
};

void BM_WriteStr8(benchmark::State& state) {
  Link link;
  const std::string digits = app::kDdsGenerator.message(12345678);
  char sink[256];
  for (auto _ : state) {
    benchmark::DoNotOptimize(link.port.WriteStr(digits));
    state.PauseTiming();
    (void)!::read(link.pty.Master(), sink, sizeof sink);
    comm::ServeMainThread();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_WriteStr8)->UseRealTime();

void BM_RxCharLatency(benchmark::State& state) {
  Link link;
  std::atomic<bool> got{false};
  link.port.OnRxChar = [&](TObject* sender, int count) {
    std::string s;
    static_cast<TBComPort*>(sender)->ReadStr(s, count);
    got = true;
  };
  for (auto _ : state) {
    got = false;
    link.pty.Send("x");
    comm::WaitServing([&] { return got.load(); });
  }
}
BENCHMARK(BM_RxCharLatency)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
