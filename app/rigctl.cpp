#include "app/rigctl.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/Unit1.h"
#include "app/settings.h"

namespace app {
namespace {

// Hamlib's error numbers, as the client shows them.
enum TCode : int {
  kOk = 0,
  kInvalid = -1,        // "Invalid parameter": malformed, or out of range
  kRejected = -9,       // "Command rejected by the rig": the window raised an error
  kNotAvailable = -11,  // "Feature not available": what this device has not got
};

// The one VFO, by each name a client may give it; the other names Hamlib
// knows are VFOs this device has not got.
constexpr std::string_view kOwnVfo = "VFOA";
constexpr std::string_view kOwnVfoNames[] = {"VFOA", "currVFO", "Main"};
constexpr std::string_view kOtherVfoNames[] = {"VFOB",  "VFOC",  "VFO",   "MEM",  "Sub",  "TX",  "RX",
                                               "MainA", "MainB", "MainC", "SubA", "SubB", "SubC"};
// A generator's output has no mode; Hamlib's client reads this as its
// RIG_MODE_NONE, shown blank.
constexpr std::string_view kNoMode = "None";

bool Among(std::string_view token, const auto& names) {
  return std::find(std::begin(names), std::end(names), token) != std::end(names);
}
bool IsOwnVfo(std::string_view token) { return Among(token, kOwnVfoNames); }
bool IsVfoName(std::string_view token) { return IsOwnVfo(token) || Among(token, kOtherVfoNames); }

// The frequency of a set: a decimal number in any of the forms strtod reads
// in the C locale (the client writes "%f"), but never by the locale the
// program runs in. Nothing for NaN, infinities, anything outside the field's
// range and anything that is no number.
std::optional<std::int64_t> HertzOf(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  if (!std::isfinite(value) || value < 0 || value > kFrequencyMax) return std::nullopt;
  return std::llround(value);
}

bool IsInteger(std::string_view text) {
  long long value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && stop == end;
}

struct TRecord {
  std::string_view key;  // empty: the value is a line of its own (\dump_state)
  std::string value;
};
struct TReply {
  TCode code = kOk;
  std::vector<TRecord> records;  // a get's values; none for a set or an error
};

using TValues = std::vector<std::string_view>;

TReply Refused(TCode code) { return {code, {}}; }

// A set of something the device has one way only: the value it has is
// taken, another it has not got is refused as unavailable, anything else as
// invalid.
TReply SetOnly(const TValues& values, std::string_view own, std::initializer_list<std::string_view> others) {
  if (values.size() != 1) return Refused(kInvalid);
  if (values[0] == own) return {};
  return Refused(std::find(others.begin(), others.end(), values[0]) != others.end() ? kNotAvailable : kInvalid);
}

TReply SetFreq(TForm1& form, const TValues& values) {
  if (values.size() != 1) return Refused(kInvalid);
  const std::optional<std::int64_t> hertz = HertzOf(values[0]);
  if (!hertz) return Refused(kInvalid);
  switch (form.SetFrequency(*hertz).outcome) {
    case TSetOutcome::Taken:
    // The generator gets it at the next tick; the window's box tells of the
    // failed save, and a client that retried would not mend that.
    case TSetOutcome::TakenNotSaved:
      return {};
    case TSetOutcome::NotStarted:
    case TSetOutcome::Failed:
      return Refused(kRejected);
    case TSetOutcome::OutOfRange:
      break;
  }
  return Refused(kInvalid);
}

TReply GetFreq(TForm1& form, const TValues& values) {
  if (!values.empty()) return Refused(kInvalid);
  std::uint32_t frequency = 0;
  if (form.Dispatch([&] { frequency = form.State().frequency; })) return Refused(kRejected);
  return {kOk, {{"Frequency", std::to_string(frequency)}}};
}

// A get whose answer never changes.
TReply Fixed(const TValues& values, std::vector<TRecord> records) {
  if (!values.empty()) return Refused(kInvalid);
  return {kOk, std::move(records)};
}

TReply SetVfo(TForm1&, const TValues& values) {
  if (values.size() != 1) return Refused(kInvalid);
  if (IsOwnVfo(values[0])) return {};
  return Refused(IsVfoName(values[0]) ? kNotAvailable : kInvalid);
}

TReply SetMode(TForm1&, const TValues& values) {
  if (values.size() != 2 || !IsInteger(values[1])) return Refused(kInvalid);
  return values[0] == kNoMode ? TReply{} : Refused(kNotAvailable);
}

// Receive is taken; transmit, by any of its three ways, is refused, so that
// a client set up to key the rig by CAT shows an error rather than believe
// it keyed.
TReply SetPtt(TForm1&, const TValues& values) { return SetOnly(values, "0", {"1", "2", "3"}); }

TReply SetSplit(TForm1&, const TValues& values) {
  if (values.size() != 2) return Refused(kInvalid);
  if (values[0] == "1") return Refused(kNotAvailable);
  if (values[0] != "0") return Refused(kInvalid);
  if (IsOwnVfo(values[1])) return {};
  return Refused(IsVfoName(values[1]) ? kNotAvailable : kInvalid);
}

// On, always: off and standby are not the program's to do.
TReply SetPower(TForm1&, const TValues& values) { return SetOnly(values, "1", {"0", "2"}); }

// What the network client reads as it opens, in protocol version 1: the
// fixed lists of protocol version 0 in their order, then key=value lines up
// to "done". The client's own trace (rigctl -vvvvv) names each key it takes.
std::string DumpStateRange() {
  // start end modes low_power high_power VFOs antennas: no mode, as
  // get_mode says, no power figure, VFOA alone.
  return "0.000000 " + std::to_string(kFrequencyMax) + ".000000 0x0 -1 -1 0x1 0x0";
}
std::vector<TRecord> DumpState() {
  std::vector<TRecord> lines;
  for (std::string line : {
           std::string("1"),  // protocol version
           std::string("2"),  // rig model: Hamlib's network rig, since it lists no model of ours
           std::string("0"),  // ITU region
           DumpStateRange(),  // receive ranges
           std::string("0 0 0 0 0 0 0"),
           DumpStateRange(),  // transmit ranges
           std::string("0 0 0 0 0 0 0"),
           std::string("0 0"),            // tuning steps: none
           std::string("0 0"),            // filters: none
           std::string("0"),              // max RIT
           std::string("0"),              // max XIT
           std::string("0"),              // max IF shift
           std::string("0"),              // announces
           std::string("0 0 0 0 0 0 0"),  // preamplifiers: none
           std::string("0 0 0 0 0 0 0"),  // attenuators: none
           std::string("0x0"),            // functions, levels and parameters to get and set: none
           std::string("0x0"),
           std::string("0x0"),
           std::string("0x0"),
           std::string("0x0"),
           std::string("0x0"),
           std::string("vfo_ops=0x0"),
           std::string("ptt_type=0x0"),  // none
           std::string("targetable_vfo=0x0"),
           // One VFO, so nothing to switch: the client then asks for no
           // second VFO's frequency as it opens.
           std::string("has_set_vfo=0"),
           std::string("has_get_vfo=1"),
           std::string("has_set_freq=1"),
           std::string("has_get_freq=1"),
           std::string("has_set_conf=0"),
           std::string("has_get_conf=0"),
           std::string("has_power2mW=0"),
           std::string("has_mW2power=0"),
           std::string("done"),
       }) {
    lines.push_back({{}, std::move(line)});
  }
  return lines;
}

TReply Quit(TForm1&, const TValues&) { return {}; }

struct TCommand {
  char shortName;             // '\0': the long name only
  std::string_view longName;  // after the backslash; empty: the short name only
  bool takesVfo;              // a VFO token may come before the values
  bool hangsUp;
  TReply (*answer)(TForm1& form, const TValues& values);
};

constexpr TCommand kCommands[] = {
    {'F', "set_freq", true, false, &SetFreq},
    {'f', "get_freq", true, false, &GetFreq},
    {'M', "set_mode", true, false, &SetMode},
    {'m', "get_mode", true, false,
     [](TForm1&, const TValues& v) {
       return Fixed(v, {{"Mode", std::string(kNoMode)}, {"Passband", "0"}});
     }},
    // Its value is the VFO itself.
    {'V', "set_vfo", false, false, &SetVfo},
    {'v', "get_vfo", true, false,
     [](TForm1&, const TValues& v) {
       return Fixed(v, {{"VFO", std::string(kOwnVfo)}});
     }},
    {'T', "set_ptt", true, false, &SetPtt},
    {'t', "get_ptt", true, false,
     [](TForm1&, const TValues& v) {
       return Fixed(v, {{"PTT", "0"}});
     }},
    {'S', "set_split_vfo", true, false, &SetSplit},
    {'s', "get_split_vfo", true, false,
     [](TForm1&, const TValues& v) {
       return Fixed(v, {{"Split", "0"}, {"TX VFO", std::string(kOwnVfo)}});
     }},
    {'\0', "set_powerstat", true, false, &SetPower},
    {'\0', "get_powerstat", true, false,
     [](TForm1&, const TValues& v) {
       return Fixed(v, {{"Power Status", "1"}});
     }},
    // No VFO mode: the client then sends no VFO token, though one is taken.
    {'\0', "chk_vfo", true, false,
     [](TForm1&, const TValues& v) {
       return Fixed(v, {{"Status", "0"}});
     }},
    {'\0', "dump_state", true, false, [](TForm1&, const TValues& v) { return Fixed(v, DumpState()); }},
    {'q', "", true, true, &Quit},
    {'Q', "", true, true, &Quit},
};

const TCommand* CommandOf(std::string_view token) {
  for (const TCommand& c : kCommands) {
    if (token.size() == 1 && c.shortName != '\0' && token[0] == c.shortName) return &c;
    if (token.size() > 1 && token[0] == '\\' && !c.longName.empty() && token.substr(1) == c.longName) return &c;
  }
  return nullptr;
}

// The characters that ask for the extended response, and the separator each
// gives its records.
char SeparatorOf(char prefix) {
  switch (prefix) {
    case '+':
      return '\n';
    case ';':
    case '|':
    case ',':
      return prefix;
    default:
      return '\0';
  }
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Printable ASCII and blanks; a line with anything else is no request.
bool IsRequestText(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return IsBlank(c) || (c >= 0x21 && c <= 0x7E); });
}

TValues Tokens(std::string_view text) {
  TValues tokens;
  for (std::size_t i = 0; i < text.size();) {
    if (IsBlank(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    tokens.push_back(text.substr(i, end - i));
    i = end;
  }
  return tokens;
}

std::string ReportLine(TCode code) { return "RPRT " + std::to_string(static_cast<int>(code)) + "\n"; }

}  // namespace

TSessionAnswer AnswerRigctl(TForm1& form, std::string_view line) {
  const char separator = line.empty() ? '\0' : SeparatorOf(line[0]);
  if (separator != '\0') line.remove_prefix(1);
  TValues tokens = IsRequestText(line) ? Tokens(line) : TValues{};
  if (tokens.empty()) return {ReportLine(kNotAvailable), false};

  const std::string_view token = tokens.front();
  TValues values(tokens.begin() + 1, tokens.end());
  const TCommand* command = CommandOf(token);
  // A VFO token first names ours, or one this device has not got.
  const bool vfoFirst = command && command->takesVfo && !values.empty() && IsVfoName(values.front());
  TReply reply;
  if (!command || (vfoFirst && !IsOwnVfo(values.front()))) {
    reply = Refused(kNotAvailable);
  } else {
    reply = command->answer(form, vfoFirst ? TValues(values.begin() + 1, values.end()) : values);
  }
  const bool hangUp = command && command->hangsUp;

  std::string out;
  if (separator == '\0') {
    // A get's values a line each; a set's outcome, or any error, as RPRT.
    if (reply.code != kOk || reply.records.empty()) return {ReportLine(reply.code), hangUp};
    for (const TRecord& r : reply.records) out += r.value + "\n";
    return {out, hangUp};
  }
  // The extended response: the command by its long name and its values as
  // they came, each value as "Key: value", RPRT last.
  out = command && !command->longName.empty() ? std::string(command->longName)
                                              : std::string(token.substr(token[0] == '\\' ? 1 : 0));
  out += ':';
  for (std::string_view v : values) out.append(" ").append(v);
  out += separator;
  for (const TRecord& r : reply.records) {
    if (!r.key.empty()) out.append(r.key).append(": ");
    out.append(r.value);
    out += separator;
  }
  return {out + ReportLine(reply.code), hangUp};
}

TSessionHandler RigctlHandler(TForm1& form) {
  return [&form](std::string_view line) { return AnswerRigctl(form, line); };
}

std::string RigctlEndpointText(const TRigctlEndpoint& endpoint) {
  std::string text;
  for (std::uint8_t part : endpoint.address) text += std::to_string(part) + ".";
  text.back() = ':';
  return text + std::to_string(endpoint.port);
}

namespace {

// A decimal number of 1 to maxDigits digits, no sign, at most max; no
// leading zero unless allowed (an address part such as 010 reads as octal
// to some of the system's own functions).
std::optional<unsigned> DecimalOf(std::string_view text, std::size_t maxDigits, unsigned max, bool leadingZero) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  if (!leadingZero && text.size() > 1 && text[0] == '0') return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > max) return std::nullopt;
  return value;
}

constexpr char kRefusedEndpoint[] =
    "ddsdial: --rigctld takes [ADDRESS:]PORT: an IPv4 address such as 127.0.0.1, and a port from 1 to 65535\n";
constexpr std::string_view kOption = "--rigctld";

}  // namespace

std::optional<TRigctlEndpoint> ParseRigctlEndpoint(std::string_view text) {
  TRigctlEndpoint endpoint;
  const std::size_t colon = text.find(':');
  if (colon != std::string_view::npos) {
    std::string_view address = text.substr(0, colon);
    for (std::size_t i = 0; i < endpoint.address.size(); ++i) {
      const std::size_t dot = address.find('.');
      if ((dot == std::string_view::npos) != (i == endpoint.address.size() - 1)) return std::nullopt;
      const std::optional<unsigned> part = DecimalOf(address.substr(0, dot), 3, 255, false);
      if (!part) return std::nullopt;
      endpoint.address[i] = static_cast<std::uint8_t>(*part);
      address.remove_prefix(dot == std::string_view::npos ? address.size() : dot + 1);
    }
    text.remove_prefix(colon + 1);
  }
  const std::optional<unsigned> port = DecimalOf(text, 5, 65535, true);
  if (!port || *port == 0) return std::nullopt;
  endpoint.port = static_cast<std::uint16_t>(*port);
  return endpoint;
}

std::optional<TRigctlArgument> RigctlArgument(const std::vector<std::string_view>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view a = args[i];
    std::optional<std::string_view> value;
    if (a.substr(0, kOption.size() + 1) == std::string(kOption) + "=") {
      value = a.substr(kOption.size() + 1);
    } else if (a == kOption) {
      if (i + 1 < args.size() && args[i + 1].substr(0, 1) != "-") value = args[i + 1];
    } else {
      continue;
    }
    TRigctlArgument argument;
    if (value) {
      if (std::optional<TRigctlEndpoint> endpoint = ParseRigctlEndpoint(*value)) {
        argument.endpoint = *endpoint;
      } else {
        argument.refusal = kRefusedEndpoint;
      }
    }
    return argument;
  }
  return std::nullopt;
}

std::optional<TRigctlEndpoint> RigctlEndpoint(const std::optional<TRigctlArgument>& argument, const TSettings* settings,
                                              std::string& warning) {
  warning.clear();
  if (argument) {
    if (!argument->refusal.empty()) return std::nullopt;
    return argument->endpoint;
  }
  const std::string value = settings ? settings->Value(kRigctlKey) : std::string();
  if (value.empty()) return std::nullopt;
  if (std::optional<TRigctlEndpoint> endpoint = ParseRigctlEndpoint(value)) return endpoint;
  warning = std::string("ddsdial: settings.ini's ") + kRigctlKey +
            " entry is no [ADDRESS:]PORT, so the rig-control server stays off\n";
  return std::nullopt;
}

}  // namespace app
