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

TEST(GeneratorProtocol, LinkOpensTheGeneratorsLineAndTheTickSendsItsMessage) {
  fake::FakeComm comm;
  fake::ScopedCommApi scoped(&comm);
  TestDir dir;
  FakeView view;
  dir.Write("settings.ini", "COM=COM5\r\nF=07.050.000\r\n");
  auto form = std::make_unique<app::TForm1>(view, dir.path());
  form->PresenceTest = [](int) { return true; };
  form->FormCreate();
  ASSERT_TRUE(form->LinkReady());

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
  form->FormDestroy();
  view.RunPosted();
  EXPECT_TRUE(view.errorBoxes.empty());
}

}  // namespace
