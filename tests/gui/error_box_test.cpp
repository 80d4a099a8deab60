// The standard error box as the program shows it: a real modal QMessageBox,
// opened by the real event loop, with the window's own timer running (at a
// shorter interval than its 3000 ms). Nobody clicks: a watcher closes the box
// once the test has seen what it came for, or gives up after a guard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>

#include "serial/linux/port_namespace.h"
#include "serial/main_thread.h"
#include "tests/app/test_dir.h"
#include "tests/drain.h"
#include "tests/tray/fake_shell.h"
#include "tools/pty_device.h"
#include "ui/qt/lcd_field.h"
#include "ui/qt/main_window.h"

namespace {

using testing_support::Drain;

// The open box, if the application has one.
QMessageBox* OpenBox() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

// Counts the window's ticks (a slot after the window's own, so it sees what
// the tick did) and closes the open box when close() says so. Both run in
// whatever loop is running, the box's own included.
class Watcher {
 public:
  Watcher(qtui::MainWindow& w, std::function<void(int tick)> onTick, std::function<bool()> close)
      : onTick_(std::move(onTick)), close_(std::move(close)) {
    QObject::connect(w.Timer(), &QTimer::timeout, &context_, [this] { onTick_(++ticks_); });
    QObject::connect(&poll_, &QTimer::timeout, &context_, [this] {
      QMessageBox* box = OpenBox();
      if (!box) return;
      // Only a guard against a box that would never close; nothing is timed.
      if (close_() || guard_.elapsed() > 20000) {
        texts_.push_back(box->text().toStdString());
        openTicks_.push_back(ticks_);
        box->accept();
      }
    });
    guard_.start();
    poll_.start(10);
  }

  int Ticks() const { return ticks_; }
  // Texts of the boxes closed so far.
  const std::vector<std::string>& Closed() const { return texts_; }

 private:
  QObject context_;
  QTimer poll_;
  QElapsedTimer guard_;
  std::function<void(int)> onTick_;
  std::function<bool()> close_;
  int ticks_ = 0;
  std::vector<std::string> texts_;
  std::vector<int> openTicks_;
};

class ErrorBox : public testing::Test {
 protected:
  ErrorBox() : ns_(dir_.path()), device_(dir_.path(), 7) { ports::SetDefaultNamespace(&ns_); }
  ~ErrorBox() override {
    window_.reset();
    ports::SetDefaultNamespace(nullptr);
  }
  qtui::MainWindow& Start(const std::string& settingsFolder = {}) {
    window_ = std::make_unique<qtui::MainWindow>(settingsFolder.empty() ? dir_.path() : settingsFolder,
                                                 app::ErrorBoxMode::modal);
    window_->Timer()->setInterval(150);
    window_->show();
    return *window_;
  }
  std::string Sent() { return Drain(device_.Master()); }

  testing_support::TestDir dir_;
  ports::PortNamespace ns_;
  ddssim::PtyDevice device_;
  std::unique_ptr<qtui::MainWindow> window_;
};

TEST_F(ErrorBox, ReplugWithinOneTickWithTheBoxLeftOpenSendsAgainWithinTwoTicks) {
  device_.Plug();
  Start();
  int replugged = 0, arrived = 0, secondReplug = 0;
  bool boxOpenAtArrival = false;
  bool done = false;
  Watcher watch(
      *window_,
      [&](int tick) {
        const std::string sent = Sent();
        if (replugged == 0) {
          if (sent.empty()) return;
          // Out and in again before the next tick: that tick's write fails.
          device_.Unplug();
          device_.Plug();
          replugged = tick;
        } else if (arrived == 0 && sent.find("3000000") != std::string::npos) {
          arrived = tick;
          boxOpenAtArrival = OpenBox() != nullptr;
          // The same again while the first box is still open: its error
          // must not open a second one.
          device_.Unplug();
          device_.Plug();
          secondReplug = tick;
        } else if (secondReplug > 0 && tick > secondReplug + 3) {
          done = true;
        }
      },
      [&] { return done; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return done || watch.Closed().size() > 0; }, 60000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return OpenBox() == nullptr; }, 30000));
  ASSERT_GT(replugged, 0);
  ASSERT_GT(arrived, 0) << "the frequency never came back";
  EXPECT_TRUE(boxOpenAtArrival) << "the frequency came back only after the box was closed";
  EXPECT_LE(arrived - replugged, 2);
  ASSERT_EQ(watch.Closed().size(), 1u);
  EXPECT_NE(watch.Closed()[0].find('.'), std::string::npos);
  // One box for both failed writes.
  EXPECT_EQ(window_->ErrorBoxes().size(), 1);
}

TEST_F(ErrorBox, FailedSaveAtStartupShowsTheBoxAndTheTicksSendUnderIt) {
  device_.Plug();
  // Line ends that start-up's save would turn into CR LF: it has to write.
  dir_.Write("settings.ini", "COM=COM7\nF= 1.  2.  3\n");
  ASSERT_TRUE(testing_support::SetReadOnly(dir_.File("settings.ini"), true));
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0555), 0);
  Start();
  std::vector<std::string> underTheBox;
  Watcher watch(
      *window_,
      [&](int) {
        const std::string sent = Sent();
        if (OpenBox() && !sent.empty()) underTheBox.push_back(sent);
      },
      [&] { return underTheBox.size() >= 3; });
  const bool closed = QTest::qWaitFor([&] { return watch.Closed().size() == 1; }, 60000);
  ::chmod(dir_.path().c_str(), 0755);
  ASSERT_TRUE(closed);
  EXPECT_NE(watch.Closed()[0].find("settings.ini"), std::string::npos) << watch.Closed()[0];
  EXPECT_EQ(underTheBox, std::vector<std::string>(3, "1002003"));
  EXPECT_EQ(dir_.Read("settings.ini"), "COM=COM7\nF= 1.  2.  3\n");
}

// A folder named in Cyrillic and in Greek: the box names the file as the
// file system does, letter for letter, although no code page holds both.
TEST_F(ErrorBox, TheBoxNamesTheFileAsTheSystemDoesWhateverItsLetters) {
  const std::string folder = dir_.File("Частота Συχνότητα/");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  std::ofstream(folder + "settings.ini") << "COM=COM7\nF= 1.  2.  3\n";
  ASSERT_TRUE(testing_support::SetReadOnly(folder + "settings.ini", true));
  Start(folder);
  Watcher watch(
      *window_, [](int) {}, [] { return true; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.Closed().size() == 1; }, 30000));
  EXPECT_EQ(watch.Closed()[0],
            "Cannot create file \"" + folder + "settings.ini\". Access is denied (the file is read-only)");
}

TEST_F(ErrorBox, FailedValidationGivesTheFocusBackAndShowsTheBox) {
  Start();
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QApplication::processEvents();
  app::TMaskEdit& ed = window_->Form().ed;
  QWidget* field = window_->Ed();
  QTest::keyClick(field, Qt::Key_End);
  QTest::keyClick(field, Qt::Key_Left);
  QTest::keyClick(field, Qt::Key_5);
  ASSERT_EQ(ed.ShownText(), "03.000.005");
  bool focusBackUnderTheBox = false;
  Watcher watch(
      *window_, [](int) {},
      [&] {
        // The field was given the focus back, and its first empty
        // place, before the box opened.
        focusBackUnderTheBox = window_->focusWidget() == field && ed.CurrentIndex() == 7;
        return true;
      });
  QTest::keyClick(field, Qt::Key_Tab);
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.Closed().size() == 1; }, 30000));
  EXPECT_TRUE(focusBackUnderTheBox);
  EXPECT_EQ(watch.Closed()[0], "Invalid input value.  Use escape key to abandon changes.");
  ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 5000));
  EXPECT_EQ(ed.CurrentIndex(), 7);
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_EQ(ed.ShownText(), "03.000.000");
  EXPECT_EQ(window_->ErrorBoxes().size(), 1);
}

TEST_F(ErrorBox, ErrorsOfThePortsHiddenWindowTakeTheSameBoxOneAtATime) {
  Start();
  Watcher watch(
      *window_, [](int) {}, [] { return true; });
  // What the hidden-window delivery hands the application's handler.
  QTimer::singleShot(0, [] {
    comm::HandleApplicationException(std::runtime_error("first"));
    comm::HandleApplicationException(std::runtime_error("second"));
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return watch.Closed().size() == 1; }, 30000));
  EXPECT_EQ(watch.Closed()[0], "first.");
  QApplication::processEvents();
  EXPECT_EQ(window_->ErrorBoxes(), QStringList{"first."});
}

TEST_F(ErrorBox, AnErrorAtTheEndOpensItsBoxAsTheWindowGoes) {
  testing_support::FakeShell shell;
  Start();
  tray::SetShellApi(&shell);
  window_->Form().Dispatch([this] { window_->Form().About1Click(); });
  shell.onCall = [](tray::DWORD message) {
    if (message == tray::NIM_DELETE) throw std::runtime_error("The shell refused");
  };
  Watcher watch(
      *window_, [](int) {}, [] { return true; });
  window_.reset();
  tray::SetShellApi(nullptr);
  EXPECT_EQ(watch.Closed(), std::vector<std::string>{"The shell refused."});
}

}  // namespace
