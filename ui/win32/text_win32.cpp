#include "ui/win32/text_win32.h"

#include <windows.h>

#include <string>

namespace win32ui {
namespace {

constexpr UINT kCp1251 = 1251;

std::wstring ToWide(UINT codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  const int n = ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), out.data(), n);
  return out;
}

std::string FromWide(UINT codePage, std::wstring_view text) {
  if (text.empty()) return {};
  const char* fallback = "?";
  const int n =
      ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, fallback, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, fallback, nullptr);
  return out;
}

}  // namespace

std::wstring FromCp1251(std::string_view bytes) { return ToWide(kCp1251, bytes); }
std::string ToCp1251(std::wstring_view text) { return FromWide(kCp1251, text); }
std::string ToAnsi(std::wstring_view text) { return FromWide(CP_ACP, text); }

}  // namespace win32ui
