#include "app/win32/utf8_win32.h"

#include "app/cp1251.h"

namespace app {

// wchar_t is UTF-16 on Windows, one code unit each.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring WideFromUtf8(std::string_view text) {
  const std::u16string units = Utf16FromUtf8(text);
  return std::wstring(units.begin(), units.end());
}

std::string Utf8FromWide(std::wstring_view text) { return Utf8FromUtf16(std::u16string(text.begin(), text.end())); }

}  // namespace app
