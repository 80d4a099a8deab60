// The rig-control server: the text protocol of Hamlib's rigctld daemon, as
// Hamlib's network client ("NET rigctl", rig model 2) speaks it and with it
// the programs that link Hamlib (WSJT-X, fldigi) or speak it themselves
// (gpredict), answered for a device that has one frequency and nothing
// else. Nothing here opens a socket: each front end adds a TCP transport
// that cuts a connection's bytes into lines with a TLineSession and hands
// each line to the handler RigctlHandler gives.
//
// One answer per request line, and nothing unsolicited:
//   f, \get_freq              the frequency the field shows, in hertz
//   F, \set_freq HZ           set the way the wheel and --set set it; HZ may
//                             have a fraction (the client sends
//                             7050000.000000) and is rounded to whole hertz
//   v / V VFO                 VFOA; VFOA, currVFO and Main are taken
//   m / M MODE PASSBAND       None 0: a generator's output has no mode
//   t / T PTT                 0; T 0 is taken, keying is refused
//   s / S SPLIT TX_VFO        0 VFOA; S 0 with one of ours is taken
//   \get_powerstat, \set_powerstat POWER   1; 1 is taken
//   \chk_vfo                  0, though each command takes a VFO token
//   \dump_state               what the client needs to know of the device
//   q, Q                      RPRT 0, and the connection ends
// A set is answered "RPRT 0" when taken. A value that is no number, NaN,
// infinite or outside 0..99999999 is refused with RPRT -1 and changes
// nothing; what this device does not have (a second VFO, a mode, keying, a
// split, power off) RPRT -11, as is every other command. Every command but
// V takes an optional VFO token before its values ("F VFOA 7050000", as
// newer clients send). A leading '+' asks for the extended response (the
// command echoed by its long name, "Key: value" records, "RPRT n" last, a
// line each), ';', '|' or ',' for the same on one line with that separator.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/control_channel.h"

namespace app {

class TForm1;
class TSettings;

// The protocol's conventional port.
inline constexpr std::uint16_t kRigctlDefaultPort = 4532;
// The longest request taken, its LF included. The longest a client sends
// ("+\set_split_vfo currVFO 0 currVFO", a frequency with six decimals) is
// under 60 bytes; a line longer than this is no request, and its client is
// dropped before it costs more than this much memory.
inline constexpr std::size_t kRigctlLineMax = 256;
// The most a transport reads from one client at a time. So what the window
// holds of a client's input never exceeds this and one line.
inline constexpr std::size_t kRigctlReadMax = 4096;
// The most answer bytes held for a client that does not read them: over a
// hundred \dump_state answers, the longest there is. A client that lets
// more back up is dropped.
inline constexpr std::size_t kRigctlOutputMax = 64 * 1024;
// Connections served at once; more are closed as they come. A few programs
// share one dial (WSJT-X, a logger, gpredict, a script), and every client
// may stay connected for as long as it runs, so the cap leaves room for
// many while bounding what they cost together (each one a descriptor, and
// the two limits above).
inline constexpr int kRigctlClientsMax = 32;

// The answer to one request line without its LF, through TForm1's way in
// for control channels (SetFrequency, State). A set runs through
// TForm1::Dispatch like every other input's, so an error is shown in the
// error box and answered as refused by the device (RPRT -9).
TSessionAnswer AnswerRigctl(TForm1& form, std::string_view line);
// The protocol as a transport takes it: AnswerRigctl on form, which must
// outlive the handler.
TSessionHandler RigctlHandler(TForm1& form);

// Where the server listens: an IPv4 address and a port.
struct TRigctlEndpoint {
  std::array<std::uint8_t, 4> address{127, 0, 0, 1};
  std::uint16_t port = kRigctlDefaultPort;
};
// "127.0.0.1:4532".
std::string RigctlEndpointText(const TRigctlEndpoint& endpoint);
// [ADDRESS:]PORT: ADDRESS an IPv4 address in dotted decimal (127.0.0.1 when
// left out), PORT 1 to 65535. Nothing for anything else.
std::optional<TRigctlEndpoint> ParseRigctlEndpoint(std::string_view text);

// What the command line says of the server: nothing when --rigctld is not
// among the arguments. --rigctld alone is 127.0.0.1:4532; its value follows
// as the next argument or after '='.
struct TRigctlArgument {
  TRigctlEndpoint endpoint;
  // Not empty: the value is refused before any window starts, and this is
  // the one line for standard error (exit status 2).
  std::string refusal;
};
std::optional<TRigctlArgument> RigctlArgument(const std::vector<std::string_view>& args);

// The settings.ini entry that turns the server on when the command line does
// not, e.g. Rigctld=127.0.0.1:4532. The program only reads it.
inline constexpr char kRigctlKey[] = "Rigctld";

// Where the server is to listen: --rigctld's endpoint, else the entry's;
// nothing when neither asks for one. An entry that is no endpoint gives
// nothing, and warning the line for standard error that says so.
std::optional<TRigctlEndpoint> RigctlEndpoint(const std::optional<TRigctlArgument>& argument, const TSettings* settings,
                                              std::string& warning);

// The lines --help gives for the option. The option stands alone on its
// first line, as --help's other options do.
inline constexpr char kRigctlHelp[] =
    "  --rigctld  also answer Hamlib's rig-control protocol on TCP, so that\n"
    "             WSJT-X, fldigi, gpredict and rigctl -m 2 set the frequency\n"
    "             (rig \"Hamlib NET rigctl\"): on 127.0.0.1 port 4532, or as\n"
    "             given by --rigctld PORT or --rigctld ADDRESS:PORT. The\n"
    "             protocol has no password: whoever reaches the port sets the\n"
    "             frequency, so name an address other than 127.0.0.1 only on a\n"
    "             network you trust. Rigctld=[ADDRESS:]PORT in settings.ini\n"
    "             does the same\n";

}  // namespace app
