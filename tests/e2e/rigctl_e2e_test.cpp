// The rig-control server of the real ddsdial, with ddssim as the generator,
// against the real clients: Hamlib's rigctl -m 2 ("NET rigctl"), Hamlib's
// C library as WSJT-X and fldigi link it, a raw connection as gpredict and
// scripts make one, and clients that misbehave. What counts is what the
// generator gets and when, what settings.ini holds, and what the clients
// are told.
#include <gtest/gtest.h>
#include <hamlib/rig.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/app/hostile_requests.h"
#include "tests/app/tcp_connection.h"
#include "tests/e2e/harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Child;
using e2e::Eventually;
using e2e::Sim;
using testing_support::ConnectTcp;
using testing_support::ReadLines;
using testing_support::SendAll;

std::string Message(const std::string& hertz) { return "19200 8N1 \"" + hertz + "\""; }

// The settings of a window on COM7 at 3 MHz, and the entry given.
std::string Settings(const std::string& entry) { return "COM=COM7\r\nF= 3.   .   \r\n" + entry; }

struct Ran {
  int exitCode = -1;
  std::string out, err;
};

// The listening TCP sockets of process pid, as "ADDRESS:PORT".
std::vector<std::string> ListeningTcp(pid_t pid) {
  std::vector<std::string> inodes;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code rec;
    const std::string t = std::filesystem::read_symlink(e.path(), rec).string();
    if (t.rfind("socket:[", 0) == 0) inodes.push_back(t.substr(8, t.size() - 9));
  }
  std::vector<std::string> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string sl, local, remote, state, queues, timer, retr, uid, timeout, inode;
      fields >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
      if (state != "0A" || std::find(inodes.begin(), inodes.end(), inode) == inodes.end()) continue;
      const size_t colon = local.find(':');
      std::string address = local.substr(0, colon);
      const unsigned port = std::stoul(local.substr(colon + 1), nullptr, 16);
      if (address.size() == 8) {
        // IPv4, in the kernel's byte order.
        const unsigned long a = std::stoul(address, nullptr, 16);
        address = std::to_string(a & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) + "." +
                  std::to_string((a >> 16) & 0xFF) + "." + std::to_string(a >> 24);
      }
      out.push_back(address + ":" + std::to_string(port));
    }
  }
  return out;
}

class Rig : public testing::Test {
 protected:
  Rig() : port_(testing_support::FreePort()) {
    ::chmod(runtime_.path().c_str(), 0700);
    std::filesystem::copy_file(DDSDIAL_PATH, dir_.File("ddsdial"));
  }

  std::string Where() const { return "127.0.0.1:" + std::to_string(port_); }

  // The window, started with these arguments (and settings.ini as given),
  // connected to the generator and sending; its standard error goes to
  // the folder's log.
  Sim& Start(const std::vector<std::string>& args, const std::string& settings) {
    dir_.Write("settings.ini", settings);
    sim_ = std::make_unique<Sim>(dir_.path(), std::vector<std::string>{});
    EXPECT_TRUE(sim_->WaitFor("plugged"));
    std::vector<std::string> argv{dir_.File("ddsdial")};
    argv.insert(argv.end(), args.begin(), args.end());
    dial_ = std::make_unique<Child>(
        argv, std::vector<std::string>{"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + runtime_.path()}, false,
        dir_.File("log"));
    EXPECT_TRUE(sim_->WaitFor("rx ")) << sim_->Transcript() << dir_.Read("log");
    return *sim_;
  }
  // Started by the settings entry, on a port of the test's own.
  Sim& StartServing() {
    Sim& sim = Start({}, Settings("Rigctld=" + Where() + "\r\n"));
    EXPECT_TRUE(Eventually([&] { return !ListeningTcp(dial_->Pid()).empty(); }));
    return sim;
  }

  // rigctl -m 2 against the window, with these arguments.
  Ran Rigctl(const std::vector<std::string>& args, const std::string& address = {}) {
    std::vector<std::string> argv{"rigctl", "-m", "2", "-r", address.empty() ? Where() : address};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  }
  Ran Run(const std::vector<std::string>& argv) {
    const std::string err = scratch_.File("err");
    std::filesystem::remove(err);
    Child c(argv, {}, true, err);
    ::close(c.In());
    Ran r;
    char buf[4096];
    for (ssize_t n; (n = ::read(c.Out(), buf, sizeof buf)) > 0;) r.out.append(buf, static_cast<size_t>(n));
    r.exitCode = c.Wait();
    r.err = scratch_.Read("err");
    return r;
  }

  // The frequency of the first message the generator gets from now on: the
  // last one it reported may still have been on its way.
  std::string NextMessage() {
    const size_t seen = sim_->Count("rx ");
    if (!sim_->WaitFor("rx ", seen + 2)) return "nothing: " + sim_->Transcript();
    return sim_->Messages()[seen + 1];
  }
  // The F= line of settings.ini, as the file holds it.
  std::string StoredF() const {
    const auto f = testing_support::SettingsValue(dir_.Read("settings.ini"), "F");
    return f ? "F=" + *f : "";
  }

  // The times of the generator's messages, in milliseconds of its clock.
  std::vector<long> MessageTimes() {
    std::vector<long> out;
    for (const std::string& l : sim_->Lines()) {
      if (l.size() < 13 || l.compare(13, 3, "rx ") != 0) continue;
      out.push_back(((std::stol(l.substr(0, 2)) * 60 + std::stol(l.substr(3, 2))) * 60 + std::stol(l.substr(6, 2))) *
                        1000 +
                    std::stol(l.substr(9, 3)));
    }
    return out;
  }
  // Every gap between the messages from the index from on: each near the
  // tick's 3000 ms, and none where a tick was missed.
  void ExpectTicksKeptTheirPace(size_t from) {
    const std::vector<long> t = MessageTimes();
    ASSERT_GT(t.size(), from + 1);
    for (size_t i = from + 1; i < t.size(); ++i) {
      const long gap = (t[i] - t[i - 1] + 86400000) % 86400000;
      EXPECT_GT(gap, 2000) << "message " << i << "\n" << sim_->Transcript();
      EXPECT_LT(gap, 4000) << "message " << i << "\n" << sim_->Transcript();
    }
  }

  testing_support::TestDir dir_;
  testing_support::TestDir runtime_;
  testing_support::TestDir scratch_;
  std::uint16_t port_;
  std::unique_ptr<Sim> sim_;
  std::unique_ptr<Child> dial_;
};

// Whether Hamlib's client, at its ERR level, reported anything that went
// wrong: it also prints lines of its own there when all goes well.
bool NoClientError(const std::string& err) {
  std::istringstream lines(err);
  for (std::string l; std::getline(lines, l);) {
    for (const char* bad : {"rror", "timed out", "ailed", "Invalid", "not available", "not found", "nknown"}) {
      if (l.find(bad) != std::string::npos) return false;
    }
  }
  return true;
}
// What rigctl printed, without the line -vv adds as it opens.
std::string Printed(const std::string& out) {
  const std::string opened = "Opened rig model 2, 'NET rigctl'\n";
  const size_t at = out.find(opened);
  return at == std::string::npos ? out : out.substr(0, at) + out.substr(at + opened.size());
}

TEST_F(Rig, RigctlSetsTheGeneratorAtTheNextTickAndTheFile) {
  Sim& sim = StartServing();
  EXPECT_EQ(sim.Messages().front(), Message("3000000"));
  const Ran set = Rigctl({"F", "7050000"});
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out, "");
  EXPECT_EQ(set.err, "");
  EXPECT_EQ(NextMessage(), Message("7050000"));
  // The field's text, as it shows 07.050.000.
  EXPECT_EQ(StoredF(), "F= 7. 5 .   ");
  const Ran get = Rigctl({"f"});
  EXPECT_EQ(get.exitCode, 0);
  EXPECT_EQ(get.out, "7050000\n");
  EXPECT_EQ(get.err, "");
  // Whole hertz, as the field holds them.
  EXPECT_EQ(Rigctl({"F", "14074000.6"}).exitCode, 0);
  EXPECT_EQ(NextMessage(), Message("14074001"));
  EXPECT_EQ(Rigctl({"f"}).out, "14074001\n");
  EXPECT_TRUE(dial_->Running());
}

// Each call opens the rig anew: \chk_vfo, \dump_state, v, f, s, m and
// \get_powerstat cross the wire first, and Hamlib's ERR level would name any
// answer it could not read. (rigctl 4.5.4 cannot send a \long_name from its
// own command line; the opening sends the two the client needs.)
TEST_F(Rig, RigctlOpensWithoutAnErrorAndItsPollsAnswer) {
  StartServing();
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  for (const Case& c : std::vector<Case>{
           {{"f"}, "3000000\n"},
           {{"v"}, "VFOA\n"},
           {{"t"}, "0\n"},
           {{"s"}, "0\nVFOA\n"},
           // No mode: the client shows its RIG_MODE_NONE blank.
           {{"m"}, "\n0\n"},
           {{"T", "0"}, ""},
           {{"V", "VFOA"}, ""},
       }) {
    std::vector<std::string> args{"-vv"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran r = Rigctl(args);
    EXPECT_EQ(r.exitCode, 0) << c.args[0];
    EXPECT_EQ(Printed(r.out), c.out) << c.args[0];
    EXPECT_TRUE(NoClientError(r.err)) << c.args[0] << ": " << r.err;
  }
  const Ran traced = Rigctl({"-vvvvv", "f"});
  for (const char* sent : {"\\chk_vfo.", "\\dump_state."}) {
    EXPECT_NE(traced.err.find(sent), std::string::npos) << sent << " not sent:\n" << traced.err;
  }
  EXPECT_NE(traced.err.find("netrigctl_open returning(0)"), std::string::npos) << traced.err;
}

TEST_F(Rig, RefusedValuesAndWhatTheDeviceHasNotGotLeaveEverythingAsItWas) {
  StartServing();
  const std::string settings = dir_.Read("settings.ini");
  // (Not 1e300: the client writes it with "%f" and cuts the line at 63
  // bytes, before its LF, then waits for an answer to half a request.)
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"F", "100000000"}, {"F", "-1"}, {"F", "nan"}, {"F", "inf"}, {"F", "1e30"}}) {
    const Ran r = Rigctl(args);
    EXPECT_NE((r.out + r.err).find("Invalid parameter"), std::string::npos) << args[1] << ": " << r.out << r.err;
  }
  // Keying by CAT, a split: the client shows an error rather than believe it.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"T", "1"}, {"S", "1", "VFOB"}}) {
    const Ran r = Rigctl(args);
    EXPECT_NE((r.out + r.err).find("Feature not available"), std::string::npos) << args[0] << ": " << r.out << r.err;
  }
  EXPECT_EQ(NextMessage(), Message("3000000"));
  EXPECT_EQ(dir_.Read("settings.ini"), settings);
  EXPECT_EQ(Rigctl({"f"}).out, "3000000\n");
}

// What WSJT-X and fldigi do through the library they link.
TEST_F(Rig, HamlibLibraryOpensSetsAndGets) {
  StartServing();
  rig_set_debug(RIG_DEBUG_NONE);
  RIG* rig = rig_init(RIG_MODEL_NETRIGCTL);
  ASSERT_NE(rig, nullptr);
  ASSERT_EQ(rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), Where().c_str()), RIG_OK);
  ASSERT_EQ(rig_open(rig), RIG_OK);
  // Each get from the device, not the library's memory of the last set.
  rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
  freq_t f = 0;
  EXPECT_EQ(rig_get_freq(rig, RIG_VFO_CURR, &f), RIG_OK);
  EXPECT_EQ(f, 3000000.0);
  EXPECT_EQ(rig_set_freq(rig, RIG_VFO_CURR, 7050000.0), RIG_OK);
  EXPECT_EQ(NextMessage(), Message("7050000"));
  EXPECT_EQ(StoredF(), "F= 7. 5 .   ");
  EXPECT_EQ(rig_get_freq(rig, RIG_VFO_CURR, &f), RIG_OK);
  EXPECT_EQ(f, 7050000.0);
  EXPECT_EQ(rig_set_freq(rig, RIG_VFO_A, 7074000.0), RIG_OK);
  EXPECT_EQ(rig_get_freq(rig, RIG_VFO_A, &f), RIG_OK);
  EXPECT_EQ(f, 7074000.0);
  // Refused, and the dial stays where it was.
  EXPECT_NE(rig_set_freq(rig, RIG_VFO_CURR, 1e9), RIG_OK);
  EXPECT_NE(rig_set_ptt(rig, RIG_VFO_CURR, RIG_PTT_ON), RIG_OK);
  EXPECT_EQ(rig_set_ptt(rig, RIG_VFO_CURR, RIG_PTT_OFF), RIG_OK);
  ptt_t ptt = RIG_PTT_ON;
  EXPECT_EQ(rig_get_ptt(rig, RIG_VFO_CURR, &ptt), RIG_OK);
  EXPECT_EQ(ptt, RIG_PTT_OFF);
  EXPECT_EQ(rig_get_freq(rig, RIG_VFO_CURR, &f), RIG_OK);
  EXPECT_EQ(f, 7074000.0);
  EXPECT_EQ(rig_close(rig), RIG_OK);
  rig_cleanup(rig);
  EXPECT_EQ(NextMessage(), Message("7074000"));
}

// A script or a program that speaks the protocol itself, with the extended
// response (rigctl's own + and ; stay inside rigctl).
TEST_F(Rig, ExtendedResponseOverAConnectionOfItsOwn) {
  StartServing();
  const int fd = ConnectTcp(port_);
  ASSERT_GE(fd, 0);
  struct Case {
    std::string request, answer;
    size_t lines;
  };
  for (const Case& c : std::vector<Case>{
           {"+f\n", "get_freq:\nFrequency: 3000000\nRPRT 0\n", 3},
           {";\\get_freq\n", "get_freq:;Frequency: 3000000;RPRT 0\n", 1},
           {"|F 7050000\n", "set_freq: 7050000|RPRT 0\n", 1},
           {",t\n", "get_ptt:,PTT: 0,RPRT 0\n", 1},
           {"+F 100000000\n", "set_freq: 100000000\nRPRT -1\n", 2},
           {"+\\get_freq\n", "get_freq:\nFrequency: 7050000\nRPRT 0\n", 3},
       }) {
    ASSERT_TRUE(SendAll(fd, c.request));
    EXPECT_EQ(ReadLines(fd, c.lines).bytes, c.answer) << c.request;
  }
  EXPECT_EQ(NextMessage(), Message("7050000"));
  ::close(fd);
}

// As gpredict polls: get_freq and get_ptt once a second on one connection,
// for a minute. No answer is an error, and the tick keeps its pace.
TEST_F(Rig, PollingClientForAMinuteSeesNoErrorAndTheTickKeepsItsPace) {
  StartServing();
  const int fd = ConnectTcp(port_);
  ASSERT_GE(fd, 0);
  const size_t from = sim_->Count("rx ");
  const auto start = e2e::Clock::now();
  int polls = 0;
  while (e2e::Clock::now() - start < 60s) {
    ASSERT_TRUE(SendAll(fd, "f\n"));
    ASSERT_EQ(ReadLines(fd, 1).bytes, "3000000\n") << "poll " << polls;
    ASSERT_TRUE(SendAll(fd, "t\n"));
    ASSERT_EQ(ReadLines(fd, 1).bytes, "0\n") << "poll " << polls;
    ++polls;
    std::this_thread::sleep_until(start + polls * 1s);
  }
  ::close(fd);
  EXPECT_EQ(polls, 60);
  // A minute is 20 ticks.
  EXPECT_GE(sim_->Count("rx ") - from, 19u);
  ExpectTicksKeptTheirPace(from);
  for (const std::string& m : sim_->Messages()) EXPECT_EQ(m, Message("3000000"));
}

// At once: a client that connects and says nothing for the whole test, one
// that sends a megabyte without a line end, one that asks and never reads,
// the shared table of hostile requests, and a thousand connections. The
// window keeps sending every 3000 ms, settings.ini stays as it was, and the
// quiet client is served when it speaks at last.
TEST_F(Rig, HostileClientsDoNotDelayTheTickNorChangeAnything) {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  ::setrlimit(RLIMIT_NOFILE, &files);
  StartServing();
  const std::string settings = dir_.Read("settings.ini");
  const size_t from = sim_->Count("rx ");

  const int silent = ConnectTcp(port_);
  ASSERT_GE(silent, 0);
  std::atomic<bool> floodDone{false}, stallDone{false};
  std::thread flooder([&] {
    const int fd = ConnectTcp(port_);
    SendAll(fd, std::string(1 << 20, '7'));
    floodDone = true;
    ::close(fd);
  });
  std::thread staller([&] {
    const int fd = ConnectTcp(port_);
    std::string asks;
    for (int i = 0; i < 1000; ++i) asks += "\\dump_state\n";
    while (SendAll(fd, asks)) {
    }
    stallDone = true;
    ::close(fd);
  });
  for (const testing_support::THostileRequest& r : testing_support::HostileRequests()) {
    const int fd = ConnectTcp(port_);
    ASSERT_GE(fd, 0);
    SendAll(fd, r.bytes);
    const testing_support::TReceived got = ReadLines(fd, 1);
    if (r.bytes.size() > 256) {
      EXPECT_TRUE(got.closed) << r.bytes.substr(0, 20);
      EXPECT_EQ(got.bytes, "");
    } else {
      EXPECT_EQ(got.bytes, "RPRT -11\n") << r.bytes;
    }
    ::close(fd);
  }
  std::vector<int> crowd;
  for (int i = 0; i < 1000; ++i) {
    const int fd = ConnectTcp(port_);
    if (fd >= 0) crowd.push_back(fd);
  }
  EXPECT_EQ(crowd.size(), 1000u);
  EXPECT_TRUE(Eventually([&] { return floodDone.load() && stallDone.load(); }, 60s));
  flooder.join();
  staller.join();
  // Two ticks with all of them there.
  sim_->WaitFor("rx ", sim_->Count("rx ") + 2);
  // Those beyond the cap were closed as they came.
  size_t closed = 0;
  for (int fd : crowd) {
    testing_support::TReceived r;
    testing_support::Collect(fd, r);
    closed += r.closed;
  }
  EXPECT_GE(closed, 1000u - 32u);
  for (int fd : crowd) ::close(fd);

  ASSERT_TRUE(SendAll(silent, "f\n"));
  EXPECT_EQ(ReadLines(silent, 1).bytes, "3000000\n");
  ::close(silent);
  EXPECT_EQ(dir_.Read("settings.ini"), settings);
  EXPECT_EQ(NextMessage(), Message("3000000"));
  ExpectTicksKeptTheirPace(from);
  EXPECT_TRUE(dial_->Running());
  // The crowd's connections go as the window learns they have closed.
  EXPECT_TRUE(Eventually([&] { return Rigctl({"f"}).out == "3000000\n"; }));
}

// A client that sets as fast as it can (a Doppler correction gone wild):
// each set is a save of settings.ini, and each takes its turn behind the
// tick. The last one holds.
TEST_F(Rig, FloodOfSetsDoesNotDelayTheTick) {
  StartServing();
  const size_t from = sim_->Count("rx ");
  const int fd = ConnectTcp(port_);
  ASSERT_GE(fd, 0);
  std::atomic<bool> done{false};
  std::thread reader([&] {
    size_t answers = 0;
    while (answers < 1000) {
      const testing_support::TReceived r = ReadLines(fd, 1, 30s);
      if (r.closed || r.bytes.empty()) break;
      answers += static_cast<size_t>(std::count(r.bytes.begin(), r.bytes.end(), '\n'));
    }
    done = true;
  });
  const auto start = e2e::Clock::now();
  std::string sets;
  for (int i = 0; i < 1000; ++i) sets += "F " + std::to_string(7000000 + i % 2) + "\n";
  sets += "F 7050000\n";
  ASSERT_TRUE(SendAll(fd, sets));
  EXPECT_TRUE(Eventually([&] { return done.load(); }, 120s));
  reader.join();
  // Long enough for several ticks to have come meanwhile, on any disk.
  while (e2e::Clock::now() - start < 10s) std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(Eventually([&] { return StoredF() == "F= 7. 5 .   "; }));
  EXPECT_EQ(NextMessage(), Message("7050000"));
  ::close(fd);
  ExpectTicksKeptTheirPace(from);
}

TEST_F(Rig, WithoutTheSwitchOrTheEntryNoPortIsOpen) {
  Start({}, Settings(""));
  EXPECT_EQ(ListeningTcp(dial_->Pid()), std::vector<std::string>{});
  EXPECT_EQ(ConnectTcp(port_), -1);
}

TEST_F(Rig, TheEntryOpensItsPortAndIsNeverWritten) {
  StartServing();
  EXPECT_EQ(ListeningTcp(dial_->Pid()), std::vector<std::string>{Where()});
  EXPECT_EQ(Rigctl({"F", "7050000"}).exitCode, 0);
  EXPECT_EQ(dir_.Read("settings.ini"), "COM=COM7\r\nF= 7. 5 .   \r\nRigctld=" + Where() + "\r\n");
}

TEST_F(Rig, TheSwitchOverTheEntryAndOnTheAddressItNames) {
  const std::string other = "127.0.0.2:" + std::to_string(port_);
  Start({"--rigctld", other}, Settings("Rigctld=" + Where() + "\r\n"));
  EXPECT_TRUE(Eventually([&] { return ListeningTcp(dial_->Pid()) == std::vector<std::string>{other}; }))
      << ListeningTcp(dial_->Pid()).size();
  EXPECT_EQ(Rigctl({"F", "7050000"}, other).exitCode, 0);
  EXPECT_EQ(NextMessage(), Message("7050000"));
}

// The conventional port, as the recipe runs it:
//   ddsdial --rigctld   and   rigctl -m 2 -r 127.0.0.1:4532 F 7050000
TEST_F(Rig, SwitchAloneServes127001Port4532) {
  const int probe = testing_support::HoldPort(4532);
  if (probe < 0) GTEST_SKIP() << "another program holds port 4532";
  ::close(probe);
  Start({"--rigctld"}, Settings(""));
  ASSERT_TRUE(Eventually([&] { return ListeningTcp(dial_->Pid()) == std::vector<std::string>{"127.0.0.1:4532"}; }))
      << dir_.Read("log");
  const Ran set = Rigctl({"F", "7050000"}, "127.0.0.1:4532");
  EXPECT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(NextMessage(), Message("7050000"));
  EXPECT_EQ(Rigctl({"f"}, "127.0.0.1:4532").out, "7050000\n");
}

TEST_F(Rig, PortTakenIsOneLineAndTheWindowRunsAsBefore) {
  const int holder = testing_support::HoldPort(port_);
  ASSERT_GE(holder, 0);
  Start({"--rigctld", Where()}, Settings(""));
  const size_t seen = sim_->Count("rx ");
  EXPECT_TRUE(sim_->WaitFor("rx ", seen + 1));
  const std::string log = dir_.Read("log");
  const std::string line = "ddsdial: the rig-control server cannot listen on " + Where() + ": ";
  EXPECT_NE(log.find(line), std::string::npos) << log;
  size_t rigctlLines = 0;
  std::istringstream lines(log);
  for (std::string l; std::getline(lines, l);) rigctlLines += l.find("rig-control") != std::string::npos;
  EXPECT_EQ(rigctlLines, 1u) << log;
  EXPECT_EQ(ListeningTcp(dial_->Pid()), std::vector<std::string>{});
  EXPECT_TRUE(dial_->Running());
  ::close(holder);
}

TEST_F(Rig, RefusedSwitchEndsBeforeAnyWindowAndABadEntryIsSaid) {
  for (const std::string value : {"70000", "localhost:4532", "0", "1.2.3:4532"}) {
    const Ran r = Run({dir_.File("ddsdial"), "--rigctld", value});
    EXPECT_EQ(r.exitCode, 2) << value;
    EXPECT_EQ(r.out, "") << value;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.File("settings.ini"))) << value;
  }
  Start({}, Settings("Rigctld=4532x\r\n"));
  EXPECT_NE(dir_.Read("log").find("Rigctld entry is no [ADDRESS:]PORT"), std::string::npos) << dir_.Read("log");
  EXPECT_EQ(ListeningTcp(dial_->Pid()), std::vector<std::string>{});
}

TEST_F(Rig, HelpNamesTheSwitchAndWarnsOfTheMissingPassword) {
  const Ran help = Run({dir_.File("ddsdial"), "--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* part : {"  --rigctld  ", "--rigctld ADDRESS:PORT", "127.0.0.1", "4532", "no password", "Rigctld="}) {
    EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
