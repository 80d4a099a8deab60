// The system's text for a Win32 error code, for every Windows part of the
// program: the file layer's reasons and the scripts' channel alike.
#pragma once

#include <string>

namespace app {

// In UTF-8 like every text the Windows program prints and every file error
// (app/win32/utf8_win32.h), without the line end and full stop it comes
// with; "System error <code>" when the system has no text for it.
std::string SystemErrorText(unsigned long error);

}  // namespace app
