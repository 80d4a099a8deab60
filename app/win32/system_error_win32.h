// The system's text for a Win32 error code, for every Windows part of the
// program: the file layer's reasons and the scripts' channel alike.
#pragma once

#include <string>

namespace app {

// In the ANSI code page like every other text of the program, without the
// line end and full stop it comes with; "System error <code>" when the
// system has no text for it.
std::string SystemErrorText(unsigned long error);

}  // namespace app
