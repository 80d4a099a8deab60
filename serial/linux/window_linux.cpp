// Hidden windows on Linux: the portable mechanism, which delivers sent
// messages through the GUI thread's hand-over, is the platform's own.
#include "serial/window_api.h"

namespace comm {

IWindowApi& PlatformWindowApi() { return PortableWindowApi(); }

}  // namespace comm
