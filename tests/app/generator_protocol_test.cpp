// The generator's protocol row along the path the program takes: what the
// link hands the driver as it opens the port and what a tick writes, seen
// through the recording comm layer. The bytes are the generator's, stated
// here as it needs them, not read back from the row.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>

#include "app/Unit1.h"
#include "app/generator_protocol.h"
#include "tests/serial/fake_comm.h"

// After the serial headers: on Windows it brings <windows.h>, whose macros
// would rename what they declare.
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

namespace {

using testing_support::FakeView;
using testing_support::TestDir;

TEST(GeneratorProtocol, MessageIsTheDecimalDigitsAlone) {
  for (const auto& [hertz, bytes] : std::vector<std::pair<std::uint32_t, std::string>>{
           {0, "0"},
           {1, "1"},
           {10, "10"},
           {3000000, "3000000"},
           {7050000, "7050000"},
           {62999999, "62999999"},
           {99999999, "99999999"},
       }) {
    EXPECT_EQ(app::kDdsGenerator.message(hertz), bytes) << hertz;
  }
}

// A window on the recording driver whose COM5 is always there, started on
// a settings file with the frequency field; ends without an error box.
class OnTheRecordingDriver : public testing::Test {
 protected:
  OnTheRecordingDriver() : scoped(&comm) {}
  void Start(const std::string& field) {
    dir.Write("settings.ini", "COM=COM5\r\nF=" + field + "\r\n");
    form = std::make_unique<app::TForm1>(view, dir.path());
    form->Clock = [this] { return now; };
    form->PresenceTest = [](int) { return true; };
    form->FormCreate();
    ASSERT_TRUE(form->LinkReady());
  }
  void TearDown() override {
    if (!form) return;
    form->FormDestroy();
    view.RunPosted();
    EXPECT_TRUE(view.errorBoxes.empty());
  }

  fake::FakeComm comm;
  fake::ScopedCommApi scoped;
  TestDir dir;
  FakeView view;
  app::TSendClock::time_point now{};
  std::unique_ptr<app::TForm1> form;
};

TEST_F(OnTheRecordingDriver, LinkOpensTheGeneratorsLineAndTheTickSendsItsMessage) {
  Start("07.050.000");

  // Each setting reaches the driver once, as the open applies it.
  EXPECT_EQ(comm.CallsNamed({"SetupComm", "SetCommState", "SetCommTimeouts"}),
            (std::vector<std::string>{"SetupComm(0x400,0x400)", "SetCommState(0x4B00)", "SetCommTimeouts"}));
  ASSERT_EQ(comm.Dcbs().size(), 1u);
  const comm::DCB dcb = comm.Dcbs()[0];
  comm::DCB expected;
  std::memset(&expected, 0, sizeof expected);
  expected.DCBlength = 28;
  expected.BaudRate = 19200;
  expected.Flags = 0x1011;  // binary, DTR and RTS on, no parity check, no flow control
  expected.ByteSize = 8;
  expected.Parity = 0;
  expected.StopBits = 0;
  expected.XonChar = 17;
  expected.XoffChar = 19;
  EXPECT_EQ(std::memcmp(&dcb, &expected, sizeof dcb), 0) << "flags " << std::hex << dcb.Flags;
  ASSERT_EQ(comm.Timeouts().size(), 1u);
  const comm::COMMTIMEOUTS t = comm.Timeouts()[0];
  EXPECT_EQ(t.ReadIntervalTimeout, 0xFFFFFFFFu);
  EXPECT_EQ(t.ReadTotalTimeoutMultiplier, 0u);
  EXPECT_EQ(t.ReadTotalTimeoutConstant, 0u);
  EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 100u);
  EXPECT_EQ(t.WriteTotalTimeoutConstant, 1000u);

  comm.ClearCalls();
  form->Dispatch([&] { form->Timer1Timer(); });
  EXPECT_EQ(comm.CallsNamed({"WriteFile"}), std::vector<std::string>{"WriteFile(0x7)"});
  EXPECT_EQ(comm.Written(), "7050000");
}

// The generator tells messages apart by the pause between them alone. A
// tick held up across its due time (the process stopped for 2.7 s, a slow
// disk) comes late and sends; the timer starts its period again at every
// tick, so the next comes a period after it, and a tick that still comes
// too soon after a send (the old schedule's, from a timer that did not
// start again) sends nothing and leaves the activity lamp as it was.
TEST_F(OnTheRecordingDriver, TwoMessagesAreNeverCloserThanAPeriodLessTheTolerance) {
  using std::chrono::milliseconds;
  Start(" 3.   .   ");
  struct Row {
    int at;  // ms after start-up
    bool sends;
    const char* why;
  };
  const Row rows[] = {
      {3000, true, "the first tick"},
      {6000, true, "a period later"},
      {11700, true, "the tick due at 9000, held up for 2.7 s"},
      {12000, false, "the old schedule's next, 300 ms after a send"},
      {14650, true, "a period less the tolerance after the last send"},
      {17599, false, "1 ms short of that"},
      {17600, true, "the gap kept"},
  };
  int restarts = view.timerRestarts;
  for (const Row& r : rows) {
    now = app::TSendClock::time_point{} + milliseconds(r.at);
    const std::string before = comm.Written();
    const auto lamp = view.shown.find(app::TImageId::arrow2);
    const app::TBitmap* shownBefore = lamp == view.shown.end() ? nullptr : lamp->second;
    form->Dispatch([&] { form->Timer1Timer(); });
    EXPECT_EQ(view.timerRestarts, ++restarts) << r.why << ": the period starts again at each tick";
    EXPECT_EQ(comm.Written().substr(before.size()), r.sends ? "3000000" : "") << r.why;
    if (!r.sends) {
      EXPECT_EQ(view.shown[app::TImageId::arrow2], shownBefore) << r.why;
    }
  }
}

}  // namespace
