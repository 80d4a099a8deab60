// One presence test as the timer makes it on the GUI thread every 3000 ms:
// with all fifteen COM numbers of the list mapped, and with a ports/ folder
// of 10, 1000 and 100 000 links.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "serial/linux/port_namespace.h"
#include "serial/presence.h"

namespace fs = std::filesystem;

namespace {

// A program folder whose ports/COM1..COM<count> all point at target.
class PinnedFolder {
 public:
  explicit PinnedFolder(const std::string& target, int count = ports::kLastMappedPort) {
    std::string tmpl = (fs::temp_directory_path() / "ddsdial-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    fs::create_directories(dir_ / "ports");
    for (int n = 1; n <= count; ++n) {
      fs::create_symlink(target, dir_ / "ports" / ("COM" + std::to_string(n)));
    }
  }
  ~PinnedFolder() {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string Dir() const { return dir_.string(); }

 private:
  fs::path dir_;
};

void RunPresence(benchmark::State& state, const std::string& target) {
  PinnedFolder folder(target);
  ports::PortNamespace ns(folder.Dir());
  ports::SetDefaultNamespace(&ns);
  if (ns.List().size() != static_cast<std::size_t>(ports::kLastMappedPort)) {
    state.SkipWithError(("not 15 ports through " + target).c_str());
  }
  for (auto _ : state) benchmark::DoNotOptimize(ComPortPresent(7));
  ports::SetDefaultNamespace(nullptr);
}

// A pseudo-terminal for the links to lead to, closed with the object.
class Terminal {
 public:
  Terminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) slave_ = ::ptsname(master_);
  }
  ~Terminal() {
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  // Its slave's path; empty when there is none, and then state is skipped.
  const std::string& SlaveFor(benchmark::State& state) const {
    if (slave_.empty()) {
      state.SkipWithError("no pseudo-terminal");
      for (auto _ : state) {
      }
    }
    return slave_;
  }

 private:
  int master_;
  std::string slave_;
};

// Pseudo-terminals: the cheapest case, no sysfs node to describe.
void BM_ComPortPresent_15PseudoTerminals(benchmark::State& state) {
  const Terminal terminal;
  const std::string& slave = terminal.SlaveFor(state);
  if (!slave.empty()) RunPresence(state, slave);
}
BENCHMARK(BM_ComPortPresent_15PseudoTerminals)->Unit(benchmark::kMicrosecond);

// A user's ports/ with range(0) links, COM1 to COM<range(0)>, all to one
// pseudo-terminal: a tick as the timer makes it once the folder has stood
// still (what it found there is kept while the folder stays as it is).
void BM_ComPortPresent_PinnedLinks(benchmark::State& state) {
  const Terminal terminal;
  const std::string& slave = terminal.SlaveFor(state);
  if (slave.empty()) return;
  const int count = static_cast<int>(state.range(0));
  PinnedFolder folder(slave, count);
  ports::PortNamespace ns(folder.Dir());
  ports::SetDefaultNamespace(&ns);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  if (!ComPortPresent(7)) state.SkipWithError("COM7 not present");
  for (auto _ : state) benchmark::DoNotOptimize(ComPortPresent(7));
  state.counters["entries"] = count;
  ports::SetDefaultNamespace(nullptr);
}
BENCHMARK(BM_ComPortPresent_PinnedLinks)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A real UART, the first of ttyS0-ttyS3 that is a port (one the kernel's
// console is on is not): each port is described from the real sysfs tree.
void BM_ComPortPresent_15LinksToAUart(benchmark::State& state) {
  for (int n = 0; n < 4; ++n) {
    const std::string uart = "/dev/ttyS" + std::to_string(n);
    dev_t rdev{};
    if (!ports::IsSerialPortNode(uart, "/sys", &rdev)) continue;
    const auto inUse = ports::TerminalsInUse();
    if (std::find(inUse.begin(), inUse.end(), rdev) != inUse.end()) continue;
    RunPresence(state, uart);
    return;
  }
  state.SkipWithError("no UART here that is a port");
  for (auto _ : state) {
  }
}
BENCHMARK(BM_ComPortPresent_15LinksToAUart)->Unit(benchmark::kMicrosecond);

// This machine as it is: the fixed map over /sys, nothing pinned.
void BM_ComPortPresent_ThisMachine(benchmark::State& state) {
  ports::PortNamespace ns("/nonexistent");
  ports::SetDefaultNamespace(&ns);
  for (auto _ : state) benchmark::DoNotOptimize(ComPortPresent(7));
  ports::SetDefaultNamespace(nullptr);
}
BENCHMARK(BM_ComPortPresent_ThisMachine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
