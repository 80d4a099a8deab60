#include "app/remote_command.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "app/Unit1.h"
#include "app/file_io.h"

namespace app {
namespace {

constexpr std::string_view kSetVerb = "set ";
constexpr std::string_view kGetVerb = "get";
constexpr std::string_view kRaiseVerb = "raise";
constexpr std::string_view kOk = "ok";
constexpr std::string_view kRefused = "refused";
constexpr std::string_view kUnsaved = "unsaved ";
constexpr std::string_view kFailed = "failed ";
constexpr std::string_view kFrequencyKey = "frequency=";
constexpr std::string_view kLinkKey = " link=";
constexpr std::string_view kPortKey = " port=";

constexpr char kRefusedValue[] = "ddsdial: --set takes the frequency in hertz, 0 to 99999999, as plain digits";
constexpr char kNotTaken[] = "Start-up did not finish, so the window takes no frequency";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of digits that IsHertzText took.
std::int64_t HertzValue(std::string_view digits) {
  std::int64_t hertz = 0;
  for (char c : digits) hertz = hertz * 10 + (c - '0');
  return hertz;
}

// An answer stays one line whatever a text holds: control characters become
// \xNN. Bytes from 0x80 on go as they are: the port's text is the window's
// Windows-1251, which the client converts for its terminal; a failure's is
// the error box's UTF-8 (TForm1::Dispatch), which it prints as it stands.
std::string Escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == 0x7F;
  });
}

std::string WithLineEnd(std::string text) {
  text += '\n';
  return text;
}

// The three key=value lines of an answer to get; nothing when the answer is
// not of that form.
std::optional<std::string> StateLines(std::string_view answer, const TTextConversion& portText) {
  if (answer.substr(0, kOk.size() + 1) != "ok ") return std::nullopt;
  answer.remove_prefix(kOk.size() + 1);
  if (answer.substr(0, kFrequencyKey.size()) != kFrequencyKey) return std::nullopt;
  answer.remove_prefix(kFrequencyKey.size());
  const size_t digits = answer.find(' ');
  const std::string_view frequency = answer.substr(0, digits);
  if (frequency.empty() || !std::all_of(frequency.begin(), frequency.end(), IsDigit)) return std::nullopt;
  answer.remove_prefix(frequency.size());
  if (answer.substr(0, kLinkKey.size()) != kLinkKey) return std::nullopt;
  answer.remove_prefix(kLinkKey.size());
  const std::string_view link = answer.substr(0, answer.find(' '));
  if (link != "up" && link != "down") return std::nullopt;
  answer.remove_prefix(link.size());
  if (answer.substr(0, kPortKey.size()) != kPortKey) return std::nullopt;
  answer.remove_prefix(kPortKey.size());
  const std::string port = portText ? portText(answer) : std::string(answer);
  return "frequency=" + std::string(frequency) + "\nport=" + port + "\nlink=" + std::string(link) + "\n";
}

}  // namespace

bool IsHertzText(std::string_view text) {
  return !text.empty() && text.size() <= 8 && std::all_of(text.begin(), text.end(), IsDigit);
}

TRemoteRequest ParseRemoteRequest(std::string_view line) {
  if (line == kGetVerb) return {TRemoteVerb::Get, {}};
  if (line == kRaiseVerb) return {TRemoteVerb::Raise, {}};
  if (line.substr(0, kSetVerb.size()) == kSetVerb && IsHertzText(line.substr(kSetVerb.size()))) {
    return {TRemoteVerb::Set, std::string(line.substr(kSetVerb.size()))};
  }
  return {};
}

TRemoteLineReader::TState TRemoteLineReader::Feed(std::string_view bytes) {
  if (state_ != More) return state_;
  const size_t eol = bytes.find('\n');
  const std::string_view part = bytes.substr(0, eol);
  // The LF counts towards the limit, so a line may hold one byte less.
  if (line_.size() + part.size() >= kRemoteRequestMax) {
    line_.clear();
    return state_ = Overlong;
  }
  line_.append(part);
  if (eol != std::string_view::npos) state_ = Line;
  return state_;
}

std::string RemoteTakenAnswer() { return WithLineEnd(std::string(kOk)); }
std::string RemoteRefusedAnswer() { return WithLineEnd(std::string(kRefused)); }
std::string RemoteUnsavedAnswer(std::string_view message) {
  return WithLineEnd(std::string(kUnsaved) + Escaped(message));
}
std::string RemoteFailedAnswer(std::string_view message) {
  return WithLineEnd(std::string(kFailed) + Escaped(message));
}

std::string RemoteStateAnswer(std::uint32_t frequency, std::string_view portText, bool linkUp) {
  return WithLineEnd(std::string(kOk) + " " + std::string(kFrequencyKey) + std::to_string(frequency) +
                     std::string(kLinkKey) + (linkUp ? "up" : "down") + std::string(kPortKey) + Escaped(portText));
}

std::string RemoteChannelFolder() { return SettingsFolder(); }

std::string RemoteChannelKey(std::string_view canonicalFolder) {
  // FNV-1a, 64 bits: short, the same everywhere, and plenty to keep the
  // folders of one user apart. Who may use a channel is settled by its
  // owner and mode, not by its name.
  std::uint64_t h = 0xCBF29CE484222325ull;
  for (char c : canonicalFolder) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001B3ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) key[static_cast<size_t>(i)] = kHex[h & 0x0F];
  return key;
}

std::optional<TRemoteCall> ParseRemoteArgs(const std::vector<std::string_view>& args) {
  if (args.empty()) return std::nullopt;
  TRemoteCall call;
  if (args[0] == "--get") {
    call.verb = TRemoteVerb::Get;
    if (args.size() != 1) call.refusal = "ddsdial: --get takes no value";
    return call;
  }
  if (args[0] != "--set") return std::nullopt;
  call.verb = TRemoteVerb::Set;
  if (args.size() != 2 || !IsHertzText(args[1])) {
    call.refusal = kRefusedValue;
  } else {
    call.hertz = std::string(args[1]);
  }
  return call;
}

std::string RemoteRequestLine(const TRemoteCall& call) {
  switch (call.verb) {
    case TRemoteVerb::Set:
      return WithLineEnd(std::string(kSetVerb) + call.hertz);
    case TRemoteVerb::Raise:
      return WithLineEnd(std::string(kRaiseVerb));
    case TRemoteVerb::Get:
    case TRemoteVerb::Refused:
      break;
  }
  return WithLineEnd(std::string(kGetVerb));
}

TRemoteOutcome RemoteOutcome(const TRemoteCall& call, const TRemoteReply& reply, const TTextConversion& portText) {
  if (!call.refusal.empty()) return {2, {}, call.refusal + "\n"};
  switch (reply.kind) {
    case TRemoteReply::NoWindow:
      return {1, {}, "ddsdial: no ddsdial window is running from " + reply.text + "\n"};
    case TRemoteReply::Unreachable:
      return {1, {}, "ddsdial: cannot reach the running window: " + reply.text + "\n"};
    case TRemoteReply::Answered:
      break;
  }
  const std::string_view answer = reply.text;
  if (HasControlCharacter(answer)) return {1, {}, "ddsdial: the running window gave an answer that is no line\n"};
  if (answer == kRefused) return {2, {}, "ddsdial: the running window refused the request\n"};
  if (answer.substr(0, kFailed.size()) == kFailed) {
    return {
        1, {}, "ddsdial: the running window could not take it: " + std::string(answer.substr(kFailed.size())) + "\n"};
  }
  if (call.verb == TRemoteVerb::Set && answer.substr(0, kUnsaved.size()) == kUnsaved) {
    return {3,
            {},
            "ddsdial: the running window took it and sends it, but could not save it: " +
                std::string(answer.substr(kUnsaved.size())) + "\n"};
  }
  if (call.verb != TRemoteVerb::Get && answer == kOk) return {0, {}, {}};
  if (call.verb == TRemoteVerb::Get) {
    if (std::optional<std::string> lines = StateLines(answer, portText)) return {0, *lines, {}};
  }
  return {1, {}, "ddsdial: the running window gave an answer this ddsdial does not know\n"};
}

std::string AnswerRemoteRequest(TForm1& form, std::string_view line) {
  const TRemoteRequest request = ParseRemoteRequest(line);
  switch (request.verb) {
    case TRemoteVerb::Refused:
      return RemoteRefusedAnswer();
    case TRemoteVerb::Get: {
      std::string answer;
      const std::optional<std::string> error = form.Dispatch([&] {
        const TFormState state = form.State();
        answer = RemoteStateAnswer(state.frequency, state.port, state.linkUp);
      });
      return error ? RemoteFailedAnswer(*error) : answer;
    }
    case TRemoteVerb::Raise: {
      const std::optional<std::string> error = form.Dispatch([&] { form.BringToFront(); });
      return error ? RemoteFailedAnswer(*error) : RemoteTakenAnswer();
    }
    case TRemoteVerb::Set:
      break;
  }
  const TSetResult set = form.SetFrequency(HertzValue(request.hertz));
  switch (set.outcome) {
    case TSetOutcome::Taken:
      return RemoteTakenAnswer();
    case TSetOutcome::TakenNotSaved:
      return RemoteUnsavedAnswer(set.error);
    case TSetOutcome::Failed:
      return RemoteFailedAnswer(set.error);
    case TSetOutcome::NotStarted:
      return RemoteFailedAnswer(kNotTaken);
    case TSetOutcome::OutOfRange:
      // The eight digits of a request are always in range.
      break;
  }
  return RemoteRefusedAnswer();
}

bool RaisedWindow(const TRemoteReply& reply) { return reply.kind == TRemoteReply::Answered && reply.text == kOk; }

TSecondStart RaiseRunningWindow(std::string_view folder, const std::function<TRemoteReply()>& raise,
                                const std::function<bool()>& takenByAnother) {
  // A window opens its channel right after it took the channel's lock, so
  // one that holds the lock and does not listen for this long never will.
  constexpr auto kStarting = std::chrono::milliseconds(1000);
  const auto giveUp = std::chrono::steady_clock::now() + kStarting;
  const std::string running = "ddsdial: the window running from " + std::string(folder);
  for (;;) {
    const TRemoteReply reply = raise();
    switch (reply.kind) {
      case TRemoteReply::Answered:
        if (RaisedWindow(reply)) return {true, {}};
        return {false, running + " did not come to the front (" + Escaped(reply.text) + "); this one starts\n"};
      case TRemoteReply::Unreachable:
        return {false, running + " does not answer (" + reply.text + "); this one starts\n"};
      case TRemoteReply::NoWindow:
        break;
    }
    if (std::chrono::steady_clock::now() >= giveUp) {
      return {false, running + " holds its channel but does not listen on it; this one starts\n"};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!takenByAnother()) return {false, {}};
  }
}

TRequestHandler RemoteRequestHandler(TForm1& form) {
  return [&form](std::string_view line) { return AnswerRemoteRequest(form, line); };
}

}  // namespace app
