// What the command line comes to before any window: the help and the
// version, and the refusal of a long option that is neither the program's
// nor the window toolkit's (Qt's on Linux), so a mistyped --set never starts
// a window a script would wait for.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace {

enum class TGoes { on, help, version, refused };

struct Case {
  std::vector<std::string_view> args;
  TGoes goes;
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::string name;
    for (auto a : c.args) name += std::string(a) + " ";
    const std::optional<app::TCommandLineAnswer> answer = app::AnswerCommandLine(c.args);
    if (c.goes == TGoes::on) {
      EXPECT_FALSE(answer) << name;
      continue;
    }
    ASSERT_TRUE(answer) << name;
    switch (c.goes) {
      case TGoes::help:
        EXPECT_EQ(answer->exitCode, 0) << name;
        EXPECT_EQ(answer->out, app::HelpText()) << name;
        EXPECT_EQ(answer->err, "") << name;
        break;
      case TGoes::version:
        EXPECT_EQ(answer->exitCode, 0) << name;
        EXPECT_EQ(answer->out, app::VersionText()) << name;
        break;
      case TGoes::refused:
        EXPECT_EQ(answer->exitCode, 2) << name;
        EXPECT_EQ(answer->out, "") << name;
        EXPECT_EQ(answer->err.find('\n'), answer->err.size() - 1) << name << answer->err;
        EXPECT_NE(answer->err.find("unknown option"), std::string::npos) << name << answer->err;
        break;
      case TGoes::on:
        break;
    }
  }
}

TEST(CommandLine, OursAndWhatLooksLikeOurs) {
  Check({
      {{}, TGoes::on},
      {{"--help"}, TGoes::help},
      {{"-h"}, TGoes::help},
      {{"--version"}, TGoes::version},
      // A script's calls go on to the channel, which checks their values.
      {{"--set", "7050000"}, TGoes::on},
      {{"--set", "--5"}, TGoes::on},
      {{"--set"}, TGoes::on},
      {{"--get"}, TGoes::on},
      {{"--get", "now"}, TGoes::on},
      // The rig-control server's switch, its value optional, joined or not;
      // the window checks the value.
      {{"--rigctld"}, TGoes::on},
      {{"--rigctld", "4532"}, TGoes::on},
      {{"--rigctld=127.0.0.1:4532"}, TGoes::on},
      {{"--rigctld", "--sett"}, TGoes::refused},
      {{"--rigctl"}, TGoes::refused},
      // What a hurried script writes, which would start a second window.
      {{"--set=5"}, TGoes::refused},
      {{"--sett", "5"}, TGoes::refused},
      {{"--gett"}, TGoes::refused},
      {{"--Get"}, TGoes::refused},
      {{"--help=1"}, TGoes::refused},
      {{"--frequency=5"}, TGoes::refused},
      {{"--get", "--verbose"}, TGoes::refused},
      {{"--", "--"}, TGoes::on},
      // Refused before the help it might also ask for.
      {{"--bogus", "--help"}, TGoes::refused},
      {{"--set", "1", "--help"}, TGoes::help},
      // Not an option: the window starts.
      {{"7050000"}, TGoes::on},
  });
}

TEST(CommandLine, ARefusalIsOneLineWhateverTheArgumentHolds) {
  const std::string longOne = "--" + std::string(4096, 'x');
  for (std::string_view arg : {std::string_view("--a\nb\rc\x1b[2J"), std::string_view(longOne)}) {
    const std::optional<app::TCommandLineAnswer> answer = app::AnswerCommandLine({arg});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->exitCode, 2);
    EXPECT_EQ(answer->err.find('\n'), answer->err.size() - 1) << answer->err;
    EXPECT_EQ(answer->err.find('\x1b'), std::string::npos);
    EXPECT_LT(answer->err.size(), 200u);
  }
}

#ifdef _WIN32
TEST(CommandLine, WindowsAsksForHelpWithASlashAndHasNoToolkitOptions) {
  Check({
      {{"/?"}, TGoes::help},
      {{"-platform", "windows"}, TGoes::on},
      {{"--platform", "windows"}, TGoes::refused},
      {{"--style=fusion"}, TGoes::refused},
  });
  EXPECT_NE(app::HelpText().find("/?"), std::string::npos);
}
#else
TEST(CommandLine, QtsOwnOptionsGoToQtWithOneDashOrTwo) {
  Check({
      {{"-platform", "offscreen"}, TGoes::on},
      {{"--platform", "offscreen"}, TGoes::on},
      // A value that looks like an option is the option's value.
      {{"-qwindowtitle", "--set=5"}, TGoes::on},
      {{"--qwindowtitle", "--set=5"}, TGoes::on},
      {{"-style=fusion"}, TGoes::on},
      {{"--style=fusion"}, TGoes::on},
      {{"--style", "fusion"}, TGoes::on},
      {{"--stylesheet=a.qss"}, TGoes::on},
      {{"--qmljsdebugger=port:1234"}, TGoes::on},
      {{"--reverse"}, TGoes::on},
      {{"--widgetcount"}, TGoes::on},
      {{"--display", ":0", "--geometry", "10x10+0+0"}, TGoes::on},
      {{"--platformpluginpath", "/x", "--platformtheme", "gtk3", "--plugin", "evdevmouse"}, TGoes::on},
      {{"--qwindowgeometry", "1x1", "--qwindowicon", "i.png", "--session", "s"}, TGoes::on},
      {{"--nograb", "--dograb", "--name", "n", "--title", "t", "--visual", "v"}, TGoes::on},
      {{"-platform", "xcb", "--get"}, TGoes::on},
      // Qt takes no value after '=' for these, nor options it does not know.
      {{"--platform=offscreen"}, TGoes::refused},
      {{"--reverse=1"}, TGoes::refused},
      {{"--platforms", "x"}, TGoes::refused},
      {{"-platform", "offscreen", "--sett"}, TGoes::refused},
      // Windows' way of asking for the help is a file name here.
      {{"/?"}, TGoes::on},
  });
}
#endif

TEST(CommandLine, HelpNamesEveryExitStatusOfAScript) {
  const std::string help = app::HelpText();
  for (const char* part : {"--set HZ", "--get", "0 done", "1 no window runs", "2 a value or an option that is refused",
                           "3 the window took the value"}) {
    EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
  }
}

}  // namespace
