// Wheel steps per second: each step that changes the field rewrites
// settings.ini (atomic replace with fsync), as every change must.
#include <benchmark/benchmark.h>

#include "app/Unit1.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

namespace {

// Up and down on the last digit: every step changes the field.
void BM_WheelStepWithSave(benchmark::State& state) {
  testing_support::TestDir dir;
  testing_support::FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  form.ed.FocusEnter();
  form.ed.Select(9);
  int delta = 120;
  for (auto _ : state) {
    form.FormMouseWheel(delta);
    delta = -delta;
  }
  benchmark::DoNotOptimize(form.Frequency());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WheelStepWithSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A digit held at its limit: the step leaves the text and writes nothing.
void BM_WheelStepAtLimit(benchmark::State& state) {
  testing_support::TestDir dir;
  testing_support::FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  form.ed.SetText("62000000");
  form.ed.FocusEnter();
  form.ed.Select(1);
  for (auto _ : state) form.FormMouseWheel(120);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WheelStepAtLimit);

}  // namespace

BENCHMARK_MAIN();
