#include "app/win32/text_win32.h"

#include <windows.h>

namespace win32ui {
namespace {

constexpr UINT kCp1251 = 1251;

}  // namespace

std::wstring FromCp1251(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int n = ::MultiByteToWideChar(kCp1251, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(kCp1251, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::string ToCp1251(std::wstring_view text) {
  if (text.empty()) return {};
  const int n = ::WideCharToMultiByte(kCp1251, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, "?", nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(kCp1251, 0, text.data(), static_cast<int>(text.size()), out.data(), n, "?", nullptr);
  return out;
}

}  // namespace win32ui
