// A script's --set and --get without a channel: what the command line takes,
// what crosses the channel, what the window does with a request and what the
// client makes of the answer.
#include <gtest/gtest.h>

#include <memory>

#include "app/Unit1.h"
#include "app/mask_edit.h"
#include "app/remote_command.h"
#include "tests/app/fake_view.h"
#include "tests/app/test_dir.h"

using app::TRemoteLineReader;
using app::TRemoteReply;
using app::TRemoteVerb;
using testing_support::FakeView;
using testing_support::TestDir;

namespace {

const std::string k1KDigits(1024, '7');

TEST(RemoteRequest, ParseTable) {
  struct Case {
    std::string line;
    TRemoteVerb verb;
    std::string hertz;
  };
  for (const Case& c : std::vector<Case>{
           {"get", TRemoteVerb::Get, ""},
           {"raise", TRemoteVerb::Raise, ""},
           {"raise ", TRemoteVerb::Refused, ""},
           {"RAISE", TRemoteVerb::Refused, ""},
           {"set 7050000", TRemoteVerb::Set, "7050000"},
           {"set 0", TRemoteVerb::Set, "0"},
           {"set 99999999", TRemoteVerb::Set, "99999999"},
           // Leading zeros within the field's eight places, as it reads them.
           {"set 00000001", TRemoteVerb::Set, "00000001"},
           {"set 000000001", TRemoteVerb::Refused, ""},
           {"set 100000000", TRemoteVerb::Refused, ""},
           {"set ", TRemoteVerb::Refused, ""},
           {"set", TRemoteVerb::Refused, ""},
           {"set -1", TRemoteVerb::Refused, ""},
           {"set +1", TRemoteVerb::Refused, ""},
           {"set  1", TRemoteVerb::Refused, ""},
           {"set 1 ", TRemoteVerb::Refused, ""},
           {"set 7 050 000", TRemoteVerb::Refused, ""},
           {"set 07.050.000", TRemoteVerb::Refused, ""},
           {"set 12a", TRemoteVerb::Refused, ""},
           {"set 0x10", TRemoteVerb::Refused, ""},
           {"set 7050000\r", TRemoteVerb::Refused, ""},
           {std::string("set 1\0", 6), TRemoteVerb::Refused, ""},
           {"set " + k1KDigits, TRemoteVerb::Refused, ""},
           {"SET 1", TRemoteVerb::Refused, ""},
           {" get", TRemoteVerb::Refused, ""},
           {"get ", TRemoteVerb::Refused, ""},
           {"get 1", TRemoteVerb::Refused, ""},
           {"", TRemoteVerb::Refused, ""},
       }) {
    const app::TRemoteRequest r = app::ParseRemoteRequest(c.line);
    EXPECT_EQ(r.verb, c.verb) << c.line;
    EXPECT_EQ(r.hertz, c.hertz) << c.line;
  }
}

TEST(RemoteRequest, CommandLineTable) {
  struct Case {
    std::vector<std::string_view> args;
    bool remote;
    TRemoteVerb verb;
    std::string hertz;  // for an accepted --set
    bool refused;
  };
  for (const Case& c : std::vector<Case>{
           {{"--set", "7050000"}, true, TRemoteVerb::Set, "7050000", false},
           {{"--set", "0"}, true, TRemoteVerb::Set, "0", false},
           {{"--set", "99999999"}, true, TRemoteVerb::Set, "99999999", false},
           {{"--set", "00000001"}, true, TRemoteVerb::Set, "00000001", false},
           {{"--get"}, true, TRemoteVerb::Get, "", false},
           {{"--set"}, true, TRemoteVerb::Set, "", true},
           {{"--set", ""}, true, TRemoteVerb::Set, "", true},
           {{"--set", "-5"}, true, TRemoteVerb::Set, "", true},
           {{"--set", "+5"}, true, TRemoteVerb::Set, "", true},
           {{"--set", " 5"}, true, TRemoteVerb::Set, "", true},
           {{"--set", "5 "}, true, TRemoteVerb::Set, "", true},
           {{"--set", "1e6"}, true, TRemoteVerb::Set, "", true},
           {{"--set", "100000000"}, true, TRemoteVerb::Set, "", true},
           {{"--set", k1KDigits}, true, TRemoteVerb::Set, "", true},
           {{"--set", "1", "2"}, true, TRemoteVerb::Set, "", true},
           {{"--get", "now"}, true, TRemoteVerb::Get, "", true},
           // Not ours: the window starts as it always did.
           {{}, false, TRemoteVerb::Get, "", false},
           {{"-platform", "offscreen"}, false, TRemoteVerb::Get, "", false},
           {{"7050000"}, false, TRemoteVerb::Get, "", false},
       }) {
    std::string name;
    for (auto a : c.args) name += std::string(a.substr(0, 20)) + " ";
    const std::optional<app::TRemoteCall> call = app::ParseRemoteArgs(c.args);
    ASSERT_EQ(call.has_value(), c.remote) << name;
    if (!call) continue;
    EXPECT_EQ(call->verb, c.verb) << name;
    EXPECT_EQ(call->hertz, c.hertz) << name;
    EXPECT_EQ(!call->refusal.empty(), c.refused) << name;
    // A refusal is one line and never reaches the channel.
    const app::TRemoteOutcome o = app::RemoteOutcome(*call, {TRemoteReply::Answered, "ok"});
    if (c.refused) {
      EXPECT_EQ(o.exitCode, 2) << name;
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << name;
      EXPECT_TRUE(o.out.empty()) << name;
    } else {
      EXPECT_EQ(app::RemoteRequestLine(*call), c.verb == TRemoteVerb::Set ? "set " + c.hertz + "\n" : "get\n");
      EXPECT_EQ(app::ParseRemoteRequest(app::RemoteRequestLine(*call)).verb, TRemoteVerb::Refused) << "LF included";
    }
  }
}

TEST(RemoteRequest, HertzBecomeTheFieldTextTheFieldShowsAsTheNumber) {
  struct Case {
    std::uint32_t hertz;
    std::string field, shown;
  };
  for (const Case& c : std::vector<Case>{
           {7050000, " 7. 5 .   ", "07.050.000"},
           {0, "  .   .   ", "00.000.000"},
           {99999999, "99.999.999", "99.999.999"},
           {1, "  .   .  1", "00.000.001"},
           {62500010, "62.5  . 1 ", "62.500.010"},
       }) {
    EXPECT_EQ(app::FieldTextFromHertz(c.hertz), c.field);
    EXPECT_EQ(app::TMaskEdit::Fit(c.field), c.shown);
  }
}

TEST(RemoteRequest, ReaderTakesOneCappedLine) {
  {
    TRemoteLineReader r;
    EXPECT_EQ(r.Feed("se"), TRemoteLineReader::More);
    EXPECT_EQ(r.Feed("t 70"), TRemoteLineReader::More);
    EXPECT_EQ(r.Feed("50000\nget\n"), TRemoteLineReader::Line);
    EXPECT_EQ(r.Text(), "set 7050000");
    EXPECT_EQ(r.Feed("more"), TRemoteLineReader::Line);
    EXPECT_EQ(r.Text(), "set 7050000");
  }
  {
    // The longest line fills the cap with its LF.
    TRemoteLineReader r;
    EXPECT_EQ(r.Feed(std::string(app::kRemoteRequestMax - 1, 'x')), TRemoteLineReader::More);
    EXPECT_EQ(r.Feed("\n"), TRemoteLineReader::Line);
  }
  for (const std::string& flood : {std::string(app::kRemoteRequestMax, 'x'),
                                   std::string(app::kRemoteRequestMax, 'x') + "\n", std::string(1 << 20, '7')}) {
    TRemoteLineReader r;
    EXPECT_EQ(r.Feed(flood), TRemoteLineReader::Overlong);
    EXPECT_EQ(r.Feed("\n"), TRemoteLineReader::Overlong);
    EXPECT_TRUE(r.Text().empty());
  }
  {
    TRemoteLineReader r;
    for (size_t i = 0; i + 1 < app::kRemoteRequestMax; ++i) ASSERT_EQ(r.Feed("1"), TRemoteLineReader::More);
    EXPECT_EQ(r.Feed("1"), TRemoteLineReader::Overlong);
  }
}

TEST(RemoteAnswer, WhatTheClientMakesOfEachAnswer) {
  app::TRemoteCall set{TRemoteVerb::Set, "7050000", {}};
  app::TRemoteCall get{TRemoteVerb::Get, {}, {}};
  struct Case {
    const app::TRemoteCall* call;
    TRemoteReply reply;
    int exitCode;
    std::string out;
    std::string errPart;
  };
  auto answered = [](const std::string& line) {
    EXPECT_EQ(line.back(), '\n');
    return TRemoteReply{TRemoteReply::Answered, line.substr(0, line.size() - 1)};
  };
  for (const Case& c : std::vector<Case>{
           {&set, answered(app::RemoteTakenAnswer()), 0, "", ""},
           {&get, answered(app::RemoteStateAnswer(7050000, "COM7", true)), 0, "frequency=7050000\nport=COM7\nlink=up\n",
            ""},
           {&get, answered(app::RemoteStateAnswer(0, "", false)), 0, "frequency=0\nport=\nlink=down\n", ""},
           // A port text as the user typed it stays one line.
           {&get, answered(app::RemoteStateAnswer(1, "COM 7 link=up\n\tx", true)), 0,
            "frequency=1\nport=COM 7 link=up\\x0A\\x09x\nlink=up\n", ""},
           {&set, answered(app::RemoteFailedAnswer("Cannot create file \"s.ini\".\nAccess is denied")), 1, "",
            "could not take it: Cannot create file \"s.ini\".\\x0AAccess is denied"},
           // Taken and sent, but not kept: a status of its own, which a script
           // may take as done for the generator.
           {&set, answered(app::RemoteUnsavedAnswer("Cannot create file \"s.ini\".\nAccess is denied")), 3, "",
            "took it and sends it, but could not save it: Cannot create file \"s.ini\".\\x0AAccess is denied"},
           {&get, answered(app::RemoteUnsavedAnswer("x")), 1, "", "does not know"},
           {&set, answered(app::RemoteRefusedAnswer()), 2, "", "refused"},
           {&set, {TRemoteReply::NoWindow, "/opt/dds/"}, 1, "", "no ddsdial window is running from /opt/dds/"},
           {&get, {TRemoteReply::NoWindow, "/opt/dds/"}, 1, "", "no ddsdial window is running from /opt/dds/"},
           {&get, {TRemoteReply::Unreachable, "Permission denied"}, 1, "", "Permission denied"},
           // What this client does not know is no success.
           {&get, answered(app::RemoteTakenAnswer()), 1, "", "does not know"},
           {&set, answered(app::RemoteStateAnswer(1, "COM7", true)), 1, "", "does not know"},
           {&get, {TRemoteReply::Answered, "ok frequency=12a link=up port=COM7"}, 1, "", "does not know"},
           {&get, {TRemoteReply::Answered, "ok frequency=1 link=sideways port=COM7"}, 1, "", "does not know"},
           {&get, {TRemoteReply::Answered, "ok frequency=1 link=up port=\x1b[2J"}, 1, "", "no line"},
           {&set, {TRemoteReply::Answered, ""}, 1, "", "does not know"},
       }) {
    const app::TRemoteOutcome o = app::RemoteOutcome(*c.call, c.reply);
    EXPECT_EQ(o.exitCode, c.exitCode) << c.reply.text;
    EXPECT_EQ(o.out, c.out) << c.reply.text;
    if (c.errPart.empty()) {
      EXPECT_TRUE(o.err.empty()) << o.err;
    } else {
      EXPECT_NE(o.err.find(c.errPart), std::string::npos) << o.err;
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << o.err;
    }
  }
}

TEST(RemoteAnswer, PortTextIsConvertedForTheTerminal) {
  const app::TRemoteCall get{TRemoteVerb::Get, {}, {}};
  const std::string answer = app::RemoteStateAnswer(5, "\xCF\xEE\xF0\xF2", false);
  const app::TRemoteOutcome o = app::RemoteOutcome(get, {TRemoteReply::Answered, answer.substr(0, answer.size() - 1)},
                                                   [](std::string_view port) { return "<" + std::string(port) + ">"; });
  EXPECT_EQ(o.out, "frequency=5\nport=<\xCF\xEE\xF0\xF2>\nlink=down\n");
}

TEST(RemoteAnswer, ChannelKeyIsOnePerFolder) {
  const std::string a = app::RemoteChannelKey("/opt/ddsdial");
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(app::RemoteChannelKey("/opt/ddsdial"), a);
  EXPECT_NE(app::RemoteChannelKey("/opt/ddsdial2"), a);
  EXPECT_NE(app::RemoteChannelKey("/opt/ddsdia"), a);
}

// A window that has started in a scratch folder.
struct Window {
  TestDir dir;
  FakeView view;
  std::unique_ptr<app::TForm1> form;

  explicit Window(std::set<int> missingResources = {}) {
    view.missingResources = std::move(missingResources);
    form = std::make_unique<app::TForm1>(view, dir.path());
    form->FormCreate();
  }
};

TEST(RemoteWindow, SetGoesTheWayOfAProgramSetText) {
  struct Case {
    std::string hertz, shown, frequency, stored;
  };
  for (const Case& c : std::vector<Case>{
           {"7050000", "07.050.000", "7050000", "F= 7. 5 .   \r\n"},
           {"0", "00.000.000", "0", "F=  .   .   \r\n"},
           {"99999999", "99.999.999", "99999999", "F=99.999.999\r\n"},
           {"00000001", "00.000.001", "1", "F=  .   .  1\r\n"},
       }) {
    Window w;
    w.form->ed.FocusEnter();
    w.form->ed.SetCaret(4);
    EXPECT_EQ(app::AnswerRemoteRequest(*w.form, "set " + c.hertz), "ok\n");
    EXPECT_EQ(w.form->ed.ShownText(), c.shown);
    EXPECT_EQ(std::to_string(w.form->Frequency()), c.frequency);
    EXPECT_NE(w.dir.Read("settings.ini").find("\r\n" + c.stored), std::string::npos) << w.dir.Read("settings.ini");
    // The caret stays where the user had it, as after any text the program sets.
    EXPECT_EQ(w.form->ed.IndexAtCaret(), 4);
    EXPECT_EQ(app::AnswerRemoteRequest(*w.form, "get"), "ok frequency=" + c.frequency + " link=down port=COM7\n");
    w.view.RunPosted();
    EXPECT_TRUE(w.view.errorBoxes.empty());
  }
}

TEST(RemoteWindow, RefusedRequestsChangeNothing) {
  Window w;
  const std::string before = w.dir.Read("settings.ini");
  for (const std::string& line :
       {std::string("set -1"), std::string("set 123456789"), std::string("set "), std::string("set 12a"),
        "set " + k1KDigits, std::string("frequency 1"), std::string("get\r")}) {
    EXPECT_EQ(app::AnswerRemoteRequest(*w.form, line), "refused\n") << line;
  }
  EXPECT_EQ(w.dir.Read("settings.ini"), before);
  EXPECT_EQ(w.form->ed.ShownText(), "03.000.000");
  EXPECT_EQ(w.form->Frequency(), 3000000u);
  w.view.RunPosted();
  EXPECT_TRUE(w.view.errorBoxes.empty());
}

TEST(RemoteWindow, FailedSaveIsAnsweredAndShownAndTheSameValueLaterTakes) {
  Window w;
  ASSERT_TRUE(testing_support::SetReadOnly(w.dir.File("settings.ini"), true));
  const std::string answer = app::AnswerRemoteRequest(*w.form, "set 7050000");
  EXPECT_EQ(answer.rfind("unsaved ", 0), 0u) << answer;
  w.view.RunPosted();
  ASSERT_EQ(w.view.errorBoxes.size(), 1u);
  EXPECT_EQ(app::ErrorBoxText(answer.substr(8, answer.size() - 9)), w.view.errorBoxes[0]);
  EXPECT_EQ(app::RemoteOutcome({TRemoteVerb::Set, "7050000", {}},
                               {TRemoteReply::Answered, answer.substr(0, answer.size() - 1)})
                .exitCode,
            3);
  // What the field shows is what goes out, saved or not.
  EXPECT_EQ(w.form->ed.ShownText(), "07.050.000");
  EXPECT_EQ(w.form->Frequency(), 7050000u);
  // Once the file can be written the same value is saved, though the field
  // shows it already.
  ASSERT_TRUE(testing_support::SetReadOnly(w.dir.File("settings.ini"), false));
  EXPECT_EQ(app::AnswerRemoteRequest(*w.form, "set 7050000"), "ok\n");
  EXPECT_EQ(w.form->Frequency(), 7050000u);
  EXPECT_NE(w.dir.Read("settings.ini").find("F= 7. 5 .   \r\n"), std::string::npos);
  w.view.RunPosted();
  EXPECT_EQ(w.view.errorBoxes.size(), 1u);
}

TEST(RemoteWindow, WindowWhoseStartupFailedTakesNoFrequency) {
  Window w({7});
  ASSERT_FALSE(w.form->StartupDone());
  const std::string answer = app::AnswerRemoteRequest(*w.form, "set 7050000");
  EXPECT_EQ(answer.rfind("failed ", 0), 0u) << answer;
  EXPECT_EQ(w.form->Frequency(), 3000000u);
  EXPECT_EQ(app::AnswerRemoteRequest(*w.form, "get"), "ok frequency=3000000 link=down port=COM5\n");
}

}  // namespace

namespace {

TEST(RemoteWindow, RaiseBringsTheWindowToTheFrontAndChangesNothingElse) {
  Window w;
  const std::string before = w.dir.Read("settings.ini");
  w.view.log.clear();
  EXPECT_EQ(app::AnswerRemoteRequest(*w.form, "raise"), "ok\n");
  EXPECT_EQ(w.view.log, std::vector<std::string>{"to front"});
  EXPECT_EQ(w.dir.Read("settings.ini"), before);
  EXPECT_EQ(w.form->Frequency(), 3000000u);
  const app::TRemoteCall raise{TRemoteVerb::Raise, {}, {}};
  EXPECT_EQ(app::RemoteRequestLine(raise), "raise\n");
  EXPECT_TRUE(app::RaisedWindow({TRemoteReply::Answered, "ok"}));
  EXPECT_FALSE(app::RaisedWindow({TRemoteReply::Answered, "refused"}));
  EXPECT_FALSE(app::RaisedWindow({TRemoteReply::NoWindow, "ok"}));
}

// A second start against a fake channel: the replies it gets in turn, and
// whether another window still holds the channel each time it claims again.
struct SecondStart {
  std::vector<TRemoteReply> replies;
  std::vector<bool> heldByAnother;
  size_t asked = 0, claimed = 0;

  app::TSecondStart Run() {
    return app::RaiseRunningWindow(
        "/opt/dds/",
        [&] {
          TRemoteReply r = replies[std::min(asked, replies.size() - 1)];
          ++asked;
          return r;
        },
        [&] { return heldByAnother[std::min(claimed++, heldByAnother.size() - 1)]; });
  }
};

TEST(SecondStart, EndsWhenTheRunningWindowCameToTheFrontAndGoesOnOtherwise) {
  const TRemoteReply ok{TRemoteReply::Answered, "ok"};
  const TRemoteReply none{TRemoteReply::NoWindow, "/opt/dds/"};
  struct Case {
    std::string name;
    SecondStart start;
    bool raised;
    std::string errPart;  // empty: no line
    size_t asked;
  };
  for (Case c : std::vector<Case>{
           {"raised", {{ok}, {true}}, true, "", 1},
           // Holds the lock and opens its socket a moment later.
           {"still starting", {{none, none, ok}, {true}}, true, "", 3},
           // Went between the claim and the question: this start takes over.
           {"gone", {{none}, {false}}, false, "", 1},
           {"stopped",
            {{{TRemoteReply::Unreachable, "no answer within 5 s"}}, {true}},
            false,
            "the window running from /opt/dds/ does not answer (no answer within 5 s); this one starts",
            1},
           // A window of an older ddsdial knows no raise.
           {"older", {{{TRemoteReply::Answered, "refused"}}, {true}}, false, "did not come to the front (refused)", 1},
           {"failed", {{{TRemoteReply::Answered, "failed The box\x0A"}}, {true}}, false, "(failed The box\\x0A)", 1},
       }) {
    const app::TSecondStart r = c.start.Run();
    EXPECT_EQ(r.raised, c.raised) << c.name;
    EXPECT_EQ(c.start.asked, c.asked) << c.name;
    if (c.errPart.empty()) {
      EXPECT_EQ(r.err, "") << c.name;
    } else {
      EXPECT_NE(r.err.find(c.errPart), std::string::npos) << c.name << ": " << r.err;
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name;
    }
  }
}

TEST(SecondStart, AWindowThatHoldsTheChannelAndNeverListensIsGivenUpOnAfterAMoment) {
  SecondStart start{{{TRemoteReply::NoWindow, "/opt/dds/"}}, {true}};
  const app::TSecondStart r = start.Run();
  EXPECT_FALSE(r.raised);
  EXPECT_NE(r.err.find("holds its channel but does not listen on it; this one starts"), std::string::npos) << r.err;
  EXPECT_GT(start.asked, 2u);
}

}  // namespace
