// The rig-control protocol without a socket: each request line and the
// answer the window gives it, what a set does to the window and the file,
// the limits of a connection, and where --rigctld and settings.ini say the
// server listens.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/line_session.h"
#include "app/rigctl.h"
#include "app/settings.h"
#include "tests/app/fake_view.h"
#include "tests/app/hostile_requests.h"
#include "tests/app/test_dir.h"

namespace {

using testing_support::FakeView;
using testing_support::TestDir;

// A window started on a settings file that holds 3000000 Hz.
struct Window {
  TestDir dir;
  FakeView view;
  std::unique_ptr<app::TForm1> form;

  explicit Window(std::set<int> missingResources = {}) {
    dir.Write("settings.ini", "COM=COM5\r\nF= 3.   .   \r\n");
    view.missingResources = std::move(missingResources);
    form = std::make_unique<app::TForm1>(view, dir.path());
    form->FormCreate();
  }
  std::string Answer(std::string_view line) { return app::AnswerRigctl(*form, line).bytes; }
  // The F= line of settings.ini, as the file holds it.
  std::string StoredF() const {
    const auto f = testing_support::SettingsValue(dir.Read("settings.ini"), "F");
    return f ? "F=" + *f : "";
  }
};

// The connect-time handshake of Hamlib's network client (rigctl -m 2, and
// rig_open through the library), in the order it sends it, then the
// commands a client polls with.
TEST(Rigctl, HandshakeAndPollsAnswerAsTheClientReadsThem) {
  Window w;
  struct Case {
    std::string line, answer;
  };
  for (const Case& c : std::vector<Case>{
           {"\\chk_vfo", "0\n"},
           {"v", "VFOA\n"},
           {"f", "3000000\n"},
           {"s", "0\nVFOA\n"},
           {"m", "None\n0\n"},
           {"\\get_powerstat", "1\n"},
           {"t", "0\n"},
           {"\\get_freq", "3000000\n"},
           {"\\get_vfo", "VFOA\n"},
           {"\\get_mode", "None\n0\n"},
           {"\\get_ptt", "0\n"},
           {"\\get_split_vfo", "0\nVFOA\n"},
           // With a VFO token, as a client in VFO mode sends every command.
           {"f VFOA", "3000000\n"},
           {"f currVFO", "3000000\n"},
           {"t Main", "0\n"},
           {"m VFOA", "None\n0\n"},
           // Blanks of any number between the parts, and a CR LF line end,
           // which the session takes off before the line comes here.
           {"f\t VFOA ", "3000000\n"},
       }) {
    EXPECT_EQ(w.Answer(c.line), c.answer) << c.line;
  }
  const std::string state = w.Answer("\\dump_state");
  // Protocol version 1: its key=value lines close with done.
  EXPECT_EQ(state.substr(0, 2), "1\n");
  EXPECT_EQ(state.substr(state.size() - 5), "done\n");
  EXPECT_NE(state.find("\n0.000000 99999999.000000 "), std::string::npos) << state;
  EXPECT_EQ(state.find("RPRT"), std::string::npos) << state;
  w.view.RunPosted();
  EXPECT_TRUE(w.view.errorBoxes.empty());
}

TEST(Rigctl, SetFrequencyGoesTheWayOfTheWheelAndTheFile) {
  struct Case {
    std::string line;
    std::uint32_t frequency;
    std::string shown, stored;
  };
  for (const Case& c : std::vector<Case>{
           // As the network client sends it: "%f".
           {"F 7050000.000000", 7050000, "07.050.000", "F= 7. 5 .   "},
           {"F 7050000", 7050000, "07.050.000", "F= 7. 5 .   "},
           {"\\set_freq 14074000", 14074000, "14.074.000", "F=14. 74.   "},
           {"F VFOA 7050000", 7050000, "07.050.000", "F= 7. 5 .   "},
           {"F currVFO 7050000", 7050000, "07.050.000", "F= 7. 5 .   "},
           {"F Main 7050000", 7050000, "07.050.000", "F= 7. 5 .   "},
           // Whole hertz, the nearest; a half goes up.
           {"F 7050000.4", 7050000, "07.050.000", "F= 7. 5 .   "},
           {"F 7050000.5", 7050001, "07.050.001", "F= 7. 5 .  1"},
           {"F 7050000.999999", 7050001, "07.050.001", "F= 7. 5 .  1"},
           {"F 7.05e6", 7050000, "07.050.000", "F= 7. 5 .   "},
           // The field's edges.
           {"F 0", 0, "00.000.000", "F=  .   .   "},
           {"F 0.000000", 0, "00.000.000", "F=  .   .   "},
           {"F -0", 0, "00.000.000", "F=  .   .   "},
           {"F 99999999.000000", 99999999, "99.999.999", "F=99.999.999"},
       }) {
    Window w;
    EXPECT_EQ(w.Answer(c.line), "RPRT 0\n") << c.line;
    EXPECT_EQ(w.form->Frequency(), c.frequency) << c.line;
    EXPECT_EQ(w.form->ed.ShownText(), c.shown) << c.line;
    EXPECT_EQ(w.StoredF(), c.stored) << c.line;
    EXPECT_EQ(w.Answer("f"), std::to_string(c.frequency) + "\n") << c.line;
    w.view.RunPosted();
    EXPECT_TRUE(w.view.errorBoxes.empty()) << c.line;
  }
}

TEST(Rigctl, RefusedRequestsChangeNothing) {
  Window w;
  const std::string before = w.dir.Read("settings.ini");
  struct Case {
    std::string line, answer;
  };
  for (const Case& c : std::vector<Case>{
           // Outside the field's range: refused, never clamped.
           {"F 100000000", "RPRT -1\n"},
           {"F 100000000.000000", "RPRT -1\n"},
           {"F 99999999.4", "RPRT -1\n"},
           {"F -1", "RPRT -1\n"},
           {"F -1.000000", "RPRT -1\n"},
           {"F -0.4", "RPRT -1\n"},
           {"F 1e300", "RPRT -1\n"},
           {"F 1e400", "RPRT -1\n"},
           // 2^32 + 7050000 would be 7050000 cut to 32 bits.
           {"F 4301917296", "RPRT -1\n"},
           {"F nan", "RPRT -1\n"},
           {"F NaN", "RPRT -1\n"},
           {"F inf", "RPRT -1\n"},
           {"F -inf", "RPRT -1\n"},
           {"F infinity", "RPRT -1\n"},
           // No number.
           {"F", "RPRT -1\n"},
           {"F abc", "RPRT -1\n"},
           {"F 7050000abc", "RPRT -1\n"},
           {"F 7,050,000", "RPRT -1\n"},
           {"F 0x6b9370", "RPRT -1\n"},
           {"F +7050000", "RPRT -1\n"},
           {"F 7050000 7050000", "RPRT -1\n"},
           {"F VFOA", "RPRT -1\n"},
           {"F VFOA VFOA 7050000", "RPRT -1\n"},
           // Another VFO's frequency: there is none.
           {"F VFOB 7050000", "RPRT -11\n"},
           {"F Sub 7050000", "RPRT -11\n"},
           {"F vfoa 7050000", "RPRT -1\n"},
           // Not a request of the protocol.
           {"set_freq 7050000", "RPRT -11\n"},
           {"f7050000", "RPRT -11\n"},
           {"FF 7050000", "RPRT -11\n"},
           {"\\set_freqs 7050000", "RPRT -11\n"},
           {"\\", "RPRT -11\n"},
           {"", "RPRT -11\n"},
           {"   ", "RPRT -11\n"},
           {"+", "RPRT -11\n"},
           {std::string("F 7050000\0", 10), "RPRT -11\n"},
           {"F 7050000\x1b[2J", "RPRT -11\n"},
           {"F \xd0\xa1", "RPRT -11\n"},
           {"# F 7050000", "RPRT -11\n"},
           {"* 1", "RPRT -11\n"},
           {"\\dump_caps", "RPRT -11\n"},
           {"\\get_lock_mode", "RPRT -11\n"},
           {"I 7050000", "RPRT -11\n"},
           {"L RFPOWER 1", "RPRT -11\n"},
           // Gets take no values but a VFO.
           {"f 7050000", "RPRT -1\n"},
           {"f VFOB", "RPRT -11\n"},
           {"\\dump_state now", "RPRT -1\n"},
       }) {
    EXPECT_EQ(w.Answer(c.line), c.answer) << c.line;
  }
  EXPECT_EQ(w.dir.Read("settings.ini"), before);
  EXPECT_EQ(w.form->ed.ShownText(), "03.000.000");
  EXPECT_EQ(w.form->Frequency(), 3000000u);
  w.view.RunPosted();
  EXPECT_TRUE(w.view.errorBoxes.empty());
}

// What the device has one way only: that way is taken, what it has not got
// is refused as unavailable, and a value that is no value as invalid.
TEST(Rigctl, VfoModePttSplitAndPowerTakeOnlyWhatTheDeviceIs) {
  Window w;
  struct Case {
    std::string line, answer;
  };
  for (const Case& c : std::vector<Case>{
           {"V VFOA", "RPRT 0\n"},
           {"V currVFO", "RPRT 0\n"},
           {"V Main", "RPRT 0\n"},
           {"\\set_vfo VFOA", "RPRT 0\n"},
           {"V VFOB", "RPRT -11\n"},
           {"V MEM", "RPRT -11\n"},
           {"V TX", "RPRT -11\n"},
           {"V", "RPRT -1\n"},
           {"V VFOZ", "RPRT -1\n"},
           {"V VFOA VFOA", "RPRT -1\n"},
           // No mode to set; the client may still say there is none.
           {"M None 0", "RPRT 0\n"},
           {"M None -1", "RPRT 0\n"},
           {"M VFOA None 0", "RPRT 0\n"},
           {"M USB 2400", "RPRT -11\n"},
           {"\\set_mode CW 500", "RPRT -11\n"},
           {"M USB", "RPRT -1\n"},
           {"M USB wide", "RPRT -1\n"},
           {"M", "RPRT -1\n"},
           // Receive is taken; keying, by any of its ways, is not.
           {"T 0", "RPRT 0\n"},
           {"T VFOA 0", "RPRT 0\n"},
           {"\\set_ptt 0", "RPRT 0\n"},
           {"T 1", "RPRT -11\n"},
           {"T 2", "RPRT -11\n"},
           {"T 3", "RPRT -11\n"},
           {"T VFOA 1", "RPRT -11\n"},
           {"T 4", "RPRT -1\n"},
           {"T on", "RPRT -1\n"},
           {"T", "RPRT -1\n"},
           {"S 0 VFOA", "RPRT 0\n"},
           {"S 0 currVFO", "RPRT 0\n"},
           {"S VFOA 0 VFOA", "RPRT 0\n"},
           {"\\set_split_vfo 0 Main", "RPRT 0\n"},
           {"S 1 VFOB", "RPRT -11\n"},
           {"S 1 VFOA", "RPRT -11\n"},
           {"S 0 VFOB", "RPRT -11\n"},
           {"S 2 VFOA", "RPRT -1\n"},
           {"S 0", "RPRT -1\n"},
           {"S 0 VFOZ", "RPRT -1\n"},
           {"\\set_powerstat 1", "RPRT 0\n"},
           {"\\set_powerstat 0", "RPRT -11\n"},
           {"\\set_powerstat 2", "RPRT -11\n"},
           {"\\set_powerstat 3", "RPRT -1\n"},
       }) {
    EXPECT_EQ(w.Answer(c.line), c.answer) << c.line;
  }
  EXPECT_EQ(w.form->Frequency(), 3000000u);
}

TEST(Rigctl, ExtendedResponseEchoesTheCommandAndEndsWithRprt) {
  Window w;
  struct Case {
    std::string line, answer;
  };
  for (const Case& c : std::vector<Case>{
           {"+f", "get_freq:\nFrequency: 3000000\nRPRT 0\n"},
           {"+\\get_freq", "get_freq:\nFrequency: 3000000\nRPRT 0\n"},
           {";f", "get_freq:;Frequency: 3000000;RPRT 0\n"},
           {"|f", "get_freq:|Frequency: 3000000|RPRT 0\n"},
           {",f", "get_freq:,Frequency: 3000000,RPRT 0\n"},
           {"+f VFOA", "get_freq: VFOA\nFrequency: 3000000\nRPRT 0\n"},
           {"+ f", "get_freq:\nFrequency: 3000000\nRPRT 0\n"},
           {"+m", "get_mode:\nMode: None\nPassband: 0\nRPRT 0\n"},
           {"|\\get_mode", "get_mode:|Mode: None|Passband: 0|RPRT 0\n"},
           {"+v", "get_vfo:\nVFO: VFOA\nRPRT 0\n"},
           {"+t", "get_ptt:\nPTT: 0\nRPRT 0\n"},
           {";s", "get_split_vfo:;Split: 0;TX VFO: VFOA;RPRT 0\n"},
           {"+\\get_powerstat", "get_powerstat:\nPower Status: 1\nRPRT 0\n"},
           {"+\\chk_vfo", "chk_vfo:\nStatus: 0\nRPRT 0\n"},
           {"+T 0", "set_ptt: 0\nRPRT 0\n"},
           {"+T 1", "set_ptt: 1\nRPRT -11\n"},
           {"|M None 0", "set_mode: None 0|RPRT 0\n"},
           {"+M USB 2400", "set_mode: USB 2400\nRPRT -11\n"},
           {"+V VFOA", "set_vfo: VFOA\nRPRT 0\n"},
           {",S 0 VFOA", "set_split_vfo: 0 VFOA,RPRT 0\n"},
           {"+\\set_powerstat 1", "set_powerstat: 1\nRPRT 0\n"},
           {"+F 100000000", "set_freq: 100000000\nRPRT -1\n"},
           {"+f VFOB", "get_freq: VFOB\nRPRT -11\n"},
           {"+xyz 1", "xyz: 1\nRPRT -11\n"},
           {"+\\dump_caps", "dump_caps:\nRPRT -11\n"},
           {"+q", "q:\nRPRT 0\n"},
       }) {
    EXPECT_EQ(w.Answer(c.line), c.answer) << c.line;
  }
  EXPECT_EQ(w.Answer("+F 7050000.000000"), "set_freq: 7050000.000000\nRPRT 0\n");
  EXPECT_EQ(w.form->Frequency(), 7050000u);
  EXPECT_EQ(w.Answer(";F VFOA 7050001"), "set_freq: VFOA 7050001;RPRT 0\n");
  EXPECT_EQ(w.form->Frequency(), 7050001u);
  const std::string plain = w.Answer("\\dump_state");
  std::string lines;
  for (char ch : plain) lines += ch == '\n' ? ';' : ch;
  EXPECT_EQ(w.Answer(";\\dump_state"), "dump_state:;" + lines + "RPRT 0\n");
  EXPECT_EQ(w.Answer("+\\dump_state"), "dump_state:\n" + plain + "RPRT 0\n");
}

TEST(Rigctl, QuitIsAnsweredAndEndsTheConnection) {
  Window w;
  for (const std::string line : {"q", "Q", "+q", "q VFOA"}) {
    const app::TSessionAnswer a = app::AnswerRigctl(*w.form, line);
    EXPECT_TRUE(a.hangUp) << line;
    // The network client waits for this answer as it closes.
    EXPECT_EQ(a.bytes.substr(a.bytes.size() - 7), "RPRT 0\n") << line;
  }
  for (const std::string line : {"f", "F 1", "x", "\\quit"}) EXPECT_FALSE(app::AnswerRigctl(*w.form, line).hangUp);
}

TEST(Rigctl, WindowThatCannotTakeItRefusesAndSaysWhy) {
  // Start-up failed: the window takes no frequency.
  {
    Window w({7});
    ASSERT_FALSE(w.form->StartupDone());
    EXPECT_EQ(w.Answer("F 7050000"), "RPRT -9\n");
    EXPECT_EQ(w.form->Frequency(), 3000000u);
    EXPECT_EQ(w.Answer("f"), "3000000\n");
  }
  // The save failed: the generator gets it all the same, and the box says
  // what became of the file.
  {
    Window w;
    ASSERT_TRUE(testing_support::SetReadOnly(w.dir.File("settings.ini"), true));
    EXPECT_EQ(w.Answer("F 7050000"), "RPRT 0\n");
    EXPECT_EQ(w.form->Frequency(), 7050000u);
    w.view.RunPosted();
    EXPECT_EQ(w.view.errorBoxes.size(), 1u);
    ASSERT_TRUE(testing_support::SetReadOnly(w.dir.File("settings.ini"), false));
    EXPECT_EQ(w.Answer("F 7050000"), "RPRT 0\n");
    EXPECT_EQ(w.StoredF(), "F= 7. 5 .   ");
  }
}

// The bytes of a connection through its session: lines cut and capped,
// answers queued, the end of the client's input and its quit.
std::string Through(app::TLineSession& session, app::TForm1& form, std::string_view bytes) {
  session.Feed(bytes);
  std::string out;
  while (session.HasLine()) {
    session.AnswerOne(app::RigctlHandler(form));
    out += session.Output();
    session.Written(session.Output().size());
  }
  return out;
}

TEST(RigctlSession, LinesAreAnsweredInTurnAndCapped) {
  Window w;
  {
    app::TLineSession s(app::kRigctlLineMax, app::kRigctlOutputMax);
    EXPECT_TRUE(s.WantsInput());
    EXPECT_EQ(Through(s, *w.form, "f\nt\r\n\\chk_"), "3000000\n0\n");
    // Half a line waits for its end.
    EXPECT_TRUE(s.WantsInput());
    EXPECT_EQ(Through(s, *w.form, "vfo\nF 7050000.000000\n"), "0\nRPRT 0\n");
    EXPECT_EQ(Through(s, *w.form, "q\nf\n"), "RPRT 0\n");
    // The line after the quit is not answered, and the connection is done.
    EXPECT_FALSE(s.HasLine());
    EXPECT_FALSE(s.WantsInput());
    EXPECT_TRUE(s.Finished());
    EXPECT_FALSE(s.Dropped());
  }
  // A line of the cap's length, LF included, is taken; one byte more drops
  // the client, whole or still coming, unanswered.
  {
    app::TLineSession s(app::kRigctlLineMax, app::kRigctlOutputMax);
    const std::string longest = "F " + std::string(app::kRigctlLineMax - 4, '0') + "1\n";
    ASSERT_EQ(longest.size(), app::kRigctlLineMax);
    EXPECT_EQ(Through(s, *w.form, longest), "RPRT 0\n");
    EXPECT_EQ(w.form->Frequency(), 1u);
    EXPECT_FALSE(s.Finished());
    EXPECT_EQ(Through(s, *w.form, "f\n" + std::string(app::kRigctlLineMax, 'f') + "\n"), "");
    EXPECT_TRUE(s.Dropped());
    EXPECT_TRUE(s.Finished());
  }
  {
    app::TLineSession s(app::kRigctlLineMax, app::kRigctlOutputMax);
    EXPECT_EQ(Through(s, *w.form, std::string(app::kRigctlLineMax - 1, 'f')), "");
    EXPECT_FALSE(s.Dropped());
    EXPECT_EQ(Through(s, *w.form, "f"), "");
    EXPECT_TRUE(s.Dropped());
    EXPECT_FALSE(s.WantsInput());
  }
}

TEST(RigctlSession, EndOfInputAnswersWholeLinesOnly) {
  Window w;
  app::TLineSession s(app::kRigctlLineMax, app::kRigctlOutputMax);
  // As `echo f | nc` sends it: the line, then the end of its input.
  s.Feed("F 7050000\nf\nF 1");
  s.EndOfInput();
  EXPECT_FALSE(s.WantsInput());
  while (s.HasLine()) s.AnswerOne(app::RigctlHandler(*w.form));
  EXPECT_EQ(s.Output(), "RPRT 0\n7050000\n");
  EXPECT_FALSE(s.Finished());
  s.Written(5);
  EXPECT_EQ(s.Output(), "0\n7050000\n");
  s.Written(s.Output().size());
  EXPECT_TRUE(s.Finished());
  EXPECT_FALSE(s.Dropped());
  EXPECT_EQ(w.form->Frequency(), 7050000u);
}

TEST(RigctlSession, ClientThatTakesNoAnswersIsDroppedOnceTheyBackUp) {
  Window w;
  app::TLineSession s(app::kRigctlLineMax, app::kRigctlOutputMax);
  const std::string state = w.Answer("\\dump_state");
  size_t answered = 0;
  while (!s.Finished()) {
    s.Feed("\\dump_state\n");
    s.AnswerOne(app::RigctlHandler(*w.form));
    ++answered;
    ASSERT_LT(answered, 1000u);
  }
  EXPECT_TRUE(s.Dropped());
  // Dropped with the answer that went past the limit, not before.
  EXPECT_GT(answered * state.size(), app::kRigctlOutputMax);
  EXPECT_LE((answered - 1) * state.size(), app::kRigctlOutputMax);
  // Taken in time, the same answers never back up.
  app::TLineSession reader(app::kRigctlLineMax, app::kRigctlOutputMax);
  for (size_t i = 0; i < 2 * answered; ++i) {
    reader.Feed("\\dump_state\n");
    reader.AnswerOne(app::RigctlHandler(*w.form));
    reader.Written(reader.Output().size());
  }
  EXPECT_FALSE(reader.Finished());
}

// The scripts' channel's hostile requests, sent to this one: none changes
// anything, each whole line is answered with an error, the overlong one drops
// the client.
TEST(RigctlSession, HostileRequestsChangeNothing) {
  Window w;
  const std::string before = w.dir.Read("settings.ini");
  for (const testing_support::THostileRequest& r : testing_support::HostileRequests()) {
    app::TLineSession s(app::kRigctlLineMax, app::kRigctlOutputMax);
    const std::string out = Through(s, *w.form, r.bytes);
    if (r.bytes.size() > app::kRigctlLineMax) {
      EXPECT_TRUE(s.Dropped()) << r.bytes.substr(0, 20);
      EXPECT_EQ(out, "");
    } else {
      EXPECT_EQ(out, "RPRT -11\n") << r.bytes;
    }
  }
  EXPECT_EQ(w.dir.Read("settings.ini"), before);
  EXPECT_EQ(w.form->Frequency(), 3000000u);
}

TEST(RigctlEndpoint, ParseTable) {
  struct Case {
    std::string text;
    std::optional<std::string> endpoint;  // as RigctlEndpointText writes it
  };
  for (const Case& c : std::vector<Case>{
           {"4532", "127.0.0.1:4532"},
           {"4534", "127.0.0.1:4534"},
           {"1", "127.0.0.1:1"},
           {"65535", "127.0.0.1:65535"},
           {"127.0.0.1:4532", "127.0.0.1:4532"},
           {"0.0.0.0:4532", "0.0.0.0:4532"},
           {"192.168.1.20:4532", "192.168.1.20:4532"},
           {"255.255.255.255:1", "255.255.255.255:1"},
           {"04532", "127.0.0.1:4532"},
           {"0", std::nullopt},
           {"65536", std::nullopt},
           {"100000", std::nullopt},
           {"-1", std::nullopt},
           {"+4532", std::nullopt},
           {"", std::nullopt},
           {":4532", std::nullopt},
           {"127.0.0.1:", std::nullopt},
           {"127.0.0.1", std::nullopt},
           {"127.0.0.1:4532:1", std::nullopt},
           {"127.0.0:4532", std::nullopt},
           {"127.0.0.1.1:4532", std::nullopt},
           {"256.0.0.1:4532", std::nullopt},
           {"127.0.0.01:4532", std::nullopt},
           {"127..0.1:4532", std::nullopt},
           {"localhost:4532", std::nullopt},
           {"[::1]:4532", std::nullopt},
           {" 4532", std::nullopt},
           {"4532 ", std::nullopt},
           {"45 32", std::nullopt},
       }) {
    const std::optional<app::TRigctlEndpoint> e = app::ParseRigctlEndpoint(c.text);
    EXPECT_EQ(e ? std::optional<std::string>(app::RigctlEndpointText(*e)) : std::nullopt, c.endpoint) << c.text;
  }
}

TEST(RigctlEndpoint, TheCommandLineOverTheSettingsFileAndNeitherMeansOff) {
  struct Case {
    std::vector<std::string_view> args;
    std::string settings;
    std::optional<std::string> endpoint;
    bool refused;
    bool warned;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "", std::nullopt, false, false},
           {{"--set", "4532"}, "COM=COM7\r\n", std::nullopt, false, false},
           {{"--rigctld"}, "", "127.0.0.1:4532", false, false},
           {{"--rigctld", "4534"}, "", "127.0.0.1:4534", false, false},
           {{"--rigctld", "0.0.0.0:4534"}, "", "0.0.0.0:4534", false, false},
           {{"--rigctld=4534"}, "", "127.0.0.1:4534", false, false},
           // The next option is no value of it.
           {{"--rigctld", "-platform", "xcb"}, "", "127.0.0.1:4532", false, false},
           {{"-platform", "xcb", "--rigctld", "4536"}, "", "127.0.0.1:4536", false, false},
           {{"--rigctld", "4534", "--rigctld", "4536"}, "", "127.0.0.1:4534", false, false},
           {{"--rigctld", "localhost"}, "", std::nullopt, true, false},
           {{"--rigctld="}, "", std::nullopt, true, false},
           {{"--rigctld", "70000"}, "Rigctld=4536\r\n", std::nullopt, true, false},
           {{"--rigctldx"}, "", std::nullopt, false, false},
           // The entry, when the command line says nothing.
           {{}, "Rigctld=127.0.0.1:4536\r\n", "127.0.0.1:4536", false, false},
           {{}, "rigctld=4536\r\n", "127.0.0.1:4536", false, false},
           {{"--rigctld", "4534"}, "Rigctld=4536\r\n", "127.0.0.1:4534", false, false},
           {{}, "Rigctld=\r\n", std::nullopt, false, false},
           {{}, "Rigctld=on\r\n", std::nullopt, false, true},
           {{}, "Rigctld=4536 \r\n", std::nullopt, false, true},
       }) {
    const std::optional<app::TRigctlArgument> argument = app::RigctlArgument(c.args);
    EXPECT_EQ(argument && !argument->refusal.empty(), c.refused) << c.settings;
    if (c.refused) {
      EXPECT_EQ(argument->refusal.find('\n'), argument->refusal.size() - 1) << argument->refusal;
      continue;
    }
    const app::TSettings settings = app::TSettings::Parse(c.settings);
    std::string warning = "stale";
    const std::optional<app::TRigctlEndpoint> e = app::RigctlEndpoint(argument, &settings, warning);
    EXPECT_EQ(e ? std::optional<std::string>(app::RigctlEndpointText(*e)) : std::nullopt, c.endpoint) << c.settings;
    EXPECT_EQ(!warning.empty(), c.warned) << c.settings;
    if (c.warned) {
      EXPECT_EQ(warning.find('\n'), warning.size() - 1) << warning;
    }
  }
  // A window whose settings could not be read has no entry.
  std::string warning;
  EXPECT_EQ(app::RigctlEndpoint(std::nullopt, nullptr, warning), std::nullopt);
}

// The program reads the entry and never writes it: a set saves the file
// with the entry as it stood.
TEST(RigctlEndpoint, EntrySurvivesTheSavesOfTheWindow) {
  TestDir dir;
  dir.Write("settings.ini", "COM=COM5\r\nF= 3.   .   \r\nRigctld=127.0.0.1:4536\r\n");
  FakeView view;
  app::TForm1 form(view, dir.path());
  form.FormCreate();
  EXPECT_EQ(app::AnswerRigctl(form, "F 7050000").bytes, "RPRT 0\n");
  EXPECT_EQ(dir.Read("settings.ini"), "COM=COM5\r\nF= 7. 5 .   \r\nRigctld=127.0.0.1:4536\r\n");
}

}  // namespace
