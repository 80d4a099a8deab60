// Link supervision of TForm1 without Qt: the fake view, the real serial port
// on a pseudo-terminal plugged in as ports/COMn of a scratch folder, and the
// presence answer in the test's hand where a case needs it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "app/Unit1.h"
#include "serial/linux/port_namespace.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"
#include "tests/drain.h"
#include "tests/serial/fake_comm.h"
#include "tests/serial/process_memory.h"
#include "tests/tray/fake_shell.h"
#include "tools/pty_device.h"

namespace {

using app::TImageId;
using testing_support::Drain;
using testing_support::FakeView;
using testing_support::TestDir;

// Which indicator picture a lamp shows; -1 when none was shown.
int PictureShown(const FakeView& view, const app::TForm1& form, TImageId id) {
  auto it = view.shown.find(id);
  if (it == view.shown.end()) return -1;
  for (int i = 0; i < app::kIndicatorCount; ++i) {
    if (it->second == &form.Indicator(i)) return i;
  }
  return -2;
}

// The same, checked against what TForm1 says the lamp shows, the state a
// screen reader is told: the two never part ways.
int LampShown(const FakeView& view, const app::TForm1& form, TImageId id) {
  const int shown = PictureShown(view, form, id);
  constexpr int kIndicatorOf[] = {-1, 0, 1, 3};  // by TLamp: the layout's, red, green, amber
  EXPECT_EQ(kIndicatorOf[static_cast<size_t>(form.Lamp(id))], shown) << "lamp " << static_cast<int>(id);
  return shown;
}

class LinkLogic : public testing::Test {
 protected:
  LinkLogic() : ns_(dir_.path()), device_(dir_.path(), 7) { ports::SetDefaultNamespace(&ns_); }
  ~LinkLogic() override {
    if (form_) form_->FormDestroy();
    form_.reset();
    ports::SetDefaultNamespace(nullptr);
  }

  app::TForm1& Start(const std::optional<std::string>& settings = std::nullopt) {
    if (settings) dir_.Write("settings.ini", *settings);
    form_ = std::make_unique<app::TForm1>(view_, dir_.path());
    form_->Clock = testing_support::OnePeriodPerTick();
    form_->FormCreate();
    view_.RunPosted();
    return *form_;
  }
  // A tick and what the loop does after it.
  void Tick() {
    form_->Dispatch([this] { form_->Timer1Timer(); });
    view_.RunPosted();
  }
  int Lamp(TImageId id) { return LampShown(view_, *form_, id); }
  std::string Sent() { return Drain(device_.Master()); }

  TestDir dir_;
  ports::PortNamespace ns_;
  ddssim::PtyDevice device_;
  FakeView view_;
  std::unique_ptr<app::TForm1> form_;
};

TEST(LinkTexts, TimerPortNumber) {
  struct Case {
    const char* name;
    int number;
  };
  for (const Case& c : std::initializer_list<Case>{{"COM7", 7},
                                                   {"COM12", 12},
                                                   {"com3", 3},
                                                   {"XYZ5", 5},
                                                   {"COM007", 7},
                                                   {"COM0", 0},
                                                   {"", 1},
                                                   {"COM", 1},
                                                   {"CO", 1},
                                                   {"COMx", 1},
                                                   {"COM7 ", 1},
                                                   {"COM-3", 1},
                                                   {"COM99999999999", 1}}) {
    EXPECT_EQ(app::TimerPortNumber(c.name), c.number) << '"' << c.name << '"';
  }
}

TEST_F(LinkLogic, StartupConnectsAndTheTicksFollowTheStateTable) {
  device_.Plug();
  Start();
  EXPECT_TRUE(form_->PortObjectFlag());
  EXPECT_TRUE(form_->LinkReady());
  EXPECT_EQ(view_.statusText, "DDS connected in USB");
  EXPECT_EQ(Lamp(TImageId::arrow), 1);
  EXPECT_EQ(Lamp(TImageId::arrow2), -1);
  std::vector<bool> asked;
  form_->PresenceTest = [&](int n) {
    EXPECT_EQ(n, 7);
    bool present = ports::DefaultNamespace().Resolve(n).has_value();
    asked.push_back(present);
    return present;
  };
  Tick();
  EXPECT_EQ(Sent(), "3000000");
  EXPECT_EQ(Lamp(TImageId::arrow2), 1);
  device_.Unplug();
  Tick();  // port gone
  EXPECT_EQ(view_.statusText, "DDS not connect in USB");
  EXPECT_EQ(Lamp(TImageId::arrow), 0);
  EXPECT_FALSE(form_->PortObjectFlag());
  EXPECT_EQ(form_->Port(), nullptr);
  EXPECT_TRUE(form_->LinkReady());  // freeing leaves it; sending also needs the object
  Tick();                           // still gone: nothing
  EXPECT_EQ(form_->Port(), nullptr);
  device_.Plug();
  Tick();  // back: connect and send in one tick
  EXPECT_EQ(view_.statusText, "DDS connected in USB");
  EXPECT_EQ(Lamp(TImageId::arrow), 1);
  EXPECT_EQ(Sent(), "3000000");
  EXPECT_EQ(Lamp(TImageId::arrow2), 3);
  EXPECT_EQ(asked, (std::vector<bool>{true, false, false, true}));  // one answer per tick
  EXPECT_TRUE(view_.errorBoxes.empty());
}

TEST_F(LinkLogic, OpenFailedIsNotRetriedWhileThePortStaysPresent) {
  device_.Plug();
  ASSERT_TRUE(device_.HoldBusy());
  Start();
  EXPECT_TRUE(form_->PortObjectFlag());
  EXPECT_FALSE(form_->LinkReady());
  EXPECT_EQ(view_.statusText, "Status COM port...");
  EXPECT_EQ(Lamp(TImageId::arrow), -1);
  device_.Release();
  TBComPort* held = form_->Port();
  Tick();
  Tick();
  EXPECT_EQ(form_->Port(), held);
  EXPECT_FALSE(form_->LinkReady());
  EXPECT_EQ(Sent(), "");
  EXPECT_TRUE(view_.errorBoxes.empty());
  // Gone and back leaves the state.
  device_.Unplug();
  Tick();
  device_.Plug();
  Tick();
  EXPECT_TRUE(form_->LinkReady());
  EXPECT_EQ(Sent(), "3000000");
}

TEST_F(LinkLogic, PickOfAMissingPortFailsQuietlyAndTheNextTickReportsIt) {
  device_.Plug();
  Start();
  view_.lcomText = "COM9";
  form_->Dispatch([this] { form_->lcomChange(); });
  EXPECT_TRUE(form_->PortObjectFlag());
  EXPECT_FALSE(form_->LinkReady());
  EXPECT_EQ(view_.statusText, "DDS connected in USB");  // as before the attempt
  EXPECT_NE(dir_.Read("settings.ini").find("COM=COM9\r\n"), std::string::npos);
  Tick();
  EXPECT_EQ(view_.statusText, "DDS not connect in USB");
  EXPECT_EQ(form_->Port(), nullptr);
  EXPECT_TRUE(view_.errorBoxes.empty());
}

TEST_F(LinkLogic, EmptyPortTextDeletesTheEntryAndTestsPortOne) {
  device_.Plug();
  Start();
  view_.lcomText = "";
  form_->Dispatch([this] { form_->lcomChange(); });
  EXPECT_EQ(dir_.Read("settings.ini").find("COM="), std::string::npos);
  EXPECT_FALSE(form_->LinkReady());
  std::vector<int> asked;
  form_->PresenceTest = [&](int n) {
    asked.push_back(n);
    return true;
  };
  Tick();
  EXPECT_EQ(asked, std::vector<int>{1});
  EXPECT_TRUE(form_->PortObjectFlag());  // present, open failed: stays
  EXPECT_EQ(Sent(), "");
}

TEST_F(LinkLogic, FailedSaveIsReportedAfterTheConnect) {
  device_.Plug();
  Start();
  // The settings file turned into a folder: the save must fail.
  std::filesystem::remove(dir_.File("settings.ini"));
  std::filesystem::create_directory(dir_.File("settings.ini"));
  view_.lcomText = "COM7";
  form_->Dispatch([this] { form_->lcomChange(); });
  view_.RunPosted();
  ASSERT_EQ(view_.errorBoxes.size(), 1u);
  EXPECT_NE(view_.errorBoxes[0].find("settings.ini"), std::string::npos);
  EXPECT_TRUE(form_->LinkReady());
  Tick();
  EXPECT_EQ(Sent(), "3000000");
}

TEST_F(LinkLogic, AFrequencyThatCouldNotBeSavedStillGoesOut) {
  device_.Plug();
  Start();
  Tick();
  EXPECT_EQ(Sent(), "3000000");
  ASSERT_TRUE(testing_support::SetReadOnly(dir_.File("settings.ini"), true));
  form_->ed.FocusEnter();
  form_->ed.Select(0);
  form_->Dispatch([this] { form_->FormMouseWheel(120); });
  view_.RunPosted();
  ASSERT_EQ(view_.errorBoxes.size(), 1u);
  EXPECT_NE(view_.errorBoxes[0].find("read-only"), std::string::npos) << view_.errorBoxes[0];
  EXPECT_EQ(form_->ed.ShownText(), "13.000.000");
  Tick();
  EXPECT_EQ(Sent(), "13000000");
}

TEST_F(LinkLogic, WriteIntoADeadPortIsReportedOnceAndTheNextTickConnectsAgain) {
  device_.Plug();
  Start();
  Tick();
  Sent();
  // Out and in between two ticks: the presence test never misses the port,
  // and the port object still holds the dead device.
  device_.Unplug();
  device_.Plug();
  Tick();
  ASSERT_EQ(view_.errorBoxes.size(), 1u);
  EXPECT_EQ(view_.errorBoxes[0].back(), '.');
  EXPECT_FALSE(form_->PortObjectFlag());
  EXPECT_EQ(view_.statusText, "DDS not connect in USB");
  EXPECT_EQ(Lamp(TImageId::arrow2), 1);  // the failed send does not blink
  Tick();
  EXPECT_EQ(view_.errorBoxes.size(), 1u);
  EXPECT_EQ(view_.statusText, "DDS connected in USB");
  EXPECT_EQ(Sent(), "3000000");
  EXPECT_EQ(Lamp(TImageId::arrow2), 3);
}

TEST_F(LinkLogic, ReceivedDataIsReadFromTheCurrentPortOnly) {
  device_.Plug();
  Start();
  ASSERT_EQ(::write(device_.Master(), "hello", 5), 5);
  for (int i = 0; i < 100 && device_.UnreadByPeer() != 5; ++i) ::usleep(1000);
  form_->PortRxChar(nullptr, 3);
  EXPECT_EQ(device_.UnreadByPeer(), 2);
  form_->PortRxChar(nullptr, 2);
  EXPECT_EQ(device_.UnreadByPeer(), 0);
  device_.Unplug();
  Tick();
  form_->PortRxChar(nullptr, 5);  // no port object: nothing to read from
  EXPECT_EQ(form_->Port(), nullptr);
  EXPECT_TRUE(view_.errorBoxes.empty());
}

size_t Entries(const char* dir) {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST_F(LinkLogic, TwoHundredUnplugsAndReplugsLeakNothing) {
  device_.Plug();
  Start();
  Tick();
  Sent();
  // Counted with the port gone: an open port's event thread makes its
  // descriptors in its own time, so an open one gives no steady count.
  device_.Unplug();
  Tick();
  const size_t fds = Entries("/proc/self/fd");
  const size_t threads = Entries("/proc/self/task");
  const long before = testing_support::ResidentKilobytes();
  for (int i = 0; i < 200; ++i) {
    device_.Plug();
    Tick();
    ASSERT_EQ(Sent(), "3000000") << "round " << i;
    device_.Unplug();
    Tick();
    ASSERT_EQ(form_->Port(), nullptr) << "round " << i;
  }
  EXPECT_LE(Entries("/proc/self/fd"), fds);
  EXPECT_LE(Entries("/proc/self/task"), threads);
  std::printf("200 unplugs and replugs: resident memory %ld kB before, %ld kB after\n", before,
              testing_support::ResidentKilobytes());
  view_.RunPosted();
  EXPECT_TRUE(view_.errorBoxes.empty());
}

TEST_F(LinkLogic, DestroyClosesThePort) {
  device_.Plug();
  Start();
  struct stat before {};
  ASSERT_EQ(::stat(device_.SlavePath().c_str(), &before), 0);
  form_->FormDestroy();
  EXPECT_FALSE(form_->PortObjectFlag());
  EXPECT_EQ(form_->Port(), nullptr);
  // Closed: the exclusive hold is gone, so another program may take the port.
  EXPECT_TRUE(device_.HoldBusy());
  form_.reset();
}

// What the connect routine and the tick hand the driver, seen through the
// recording comm layer; the presence answer is the test's.
class LinkDriver : public testing::Test {
 protected:
  LinkDriver() : scoped_(&comm_) {}
  ~LinkDriver() override {
    if (form_) form_->FormDestroy();
  }
  void Start(const std::string& com = "COM5") {
    dir_.Write("settings.ini", "COM=" + com + "\r\nF=3000000\r\n");
    form_ = std::make_unique<app::TForm1>(view_, dir_.path());
    form_->PresenceTest = [this](int) { return present_; };
    form_->Clock = testing_support::OnePeriodPerTick();
    form_->FormCreate();
    view_.RunPosted();
  }
  // A tick and what the loop does after it.
  void Tick() {
    form_->Dispatch([this] { form_->Timer1Timer(); });
    view_.RunPosted();
  }
  int Lamp(TImageId id) { return LampShown(view_, *form_, id); }

  fake::FakeComm comm_;
  fake::ScopedCommApi scoped_;
  TestDir dir_;
  FakeView view_;
  bool present_ = true;
  std::unique_ptr<app::TForm1> form_;
};

TEST_F(LinkDriver, ConnectOpensTheBareNameAt19200_8N1WithKilobyteBuffersAndEmptiesBoth) {
  Start("COM5");
  ASSERT_TRUE(form_->LinkReady());
  auto calls = comm_.CallsNamed({"CreateFileA", "SetupComm", "SetCommState", "PurgeComm"});
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0], "CreateFileA(\\\\.\\COM5,0xC0000000,0x0,0x3,0x40000000)");
  EXPECT_EQ(calls[1], "SetupComm(0x400,0x400)");
  EXPECT_EQ(calls[2], "SetCommState(0x4B00)");
  EXPECT_EQ(calls.back(), "PurgeComm(0xC)");  // receive and transmit buffers, after the open
  ASSERT_FALSE(comm_.Dcbs().empty());
  const comm::DCB dcb = comm_.Dcbs().back();
  EXPECT_EQ(dcb.BaudRate, 19200u);
  EXPECT_EQ(dcb.ByteSize, 8);
  EXPECT_EQ(dcb.Parity, 0);
  EXPECT_EQ(dcb.StopBits, 0);
}

// A pick is the list's click and then its change: lcomChange twice, the
// second run freeing the port the first opened and opening it again, and an
// error of the first (the save, into a settings.ini turned folder) keeps the
// second from nothing. One box says so.
TEST_F(LinkDriver, APickRunsTheChangeHandlerForTheClickAndForTheChange) {
  Start("COM5");
  comm_.ClearCalls();
  std::filesystem::remove(dir_.File("settings.ini"));
  std::filesystem::create_directory(dir_.File("settings.ini"));
  view_.lcomText = "COM6";
  form_->lcomPick();
  view_.RunPosted();
  const std::string open = "CreateFileA(\\\\.\\COM6,0xC0000000,0x0,0x3,0x40000000)";
  EXPECT_EQ(comm_.CallsNamed({"CreateFileA"}), (std::vector<std::string>{open, open}));
  EXPECT_TRUE(form_->LinkReady());
  ASSERT_EQ(view_.errorBoxes.size(), 1u);
  EXPECT_NE(view_.errorBoxes[0].find("settings.ini"), std::string::npos);
}

TEST_F(LinkDriver, TickWritesTheFrequencyTextAloneInOneWrite) {
  Start();
  comm_.ClearCalls();
  Tick();
  EXPECT_EQ(comm_.CallsNamed({"WriteFile", "CreateFileA"}), std::vector<std::string>{"WriteFile(0x7)"});
  EXPECT_EQ(comm_.Written(), "3000000");
}

// A write that runs into its time-out raises nothing; what it did not get
// out counts as not sent: the activity lamp is red for that tick.
TEST_F(LinkDriver, WriteTimeOutIsNoErrorButTheActivityLampShowsItRed) {
  Start();
  struct Step {
    comm::DWORD takes;
    int lamp;
  };
  std::vector<int> lamps;
  for (const Step& step : std::initializer_list<Step>{{comm::MAXDWORD, 1},
                                                      {0, 0},
                                                      {3, 0},  // a part is not the message
                                                      {6, 0},
                                                      {comm::MAXDWORD, 3},  // whole again: the blink goes on
                                                      {comm::MAXDWORD, 1}}) {
    comm_.SetWriteTakes(step.takes);
    Tick();
    EXPECT_EQ(Lamp(TImageId::arrow2), step.lamp) << "write takes " << step.takes;
    EXPECT_TRUE(view_.errorBoxes.empty());
    EXPECT_TRUE(form_->LinkReady());
    EXPECT_TRUE(form_->PortObjectFlag());
    EXPECT_EQ(view_.statusText, "DDS connected in USB");
  }
  // Every tick wrote the whole message again, the stalled ones included.
  EXPECT_EQ(comm_.CallsNamed({"WriteFile"}), std::vector<std::string>(6, "WriteFile(0x7)"));
  EXPECT_EQ(comm_.Written().substr(comm_.Written().size() - 14), "30000003000000");
}

TEST_F(LinkDriver, FailedWriteIsShownAndTheNextTickOpensAgain) {
  Start();
  comm_.SetWriteFails(true);
  Tick();
  ASSERT_EQ(view_.errorBoxes.size(), 1u);
  EXPECT_FALSE(form_->PortObjectFlag());
  EXPECT_EQ(view_.statusText, "DDS not connect in USB");
  comm_.SetWriteFails(false);
  comm_.ClearCalls();
  Tick();
  EXPECT_EQ(comm_.CallsNamed({"CreateFileA"}).size(), 1u);
  EXPECT_EQ(comm_.Written(), "3000000");
  EXPECT_EQ(view_.errorBoxes.size(), 1u);
}

TEST_F(LinkDriver, OpenRefusedIsSilentAndNotRetriedWhilePresent) {
  comm_.SetOpenError(comm::ERROR_ACCESS_DENIED);
  Start();
  EXPECT_TRUE(view_.errorBoxes.empty());
  EXPECT_EQ(view_.statusText, "Status COM port...");
  comm_.SetOpenError(0);
  comm_.ClearCalls();
  Tick();
  Tick();
  EXPECT_TRUE(comm_.CallsNamed({"CreateFileA", "WriteFile"}).empty());
  present_ = false;
  Tick();
  present_ = true;
  Tick();
  EXPECT_EQ(comm_.CallsNamed({"CreateFileA", "WriteFile"}),
            (std::vector<std::string>{"CreateFileA(\\\\.\\COM5,0xC0000000,0x0,0x3,0x40000000)", "WriteFile(0x7)"}));
}

TEST_F(LinkDriver, ErrorBoxOpensAfterTheTickAndTheTicksGoOnUnderItOneBoxAtATime) {
  Start();
  comm_.SetWriteFails(true);
  form_->Dispatch([this] { form_->Timer1Timer(); });
  // The tick has returned and the box has not opened yet: it waits in the loop.
  EXPECT_TRUE(view_.errorBoxes.empty());
  EXPECT_EQ(view_.posted.size(), 1u);
  // While the box is open its loop runs the ticks: each reconnects
  // and fails again, and none of those errors opens a box of its own.
  std::vector<std::string> underTheBox;
  view_.whileBoxOpen = [&] {
    comm_.ClearCalls();
    for (int i = 0; i < 4; ++i) Tick();
    underTheBox = comm_.CallsNamed({"CreateFileA", "WriteFile"});
    comm_.SetWriteFails(false);
    Tick();
    Tick();
  };
  view_.RunPosted();
  EXPECT_EQ(view_.errorBoxes.size(), 1u);
  // Each tick under the open box reconnects and writes again.
  EXPECT_EQ(underTheBox.size(), 8u) << testing::PrintToString(underTheBox);
  EXPECT_EQ(comm_.Written().substr(comm_.Written().size() - 14), "30000003000000");
  EXPECT_TRUE(form_->LinkReady());
  // Once it is closed, the next error has a box again.
  view_.whileBoxOpen = nullptr;
  comm_.SetWriteFails(true);
  Tick();
  EXPECT_EQ(view_.errorBoxes.size(), 2u);
}

TEST_F(LinkDriver, AnErrorOfTheEndIsShownBeforeTheWindowGoes) {
  testing_support::FakeShell shell;
  tray::SetShellApi(&shell);
  Start();
  form_->Dispatch([this] { form_->About1Click(); });
  shell.onCall = [](tray::DWORD message) {
    if (message == tray::NIM_DELETE) throw std::runtime_error("The shell refused");
  };
  form_->FormDestroy();
  tray::SetShellApi(nullptr);
  // No loop runs after the end: FormDestroy opens the box itself.
  EXPECT_EQ(view_.errorBoxes, std::vector<std::string>{"The shell refused."});
  view_.RunPosted();
  EXPECT_EQ(view_.errorBoxes.size(), 1u);
  form_.reset();
}

}  // namespace
