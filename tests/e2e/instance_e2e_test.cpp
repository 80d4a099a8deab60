// One window per settings folder, and the window's life from its start to
// its end: the real ddsdial started again from a folder whose window runs
// (on Xvfb with openbox and without a window manager, and on the offscreen
// platform), started without a display, and ended by a signal. The windows
// of one test share one runtime folder, as the programs of one user's
// session do.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Child;
using e2e::Dial;
using e2e::Eventually;
using e2e::Message;
using e2e::NextMessage;
using e2e::OneLine;
using e2e::Ran;
using e2e::RunToEnd;
using e2e::Sim;
using e2e::XServer;

// The frequency the field shows, as settings.ini holds it: "3000000" for
// " 3.   .   ", the way the generator gets it.
std::string StoredHertz(const Dial& dial) {
  const auto stored = testing_support::SettingsValue(dial.Dir().Read("settings.ini"), "F");
  if (!stored) return "<none>";
  std::string hertz;
  for (char c : *stored) {
    if (c == ' ') hertz += '0';
    if (c >= '0' && c <= '9') hertz += c;
  }
  hertz.erase(0, std::min(hertz.find_first_not_of('0'), hertz.size() - 1));
  return hertz;
}

class Instance : public testing::Test {
 protected:
  std::string RuntimeDir() const { return runtime_.Path(); }
  std::vector<std::string> Env() const { return {runtime_.EnvEntry()}; }
  std::vector<std::string> Env(const XServer& x) const {
    // No session bus: nothing of the test reaches a desktop it runs on.
    return {"XDG_RUNTIME_DIR=" + RuntimeDir(), "DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb",
            "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent"};
  }
  // What the windows keep in the runtime folder: their sockets and locks.
  std::vector<std::string> ChannelFiles() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(RuntimeDir() + "/ddsdial", ec)) {
      out.push_back(e.path().filename().string());
    }
    return out;
  }
  Ran Ddsdial(const Dial& dial, const std::vector<std::string>& args, const std::vector<std::string>& env,
              std::chrono::milliseconds deadline = std::chrono::minutes(2)) const {
    std::vector<std::string> argv{dial.Dir().File("ddsdial")};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunToEnd(argv, env, deadline);
  }

  e2e::RuntimeFolder runtime_;
};

class SecondStart : public Instance, public testing::WithParamInterface<XServer::TManager> {};

// index of window in the stacking, the top-most 0; -1 when it is not there.
long Level(const std::vector<std::string>& stacking, const std::string& window) {
  const auto at = std::find(stacking.begin(), stacking.end(), window);
  return at == stacking.end() ? -1 : at - stacking.begin();
}

TEST_P(SecondStart, BringsTheRunningWindowToTheFrontAndEndsLeavingOtherFoldersAlone) {
  XServer x(GetParam());
  Dial dial, other;
  Sim sim(dial.Dir().path(), {});
  ASSERT_TRUE(sim.WaitFor("plugged"));
  dial.Start(Env(x));
  const std::string window = x.WindowOf(dial.Pid());
  ASSERT_FALSE(window.empty()) << dial.Dir().Read("log");
  ASSERT_TRUE(sim.WaitFor("rx ")) << sim.Transcript();
  // The window of another folder opens over it, and takes the focus.
  other.Start(Env(x));
  const std::string otherWindow = x.WindowOf(other.Pid());
  ASSERT_FALSE(otherWindow.empty()) << other.Dir().Read("log");
  ASSERT_TRUE(Eventually([&] {
    const auto s = x.Stacking();
    return Level(s, otherWindow) >= 0 && Level(s, otherWindow) < Level(s, window) && x.Focused() == otherWindow;
  })) << "the later window is not on top";

  const Ran second = Ddsdial(dial, {}, Env(x), 20s);
  EXPECT_TRUE(second.ended) << "a second window";
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "");
  EXPECT_TRUE(Eventually([&] {
    const auto s = x.Stacking();
    return Level(s, window) >= 0 && Level(s, window) < Level(s, otherWindow) && x.Focused() == window;
  })) << "the window did not come to the front";
  EXPECT_EQ(x.Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(dial.Pid())}), window + "\n");

  // The one window of the folder is the one the generator hears: a wheel
  // step on it goes out at the next tick.
  const std::string before = StoredHertz(dial);
  for (int i = 0; i < 20 && StoredHertz(dial) == before; ++i) {
    x.Xdotool({"mousemove", "--window", window, "100", "70", "click", "4"});
    Eventually([&] { return StoredHertz(dial) != before; }, 500ms);
  }
  ASSERT_NE(StoredHertz(dial), before) << "the wheel did nothing";
  EXPECT_EQ(NextMessage(sim), Message(StoredHertz(dial)));

  // The other folder's window is as it was, and answers its own scripts.
  EXPECT_TRUE(other.Running());
  EXPECT_EQ(Ddsdial(other, {"--get"}, Env()).out, "frequency=3000000\nport=COM7\nlink=down\n");
  EXPECT_TRUE(dial.Running());
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, SecondStart, testing::Values(XServer::bare, XServer::openbox),
                         [](const testing::TestParamInfo<XServer::TManager>& p) {
                           return p.param == XServer::bare ? std::string("WithoutOne") : std::string("Openbox");
                         });

TEST_F(Instance, TwoStartsAtOnceMakeOneWindow) {
  Dial dial;
  const std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", Env()[0]};
  Child a({dial.Dir().File("ddsdial")}, env, false, dial.Dir().File("a.log"));
  Child b({dial.Dir().File("ddsdial")}, env, false, dial.Dir().File("b.log"));
  // One of them finds the other's window and ends; the other is the window.
  ASSERT_TRUE(Eventually([&] { return !a.Running() || !b.Running(); }));
  Child& ended = a.Running() ? b : a;
  Child& window = a.Running() ? a : b;
  EXPECT_EQ(ended.Wait(), 0) << dial.Dir().Read("a.log") << dial.Dir().Read("b.log");
  EXPECT_TRUE(Eventually([&] { return Ddsdial(dial, {"--get"}, Env()).exitCode == 0; }));
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(window.Running());
}

TEST_F(Instance, AWindowThatDoesNotAnswerDoesNotStopANewStart) {
  Dial dial;
  dial.Start(Env());
  ASSERT_TRUE(Eventually([&] { return Ddsdial(dial, {"--get"}, Env()).exitCode == 0; }));
  ::kill(dial.Pid(), SIGSTOP);
  // It still holds its channel: the new window starts without one.
  Child next({dial.Dir().File("ddsdial")}, {"QT_QPA_PLATFORM=offscreen", Env()[0]}, false, dial.Dir().File("next.log"));
  const bool started = Eventually(
      [&] { return dial.Dir().Read("next.log").find("go to the window already running") != std::string::npos; }, 20s);
  ::kill(dial.Pid(), SIGCONT);
  ASSERT_TRUE(started) << dial.Dir().Read("next.log");
  const std::string log = dial.Dir().Read("next.log");
  EXPECT_NE(log.find("ddsdial: the window running from " + dial.Dir().path() + " does not answer ("), std::string::npos)
      << log;
  EXPECT_TRUE(next.Running());
  // The first has its channel still.
  EXPECT_TRUE(Eventually([&] { return Ddsdial(dial, {"--get"}, Env()).exitCode == 0; }));
}

TEST_F(Instance, WithoutADisplayOneLineAndExitStatus1) {
  Dial dial;
  // As a user's shell without a desktop has it: no display variable, no
  // platform chosen.
  const std::vector<std::string> unset{"env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM"};
  struct Case {
    std::vector<std::string> launcher;
    std::string says;
  };
  std::vector<Case> cases{
      {unset, "ddsdial: no display could be opened: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
      {{"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "DISPLAY=:59999"},
       "ddsdial: no display could be opened with DISPLAY=:59999 ("},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = c.launcher;
    argv.push_back(dial.Dir().File("ddsdial"));
    const Ran r = RunToEnd(argv, Env());
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
    // Nothing of a window: no channel left behind, no settings written.
    EXPECT_EQ(ChannelFiles(), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(dial.Dir().File("settings.ini")));
  }
  // What needs no display still works without one.
  std::vector<std::string> version = unset;
  version.insert(version.end(), {dial.Dir().File("ddsdial"), "--version"});
  EXPECT_EQ(RunToEnd(version, Env()).exitCode, 0);
  std::vector<std::string> get = unset;
  get.insert(get.end(), {dial.Dir().File("ddsdial"), "--get"});
  const Ran noWindow = RunToEnd(get, Env());
  EXPECT_EQ(noWindow.exitCode, 1);
  EXPECT_NE(noWindow.err.find("no ddsdial window is running"), std::string::npos) << noWindow.err;
}

TEST_F(Instance, AnXServerThatRefusesIsNoDisplayEither) {
  // An X server that wants a cookie the program does not have.
  testing_support::TestDir auth;
  ASSERT_EQ(e2e::Output({"xauth", "-f", auth.File("cookie"), "add", ":0", "MIT-MAGIC-COOKIE-1",
                         "00112233445566778899aabbccddeeff"}),
            "");
  Child xvfb({"Xvfb", "-displayfd", "1", "-auth", auth.File("cookie"), "-nolisten", "tcp"}, {}, true);
  std::string number;
  char c = 0;
  while (::read(xvfb.Out(), &c, 1) == 1 && c != '\n') number += c;
  ASSERT_FALSE(number.empty());
  Dial dial;
  const Ran r = RunToEnd({"env", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM", "-u", "XAUTHORITY",
                          "HOME=" + auth.path(), "DISPLAY=:" + number, dial.Dir().File("ddsdial")},
                         Env());
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  EXPECT_EQ(r.err.rfind("ddsdial: no display could be opened with DISPLAY=:" + number, 0), 0u) << r.err;
  EXPECT_EQ(ChannelFiles(), std::vector<std::string>{});
}

// A signal to end: the window ends as Close ends it, from its loop.
class EndSignal : public Instance, public testing::WithParamInterface<int> {};

TEST_P(EndSignal, EndsTheWindowAsCloseDoesAndLeavesNothingOfItsChannel) {
  Dial dial;
  Sim sim(dial.Dir().path(), {});
  ASSERT_TRUE(sim.WaitFor("plugged"));
  dial.Start(Env());
  ASSERT_TRUE(sim.WaitFor("rx ")) << sim.Transcript();
  ASSERT_EQ(Ddsdial(dial, {"--get"}, Env()).exitCode, 0);
  ASSERT_EQ(ChannelFiles().size(), 2u);
  const size_t closes = sim.Count("closed COM7");
  ::kill(dial.Pid(), GetParam());
  ASSERT_TRUE(Eventually([&] { return !dial.Running(); }));
  EXPECT_EQ(dial.Wait(), 0) << "not ended by its own end";
  EXPECT_EQ(ChannelFiles(), std::vector<std::string>{});
  EXPECT_TRUE(sim.WaitFor("closed COM7", closes + 1)) << sim.Transcript();
  // The next start takes the channel at once, and a script finds it.
  const Ran none = Ddsdial(dial, {"--get"}, Env());
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("no ddsdial window is running"), std::string::npos) << none.err;
  dial.Start(Env());
  EXPECT_TRUE(Eventually([&] { return Ddsdial(dial, {"--get"}, Env()).exitCode == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& p) {
                           return std::string(p.param == SIGTERM ? "TERM" : p.param == SIGINT ? "INT" : "HUP");
                         });

TEST_F(Instance, ASignalEndsTheWindowAlsoWhileItsErrorBoxIsOpen) {
  XServer x;
  Dial dial;
  dial.Start(Env(x));
  const std::string window = x.WindowOf(dial.Pid());
  ASSERT_FALSE(window.empty()) << dial.Dir().Read("log");
  // A read-only settings.ini: the set is taken, and the window's error box
  // says the save failed, and waits for its OK.
  ASSERT_TRUE(testing_support::SetReadOnly(dial.Dir().File("settings.ini"), true));
  EXPECT_EQ(Ddsdial(dial, {"--set", "7050000"}, Env()).exitCode, 3);
  ASSERT_TRUE(Eventually([&] {
    const std::string shown = x.Run({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(dial.Pid())});
    return std::count(shown.begin(), shown.end(), '\n') == 2;
  })) << "no error box";
  ::kill(dial.Pid(), SIGTERM);
  ASSERT_TRUE(Eventually([&] { return !dial.Running(); }));
  EXPECT_EQ(dial.Wait(), 0);
  EXPECT_EQ(ChannelFiles(), std::vector<std::string>{});
}

}  // namespace
