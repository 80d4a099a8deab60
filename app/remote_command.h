// The command line a script uses on a running window, `ddsdial --set HZ` and
// `ddsdial --get`, and the one-line requests and answers that cross the
// channel between the two. Everything here is the same on every system; each
// front end adds only its transport (a Unix socket on Linux, a named pipe on
// Windows), which reads a request line with TRemoteLineReader, hands it to
// the handler RemoteRequestHandler gives and writes back the answer line.
//
// On the channel, one request and one answer per connection, each one line
// ending in LF, ASCII but for the port text:
//   "set 7050000"  ->  "ok"                 the window took it and saved it
//   "get"          ->  "ok frequency=7050000 link=up port=COM7"
//   "raise"        ->  "ok"                 the window came to the front
//   anything else  ->  "refused"
//   a set the window took, but could not save  ->  "unsaved <the message>"
//   a request the window could not carry out  ->  "failed <the error's message>"
// Control characters in an answer's texts are written \xNN, so an answer is
// always one line. Nothing here opens a channel or starts a window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/control_channel.h"

namespace app {

// The longest request the window reads, its LF included: "set " and eight
// digits need 13. Whoever sends more without an LF is dropped unanswered.
inline constexpr size_t kRemoteRequestMax = 64;
// The longest answer a client waits for, its LF included.
inline constexpr size_t kRemoteAnswerMax = 4096;
// Connections a window serves at once. The next ones are not taken until
// one of those is done: they wait for their turn within their own time-out.
inline constexpr int kRemoteClientsMax = 4;
// A connection that has not sent its whole request this long after the
// window took it is dropped.
inline constexpr int kRemoteIdleMs = 2000;
// How long a client waits to be connected and then for its answer. While a
// window serves kRemoteClientsMax connections, the next client waits for
// one of them to be done, which a silent one is only after kRemoteIdleMs,
// and more than one may wait. A tick whose write runs into the port's write
// time-out holds the window for up to 1800 ms, so the answer can lag by
// that much.
inline constexpr int kRemoteConnectMs = 5000;
inline constexpr int kRemoteAnswerMs = 5000;

// --set's value: 1 to 8 decimal digits and nothing else, the field's plain
// digit form. Leading zeros are fine within the eight places ("00000001" is
// 1 Hz, as the field reads it); nine characters are refused whatever their
// value, since the field would keep only the last of them.
bool IsHertzText(std::string_view text);

// Raise is no option of the command line: a second start of the program
// sends it to the window already running.
enum class TRemoteVerb { Refused, Set, Get, Raise };

struct TRemoteRequest {
  TRemoteVerb verb = TRemoteVerb::Refused;
  std::string hertz;  // Set: the digits as sent
};

// One request line without its LF; anything but the two forms above is
// refused (no blanks around them, no CR, no sign).
TRemoteRequest ParseRemoteRequest(std::string_view line);

// Gathers one request line from bytes as they arrive, never more than
// kRemoteRequestMax of them.
class TRemoteLineReader {
 public:
  enum TState { More, Line, Overlong };
  // Takes the next bytes. After Line or Overlong further bytes change nothing.
  TState Feed(std::string_view bytes);
  TState State() const { return state_; }
  // The request line without its LF, once State() is Line.
  const std::string& Text() const { return line_; }

 private:
  TState state_ = More;
  std::string line_;
};

// The window's answer lines, LF included.
std::string RemoteTakenAnswer();
std::string RemoteRefusedAnswer();
std::string RemoteUnsavedAnswer(std::string_view message);
std::string RemoteFailedAnswer(std::string_view message);
std::string RemoteStateAnswer(std::uint32_t frequency, std::string_view portText, bool linkUp);

class TForm1;
// The window's answer line to one request line without its LF, through the
// entry point of TForm1 (SetFrequency, State). The work runs through
// TForm1::Dispatch like every other input's, so an error is shown in the
// error box and answered as well.
std::string AnswerRemoteRequest(TForm1& form, std::string_view line);
// The scripts' channel as its transports take it: AnswerRemoteRequest on
// form, which must outlive the handler.
TRequestHandler RemoteRequestHandler(TForm1& form);

// The folder whose window a script reaches: the folder that holds the
// settings.ini the window uses, so that the channel is one per settings file
// and port. Server and client both ask this one function.
std::string RemoteChannelFolder();
// The name part every system builds its channel's name from: 16 hexadecimal
// digits of a hash of the folder's canonical path (the caller canonicalises,
// by its system's rules).
std::string RemoteChannelKey(std::string_view canonicalFolder);

// What the command line asks for. ParseRemoteArgs takes the arguments after
// the program's name and gives nothing when they are no --set or --get: the
// window starts as it always did.
struct TRemoteCall {
  TRemoteVerb verb = TRemoteVerb::Get;  // Set or Get, or Raise for a second start
  std::string hertz;                    // Set
  // Not empty: the arguments are refused before anything is sent, and this
  // is the one line for standard error (exit status 2).
  std::string refusal;
};
std::optional<TRemoteCall> ParseRemoteArgs(const std::vector<std::string_view>& args);
// The request line the call sends, LF included.
std::string RemoteRequestLine(const TRemoteCall& call);

// What the transport brought back for one call.
struct TRemoteReply {
  enum TKind {
    Answered,     // text: the answer line without its LF
    NoWindow,     // nobody listens on the channel; text: the program folder
    Unreachable,  // the channel is there but could not be used; text: why
  };
  TKind kind = NoWindow;
  std::string text;
};

// What the client prints and its exit status: 0 done; 1 no running window,
// or it could not take the request; 2 a refused value; 3 the window took the
// value and sends it, but could not save it.
struct TRemoteOutcome {
  int exitCode = 0;
  std::string out;  // standard output
  std::string err;  // standard error, one line
};
// portText turns the port text, the window's Windows-1251, into what the
// client's terminal reads; without it the bytes go out as they are.
using TTextConversion = std::function<std::string(std::string_view)>;
TRemoteOutcome RemoteOutcome(const TRemoteCall& call, const TRemoteReply& reply, const TTextConversion& portText = {});

// Whether the window running from this folder came to the front when a
// second start asked it to (the answer to Raise).
bool RaisedWindow(const TRemoteReply& reply);

// A start of the program for a folder whose channel another window holds:
// asks that window to come to the front, as a user who starts the program
// again wants. raise sends Raise over the channel; takenByAnother claims the
// channel once more and says whether another window still holds it. A window
// that holds the channel but does not listen on it yet is just starting, and
// is asked again for a moment. raised: the window came to the front, and
// this start ends there. Otherwise this start goes on, and err is the line
// for standard error that says why (empty when the other window has gone
// and the channel is this one's now).
struct TSecondStart {
  bool raised = false;
  std::string err;
};
TSecondStart RaiseRunningWindow(std::string_view folder, const std::function<TRemoteReply()>& raise,
                                const std::function<bool()>& takenByAnother);

// The lines --help gives for the two options, and their exit status.
inline constexpr char kRemoteHelp[] =
    "  --set HZ   set the frequency of the ddsdial window running from this\n"
    "             folder: HZ in hertz, 0 to 99999999, plain digits\n"
    "  --get      print that window's frequency, port and link, one\n"
    "             key=value a line\n";
inline constexpr char kRemoteExitHelp[] =
    "Exit status of --set and --get: 0 done; 1 no window runs from this folder,\n"
    "or it could not take the value; 2 a value or an option that is refused\n"
    "(nothing is sent); 3 the window took the value and the generator gets it at\n"
    "the next tick, but settings.ini could not be saved. Except for 0, one line on\n"
    "standard error says which.\n";

}  // namespace app
