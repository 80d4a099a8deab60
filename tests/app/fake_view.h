// A view that records what TForm1 does to its window, for tests of the
// portable program without Qt.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/layout.h"
#include "app/view.h"

namespace testing_support {

inline app::TBitmap SolidBitmap(int w, int h, app::TColor c) {
  app::TBitmap b;
  b.width = w;
  b.height = h;
  b.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), c);
  return b;
}

// The clock of a form whose ticks a test runs by hand, spaced as the
// window's timer spaces them: each reading is one period after the last
// (the form reads it once a tick).
inline std::function<app::TSendClock::time_point()> OnePeriodPerTick() {
  return [t = app::TSendClock::time_point{}]() mutable { return t += std::chrono::milliseconds(app::kTimer1Interval); };
}

class FakeView : public app::IFormView {
 public:
  FakeView() : background(SolidBitmap(347, 180, app::RGBColor(0, 128, 0))) {}

  std::vector<std::string> log;  // one entry per call that matters
  std::set<int> missingResources;
  app::TBitmap background;
  std::string lcomText = "COM5";
  std::string statusText = "Status COM port...";
  std::map<app::TImageId, const app::TBitmap*> shown;
  std::map<app::TImageId, int> tops{{app::TImageId::Image1, 5}};
  bool timerEnabled = false;
  int timerInterval = app::kTimer1Interval;
  int timerRestarts = 0;  // of the running timer
  bool closed = false;
  int left = 100, top = 100;
  int clientOriginX = 100, clientOriginY = 100;  // follows left/top
  std::optional<app::TRegion> region;
  bool regionSet = false;
  std::vector<std::string> errorBoxes;
  int beeps = 0;
  // Work queued for the message loop, in order; RunPosted is the loop.
  std::deque<std::function<void()>> posted;
  // What happens while a box is open: the box's own loop at work.
  std::function<void()> whileBoxOpen;
  // The box is open now.
  bool boxOpen = false;

  void SetDoubleBuffered() override { log.push_back("double-buffered"); }
  std::optional<std::string> LoadResource(int id) override {
    log.push_back("resource " + std::to_string(id));
    if (missingResources.count(id)) return std::nullopt;
    return app::EncodeBmp24(SolidBitmap(9, 9, 0x0000FF + static_cast<app::TColor>(id)));
  }
  const app::TBitmap& BackgroundPicture() override { return background; }
  void SetWindowRegion(std::optional<app::TRegion> r) override {
    log.push_back("region");
    region = std::move(r);
    regionSet = true;
  }
  std::string LcomText() override { return lcomText; }
  void SetLcomText(const std::string& t) override {
    log.push_back("lcom " + t);
    lcomText = t;
  }
  void SetStatusText(const std::string& t) override {
    log.push_back("status " + t);
    statusText = t;
  }
  void ShowPicture(app::TImageId id, const app::TBitmap& p) override { shown[id] = &p; }
  int ImageTop(app::TImageId id) override { return tops[id]; }
  void SetImageTop(app::TImageId id, int t) override { tops[id] = t; }
  void SetTimerEnabled(bool e) override {
    log.push_back(e ? "timer on" : "timer off");
    timerEnabled = e;
  }
  void RestartTimer() override { timerRestarts += timerEnabled ? 1 : 0; }
  int TimerInterval() override { return timerInterval; }
  void PostFieldClick() override { log.push_back("post click"); }
  void FieldChanged() override {}
  void FocusField() override { log.push_back("focus field"); }
  int Left() override { return left; }
  int Top() override { return top; }
  void SetBounds(int l, int t) override {
    left = l;
    top = t;
  }
  void ClientToScreen(int& x, int& y) override {
    x += left;
    y += top;
  }
  void CloseWindow() override {
    log.push_back("close");
    closed = true;
  }
  void BringToFront() override { log.push_back("to front"); }
  void Beep() override { ++beeps; }
  void ShowErrorBox(const std::string& caption, const std::string& text) override {
    log.push_back("error " + text);
    (void)caption;
    errorBoxes.push_back(text);
    boxOpen = true;
    if (whileBoxOpen) whileBoxOpen();
    boxOpen = false;
  }
  void Post(std::function<void()> work) override { posted.push_back(std::move(work)); }
  // What the loop does once a handler has returned: runs what was queued,
  // and what that queued in turn.
  void RunPosted() {
    while (!posted.empty()) {
      auto work = std::move(posted.front());
      posted.pop_front();
      work();
    }
  }
  void* WindowHandle() override { return this; }
};

}  // namespace testing_support
