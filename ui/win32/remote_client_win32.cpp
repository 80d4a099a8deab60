#include "ui/win32/remote_client_win32.h"

#include <windows.h>

#include <string_view>

#include "app/remote_command.h"
#include "ui/win32/console_win32.h"
#include "ui/win32/text_win32.h"

namespace win32ui {

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> args;
  const auto blank = [](wchar_t c) { return c == L' ' || c == L'\t'; };
  std::size_t i = 0;
  std::wstring name;
  if (i < line.size() && line[i] == L'"') {
    for (++i; i < line.size() && line[i] != L'"'; ++i) name += line[i];
    if (i < line.size()) ++i;
  } else {
    for (; i < line.size() && !blank(line[i]); ++i) name += line[i];
  }
  args.push_back(std::move(name));
  for (;;) {
    while (i < line.size() && blank(line[i])) ++i;
    if (i >= line.size()) break;
    std::wstring arg;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(line[i]))) {
      if (line[i] != L'\\' && line[i] != L'"') {
        arg += line[i++];
        continue;
      }
      std::size_t slashes = 0;
      for (; i < line.size() && line[i] == L'\\'; ++i) ++slashes;
      if (i >= line.size() || line[i] != L'"') {
        arg.append(slashes, L'\\');
        continue;
      }
      arg.append(slashes / 2, L'\\');
      ++i;
      if (slashes % 2 == 1) {
        arg += L'"';
      } else if (quoted && i < line.size() && line[i] == L'"') {
        arg += L'"';
        ++i;
        quoted = false;
      } else {
        quoted = !quoted;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::string> CommandLineArguments() {
  std::vector<std::string> args;
  const std::vector<std::wstring> split = SplitCommandLine(::GetCommandLineW());
  for (std::size_t i = 1; i < split.size(); ++i) args.push_back(ToUtf8(split[i]));
  return args;
}

std::optional<int> RunRemoteClient(const std::vector<std::string>& args) {
  const std::optional<app::TRemoteCall> call =
      app::ParseRemoteArgs(std::vector<std::string_view>(args.begin(), args.end()));
  if (!call) return std::nullopt;
  app::TRemoteReply reply;
  // A refused value is refused before anything is sent.
  if (call->refusal.empty()) reply = Exchange(app::RemoteChannelFolder(), app::RemoteRequestLine(*call));
  // The port text is the window's Windows-1251; what we print is UTF-8, as
  // the folder and the window's messages in the other texts are.
  const app::TRemoteOutcome outcome =
      app::RemoteOutcome(*call, reply, [](std::string_view port) { return ToUtf8(FromCp1251(port)); });
  if (!outcome.out.empty()) Print(TStream::out, outcome.out, true);
  if (!outcome.err.empty()) Print(TStream::err, outcome.err, true);
  return outcome.exitCode;
}

bool RaisedRunningWindow(TChannelClaim& channel) {
  if (channel.result != TPipeChannel::TakenByAnother) return false;
  const std::string folder = app::RemoteChannelFolder();
  const app::TSecondStart second = app::RaiseRunningWindow(
      folder,
      [&] {
        return Exchange(folder, app::RemoteRequestLine({app::TRemoteVerb::Raise, {}, {}}), true);
      },
      [&] {
        channel = ClaimChannel(folder);
        return channel.result == TPipeChannel::TakenByAnother;
      });
  // Nobody may be there to read it: the window starts all the same.
  if (!second.err.empty()) Print(TStream::err, second.err, false);
  return second.raised;
}

}  // namespace win32ui
