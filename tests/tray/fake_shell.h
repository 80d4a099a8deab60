// A shell that records every Shell_NotifyIconA call with a copy of the record
// as it was passed, and hands out a made-up icon handle.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tray/to_tray.h"

namespace testing_support {

class FakeShell : public tray::IShellApi {
 public:
  struct Call {
    tray::DWORD message;
    tray::NOTIFYICONDATAA data;
  };
  std::vector<Call> calls;
  std::vector<std::pair<tray::HINSTANCE, tray::LPCSTR>> iconLoads;
  std::function<void(tray::DWORD)> onCall;  // sees each call as it happens
  int iconToken = 0;

  tray::BOOL Shell_NotifyIconA(tray::DWORD message, tray::NOTIFYICONDATAA* data) override {
    calls.push_back({message, *data});
    if (onCall) onCall(message);
    return 1;
  }
  tray::HICON LoadIconA(tray::HINSTANCE instance, tray::LPCSTR name) override {
    iconLoads.emplace_back(instance, name);
    return &iconToken;
  }
};

}  // namespace testing_support
