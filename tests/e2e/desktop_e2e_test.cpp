// The real ddsdial as a Linux desktop program: its two informational
// arguments, a copy whose folder it cannot write, and what it says on
// standard error about a port it cannot open.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/drain.h"
#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Child;
using e2e::Dial;
using e2e::Eventually;
using e2e::Sim;
using testing_support::Drain;
using testing_support::TestDir;

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(e2eDesktop, VersionAndHelpPrintAndEndWithoutAWindowQtsOptionsStartIt) {
  Dial dial;
  // With the X platform and no display, a QApplication would end the program
  // with an error: these print and end before there is one.
  const std::vector<std::string> noDisplay{"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=xcb"};
  Child version({dial.Dir().File("ddsdial"), "--version"}, noDisplay, true);
  ::close(version.In());
  EXPECT_EQ(Drain(version.Out()), std::string("ddsdial ") + DDSDIAL_VERSION + "\n");
  EXPECT_EQ(version.Wait(), 0);

  Child help({dial.Dir().File("ddsdial"), "--help"}, noDisplay, true);
  const std::string text = Drain(help.Out());
  EXPECT_EQ(help.Wait(), 0);
  const std::string says[] = {dial.Dir().path() + " (the program's own folder, which can be written)",
                              "$XDG_CONFIG_HOME/ddsdial/", dial.Dir().path() + "ports/COM7", "Usage: ddsdial"};
  for (const std::string& s : says) {
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  }
  EXPECT_FALSE(std::filesystem::exists(dial.Dir().File("settings.ini")));

  // A long option the program does not know ends it at once, opening no
  // window; a script that mistyped --set is told so.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--set=5"}, {"--sett", "5"}, {"--gett"}, {"--frequency=5"}}) {
    std::vector<std::string> argv{dial.Dir().File("ddsdial")};
    argv.insert(argv.end(), args.begin(), args.end());
    const e2e::Ran r = e2e::RunToEnd(argv, {"QT_QPA_PLATFORM=offscreen"}, 20s);
    EXPECT_TRUE(r.ended) << args[0] << " started a window";
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    EXPECT_EQ(r.err, "ddsdial: unknown option " + args[0] + " (ddsdial --help lists them)\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dial.Dir().File("settings.ini")));

  // Qt's own options start the program as ever, also with two dashes.
  Child other({dial.Dir().File("ddsdial"), "--platform", "offscreen", "-reverse"}, noDisplay, false);
  EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(dial.Dir().File("settings.ini")); }));
  EXPECT_TRUE(other.Running());
}

TEST(e2eDesktop, ACopyInAFolderItCannotWriteKeepsItsSettingsInTheConfigurationFolder) {
  Dial dial;
  TestDir home;
  // No write bits: not writable for root either.
  ASSERT_EQ(::chmod(dial.Dir().path().c_str(), 0555), 0);
  const std::string config = home.File("config");
  const std::vector<std::string> env{"XDG_CONFIG_HOME=" + config, "HOME=" + home.path()};
  {
    Sim sim(dial.Dir().File("ddsdial"), {}, env);
    ASSERT_TRUE(sim.WaitFor("plugged")) << sim.Transcript();
    EXPECT_NE(sim.Transcript().find("as " + config + "/ddsdial/ports/COM7"), std::string::npos) << sim.Transcript();
    dial.Start(env);
    ASSERT_TRUE(sim.WaitFor("rx ", 3)) << sim.Transcript();
    for (const auto& m : sim.Messages()) EXPECT_EQ(m, "19200 8N1 \"3000000\"");
    EXPECT_TRUE(dial.Running());
  }
  dial.Stop();
  ::chmod(dial.Dir().path().c_str(), 0755);
  EXPECT_NE(home.Read("config/ddsdial/settings.ini").find("COM=COM7\r\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dial.Dir().File("settings.ini")));
  EXPECT_FALSE(std::filesystem::exists(dial.Dir().File("ports")));
}

TEST(e2eDesktop, APortHeldByAnotherProgramIsNamedOnceOnStandardError) {
  Dial dial;
  Sim sim(dial.Dir().path(), {"--busy"});
  ASSERT_TRUE(sim.WaitFor("busy COM7"));
  dial.Start();
  ASSERT_TRUE(Eventually([&] { return dial.Dir().Read("log").find("cannot open COM7") != std::string::npos; }))
      << dial.Dir().Read("log");
  // Two more ticks with the port held: still the one line.
  std::this_thread::sleep_for(6500ms);
  const std::string log = dial.Dir().Read("log");
  EXPECT_EQ(CountOf(log, "cannot open COM7"), 1u) << log;
  EXPECT_NE(log.find("it is in use by ddssim (pid " + std::to_string(sim.Pid()) + ")"), std::string::npos) << log;
  EXPECT_EQ(sim.Count("rx "), 0u) << sim.Transcript();
  EXPECT_TRUE(dial.Running());
}

}  // namespace
