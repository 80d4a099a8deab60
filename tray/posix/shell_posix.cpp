// The shell layer where no Windows shell exists and nothing else has been
// installed (the Qt front end installs its own): the notices go nowhere, as
// a failed call would on Windows; the routines do not look at the result.
#include "tray/to_tray.h"

namespace tray {
namespace {

class NoShell final : public IShellApi {
 public:
  BOOL Shell_NotifyIconA(DWORD, NOTIFYICONDATAA*) override { return 0; }
  HICON LoadIconA(HINSTANCE, LPCSTR) override { return nullptr; }
};

}  // namespace

IShellApi& PlatformShellApi() {
  static NoShell shell;
  return shell;
}

}  // namespace tray
