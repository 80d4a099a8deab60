// The one place where the program's Windows-1251 texts meet the UTF-16 of
// the wide Win32 calls. Always code page 1251, never the system's ANSI page:
// the component's Russian error texts must read right on any Windows.
#pragma once

#include <string>
#include <string_view>

namespace win32ui {

std::wstring FromCp1251(std::string_view bytes);
// Characters with no Windows-1251 form become '?'.
std::string ToCp1251(std::wstring_view text);

}  // namespace win32ui
