// The link as the window shows it: a real MainWindow, the real serial port
// and presence test, and a pseudo-terminal plugged in as ports/COMn of a
// scratch program folder. Ticks are driven by hand instead of waiting for the
// window's 3000 ms timer.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWheelEvent>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "serial/linux/port_namespace.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"
#include "tests/drain.h"
#include "tests/serial/process_memory.h"
#include "tools/pty_device.h"
#include "ui/qt/main_window.h"

namespace {

using namespace std::chrono_literals;
using app::TImageId;
using testing_support::Drain;

// Counts inotify events of one kind on one path (or on one name in a folder).
// The kernel folds an event into an identical one still queued, so the watch
// also takes the events that come between two of the counted kind.
class Watch {
 public:
  Watch(const std::string& path, uint32_t mask, std::string name = {}) : mask_(mask), name_(std::move(name)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(fd_, path.c_str(), mask | IN_CLOSE | IN_CREATE);
  }
  ~Watch() { ::close(fd_); }
  int Count() {
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (ssize_t off = 0; off < n;) {
        auto* ev = reinterpret_cast<inotify_event*>(buf + off);
        if ((ev->mask & mask_) && (name_.empty() || (ev->len && name_ == ev->name))) ++count_;
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    return count_;
  }

 private:
  int fd_;
  uint32_t mask_;
  int count_ = 0;
  std::string name_;
};

size_t Entries(const char* dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

class Link : public testing::Test {
 protected:
  // The machine's own ports stay out of it: no sysfs, no device folder, so
  // COM1 is the pinned one or none.
  Link() : ns_(dir_.path(), dir_.File("no-sys"), dir_.File("no-dev")) { ports::SetDefaultNamespace(&ns_); }
  ~Link() override {
    window_.reset();
    ports::SetDefaultNamespace(nullptr);
  }

  ddssim::PtyDevice& Device(int com) {
    auto& d = devices_[com];
    if (!d) d = std::make_unique<ddssim::PtyDevice>(dir_.path(), com);
    return *d;
  }

  qtui::MainWindow& Start(const std::optional<std::string>& settings = std::nullopt) {
    if (settings) dir_.Write("settings.ini", *settings);
    window_ = std::make_unique<qtui::MainWindow>(dir_.path(), app::ErrorBoxMode::recorded);
    window_->show();
    // Ticks come from the tests alone, as the timer would space them.
    window_->Timer()->stop();
    Form().Clock = testing_support::OnePeriodPerTick();
    QApplication::processEvents();
    return *window_;
  }

  app::TForm1& Form() { return window_->Form(); }
  void Tick() {
    Form().Dispatch([this] { Form().Timer1Timer(); });
    QApplication::processEvents();
  }
  std::string Status() { return window_->StatusLabel()->text().toStdString(); }
  // Which indicator picture a lamp shows; -1 for none of the three.
  int Lamp(TImageId id) {
    const QImage shown = window_->Image(id)->pixmap().toImage();
    for (int i : {0, 1, 3}) {
      if (shown == qtui::ToPixmap(Form().Indicator(i)).toImage()) return i;
    }
    return -1;
  }
  std::string Sent(int com) { return Drain(Device(com).Master()); }

  testing_support::TestDir dir_;
  ports::PortNamespace ns_;
  std::map<int, std::unique_ptr<ddssim::PtyDevice>> devices_;
  std::unique_ptr<qtui::MainWindow> window_;
};

TEST_F(Link, PresentAtStartConnectsAndEveryTickSendsWithTheActivityLampBlinking) {
  Device(7).Plug();
  Start();
  EXPECT_EQ(Status(), "DDS connected in USB");
  EXPECT_EQ(Lamp(TImageId::arrow), 1);
  EXPECT_TRUE(Form().LinkReady());
  EXPECT_EQ(Sent(7), "");
  std::vector<int> blink;
  for (int i = 0; i < 3; ++i) {
    Tick();
    EXPECT_EQ(Sent(7), "3000000");
    blink.push_back(Lamp(TImageId::arrow2));
  }
  EXPECT_EQ(blink, (std::vector<int>{1, 3, 1}));
  EXPECT_TRUE(window_->ErrorBoxes().isEmpty());
}

TEST_F(Link, UnplugShowsTheLossAndReplugSendsInTheSameTick) {
  Device(7).Plug();
  Start();
  Tick();
  EXPECT_EQ(Sent(7), "3000000");
  Device(7).Unplug();
  Tick();
  EXPECT_EQ(Status(), "DDS not connect in USB");
  EXPECT_EQ(Lamp(TImageId::arrow), 0);
  EXPECT_FALSE(Form().PortObjectFlag());
  EXPECT_EQ(Form().Port(), nullptr);
  EXPECT_EQ(Lamp(TImageId::arrow2), 1);  // a disconnect leaves it
  Tick();
  EXPECT_EQ(Form().Port(), nullptr);
  Device(7).Plug();
  Tick();
  EXPECT_EQ(Status(), "DDS connected in USB");
  EXPECT_EQ(Lamp(TImageId::arrow), 1);
  EXPECT_EQ(Sent(7), "3000000");
  EXPECT_EQ(Lamp(TImageId::arrow2), 3);  // the alternation goes on across reconnects
  EXPECT_TRUE(window_->ErrorBoxes().isEmpty());
}

TEST_F(Link, BusyPortIsLeftAloneUntilThePortListIsUsed) {
  Device(7).Plug();
  ASSERT_TRUE(Device(7).HoldBusy());
  Watch opens(Device(7).SlavePath(), IN_OPEN);
  Start();
  EXPECT_TRUE(Form().PortObjectFlag());
  EXPECT_FALSE(Form().LinkReady());
  EXPECT_EQ(Status(), "Status COM port...");
  // A pick while it is held fails the same quiet way.
  emit window_->Lcom()->activated(window_->Lcom()->findText("COM7"));
  EXPECT_FALSE(Form().LinkReady());
  EXPECT_EQ(Status(), "Status COM port...");
  const int afterStart = opens.Count();
  Device(7).Release();
  Tick();
  Tick();
  EXPECT_EQ(opens.Count(), afterStart);  // not retried while present
  EXPECT_EQ(Sent(7), "");
  EXPECT_EQ(Status(), "Status COM port...");
  EXPECT_TRUE(window_->ErrorBoxes().isEmpty()) << window_->ErrorBoxes().join("|").toStdString();
  // A pick of the same entry connects.
  emit window_->Lcom()->activated(window_->Lcom()->findText("COM7"));
  EXPECT_EQ(Status(), "DDS connected in USB");
  Tick();
  EXPECT_EQ(Sent(7), "3000000");
}

// Click and change: two runs of the handler, each opens the port and saves;
// the second save finds its bytes on disk already and writes nothing.
TEST_F(Link, PickFromTheListOpensTwiceAndWritesTheNewEntryOnce) {
  Device(12).Plug();
  Start();
  Watch opens(Device(12).SlavePath(), IN_OPEN);
  Watch saves(dir_.path(), IN_MOVED_TO, "settings.ini");
  QComboBox* lcom = window_->Lcom();
  lcom->showPopup();
  QApplication::processEvents();
  QAbstractItemView* list = lcom->view();
  list->setCurrentIndex(list->model()->index(lcom->findText("COM12"), 0));
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(list, &enter);
  QApplication::processEvents();
  EXPECT_EQ(lcom->currentText(), "COM12");
  EXPECT_EQ(opens.Count(), 2);
  EXPECT_EQ(saves.Count(), 1);
  EXPECT_NE(dir_.Read("settings.ini").find("COM=COM12\r\n"), std::string::npos);
  EXPECT_EQ(Status(), "DDS connected in USB");
  Tick();
  Tick();
  EXPECT_EQ(Sent(12), "30000003000000");
  EXPECT_EQ(opens.Count(), 2);
}

TEST_F(Link, TypingConnectsAndSavesAtEveryEdit) {
  Device(3).Plug();
  Start();
  Watch saves(dir_.path(), IN_MOVED_TO, "settings.ini");
  QLineEdit* edit = window_->Lcom()->lineEdit();
  edit->selectAll();
  QKeyEvent del(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(edit, &del);
  EXPECT_EQ(dir_.Read("settings.ini").find("COM="), std::string::npos);  // an empty text deletes the entry
  int edits = 1;
  for (QChar c : QString("com3")) {
    QKeyEvent k(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(edit, &k);
    ++edits;
  }
  QApplication::processEvents();
  EXPECT_EQ(saves.Count(), edits);
  EXPECT_NE(dir_.Read("settings.ini").find("COM=com3\r\n"), std::string::npos) << dir_.Read("settings.ini");
  EXPECT_EQ(Status(), "DDS connected in USB");
  Tick();
  EXPECT_EQ(Sent(3), "3000000");
}

TEST_F(Link, EmptyPortTextAsksAboutPortOneAndFailsToOpen) {
  Device(1).Plug();
  Watch opens(Device(1).SlavePath(), IN_OPEN);
  Start("F=3000000\r\n");
  std::vector<int> asked;
  Form().PresenceTest = [&](int n) {
    asked.push_back(n);
    return ports::DefaultNamespace().Resolve(n).has_value();
  };
  EXPECT_TRUE(Form().PortObjectFlag());
  EXPECT_FALSE(Form().LinkReady());
  Tick();
  Device(1).Unplug();
  Tick();
  EXPECT_EQ(asked, (std::vector<int>{1, 1}));
  EXPECT_EQ(opens.Count(), 0);
  EXPECT_EQ(Status(), "DDS not connect in USB") << "the port object of the empty name goes with COM1";
  EXPECT_EQ(dir_.Read("settings.ini"), "F=3000000\r\n");
}

TEST_F(Link, FrequencyChangedJustAfterATickGoesOutAtTheNext) {
  Device(7).Plug();
  Start();
  Tick();
  EXPECT_EQ(Sent(7), "3000000");
  // One notch up over the window steps the digit at the caret.
  QWheelEvent wheel(QPointF(100, 60), window_->mapToGlobal(QPointF(100, 60)), QPoint(), QPoint(0, 120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(window_.get(), &wheel);
  QApplication::processEvents();
  const std::string changed = std::to_string(Form().Frequency());
  ASSERT_NE(changed, "3000000");
  EXPECT_EQ(Sent(7), "");  // nothing at the moment of the change
  Tick();
  EXPECT_EQ(Sent(7), changed);
  Tick();
  EXPECT_EQ(Sent(7), changed);  // and again, unchanged, at every tick
}

TEST_F(Link, BytesFromTheGeneratorAreReadAndChangeNothing) {
  Device(7).Plug();
  Start();
  Tick();
  Sent(7);
  const std::string settings = dir_.Read("settings.ini");
  const std::string answer = "OK\r\n" + std::string(2000, 'x');
  ASSERT_EQ(::write(Device(7).Master(), answer.data(), answer.size()), static_cast<ssize_t>(answer.size()));
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (Device(7).UnreadByPeer() != 0 && std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(Device(7).UnreadByPeer(), 0);
  EXPECT_EQ(Status(), "DDS connected in USB");
  EXPECT_EQ(dir_.Read("settings.ini"), settings);
  Tick();
  EXPECT_EQ(Sent(7), "3000000");
  EXPECT_TRUE(window_->ErrorBoxes().isEmpty()) << window_->ErrorBoxes().join("|").toStdString();
}

TEST_F(Link, StalledGeneratorEndsTheWriteAndTheLinkRecovers) {
  Device(7).Plug();
  Start();
  Tick();
  Sent(7);
  EXPECT_EQ(Lamp(TImageId::arrow2), 1);
  Device(7).Stop();
  Tick();  // returns after the write time-out
  EXPECT_TRUE(Form().PortObjectFlag());
  EXPECT_TRUE(Form().LinkReady());
  EXPECT_EQ(Status(), "DDS connected in USB");
  EXPECT_EQ(Sent(7), "");
  EXPECT_EQ(Lamp(TImageId::arrow2), 0) << "nothing got out, yet the lamp blinked";
  Device(7).Resume();
  Tick();
  EXPECT_EQ(Lamp(TImageId::arrow2), 3);
  // What the stalled write got out, if anything, comes first; then the tick's message whole.
  const std::string after = Sent(7);
  ASSERT_GE(after.size(), 7u);
  EXPECT_EQ(after.substr(after.size() - 7), "3000000");
  EXPECT_EQ(after.find_first_not_of("3000000"), std::string::npos) << after;
  EXPECT_TRUE(window_->ErrorBoxes().isEmpty()) << window_->ErrorBoxes().join("|").toStdString();
}

TEST_F(Link, TwoHundredUnplugsAndReplugsLeakNothing) {
  Device(7).Plug();
  Start();
  Tick();
  Sent(7);
  // Counted with the port gone: an open port's event thread makes its
  // descriptors in its own time, so an open one gives no steady count.
  Device(7).Unplug();
  Tick();
  const size_t fds = Entries("/proc/self/fd");
  const size_t threads = Entries("/proc/self/task");
  const long before = testing_support::ResidentKilobytes();
  for (int i = 0; i < 200; ++i) {
    Device(7).Plug();
    Tick();
    ASSERT_EQ(Sent(7), "3000000") << "round " << i;
    Device(7).Unplug();
    Tick();
    ASSERT_EQ(Form().Port(), nullptr) << "round " << i;
  }
  EXPECT_LE(Entries("/proc/self/fd"), fds);
  EXPECT_LE(Entries("/proc/self/task"), threads);
  std::printf("200 unplugs and replugs: resident memory %ld kB before, %ld kB after\n", before,
              testing_support::ResidentKilobytes());
  QApplication::processEvents();
  EXPECT_TRUE(window_->ErrorBoxes().isEmpty()) << window_->ErrorBoxes().join("|").toStdString();
}

}  // namespace
