#include "ui/qt/remote_client.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/remote_command.h"
#include "ui/qt/remote_socket.h"
#include "ui/qt/text_codec.h"

namespace qtui {

std::optional<int> RunRemoteClient(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const std::optional<app::TRemoteCall> call = app::ParseRemoteArgs(args);
  if (!call) return std::nullopt;
  app::TRemoteReply reply;
  // A refused value is refused before anything is sent.
  if (call->refusal.empty()) reply = Exchange(app::RemoteChannelFolder(), app::RemoteRequestLine(*call));
  const app::TRemoteOutcome outcome = app::RemoteOutcome(*call, reply, [](std::string_view port) {
    // The terminal's encoding, not the program's; QString needs no
    // application object for this.
    return FromCp1251(port).toLocal8Bit().toStdString();
  });
  std::fputs(outcome.out.c_str(), stdout);
  std::fputs(outcome.err.c_str(), stderr);
  return outcome.exitCode;
}

bool RaisedRunningWindow(TChannelClaim& channel) {
  if (channel.result != TOwnedChannel::TakenByAnother) return false;
  const std::string folder = app::RemoteChannelFolder();
  const app::TSecondStart second = app::RaiseRunningWindow(
      folder,
      [&] {
        return Exchange(folder, app::RemoteRequestLine({app::TRemoteVerb::Raise, {}, {}}));
      },
      [&] {
        channel = ClaimChannel(folder);
        return channel.result == TOwnedChannel::TakenByAnother;
      });
  std::fputs(second.err.c_str(), stderr);
  return second.raised;
}

}  // namespace qtui
