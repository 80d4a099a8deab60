// The three readings of a port name, against any text: the tick's port
// number of the list's name (app::TimerPortNumber), the number the presence
// test takes out of a display name (PortNumberOfName, ReadInteger), and the
// Linux namespace's "COMn" (ports::PortNumberFromName); then the presence
// test itself over a setup library that lists the input's lines as display
// names. Each reading is checked against the rule written out another way,
// and no number below 1 is ever found present.
#include <charconv>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/Unit1.h"
#include "serial/linux/port_namespace.h"
#include "serial/presence.h"
#include "serial/setup_api.h"
#include "tests/serial/fake_setup_library.h"

namespace {

void Check(bool ok, const char* what, std::string_view text) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s (\"%.*s\")\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Decimal digits alone as a non-negative int; -1 when they do not fit.
long long DigitsValue(std::string_view digits) {
  long long v = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size() || v > INT_MAX) return -1;
  return v;
}

// The tick's reading: after three characters, digits that fit 31 bits; 1 otherwise.
int TimerRule(std::string_view name) {
  if (name.size() <= 3 || !AllDigits(name.substr(3))) return 1;
  const long long v = DigitsValue(name.substr(3));
  return v < 0 ? 1 : static_cast<int>(v);
}

// The namespace's reading: "COM" in any case, then digits for a number of at least 1.
int NamespaceRule(std::string_view name) {
  if (name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
  if (name.size() < 4 || !AllDigits(name.substr(3))) return -1;
  for (int i = 0; i < 3; ++i) {
    if ((name[i] | 0x20) != "com"[i]) return -1;
  }
  const long long v = DigitsValue(name.substr(3));
  return v >= 1 ? static_cast<int>(v) : -1;
}

// The whole text as a Pascal-style integer: blanks, a sign, decimal digits or
// hexadecimal ones after $, x, X, 0x or 0X, within 32 bits.
int IntegerRule(std::string_view t, int fallback) {
  t.remove_prefix(std::min(t.find_first_not_of(' '), t.size()));
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (t.substr(0, 2) == "0x" || t.substr(0, 2) == "0X") {
    base = 16;
    t.remove_prefix(2);
  } else if (!t.empty() && (t[0] == '$' || t[0] == 'x' || t[0] == 'X')) {
    base = 16;
    t.remove_prefix(1);
  }
  if (t.empty() || t[0] == '+' || t[0] == '-') return fallback;
  unsigned long long v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, base);
  if (ec != std::errc() || end != t.data() + t.size()) return fallback;
  const long long signedValue = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  if (v > static_cast<unsigned long long>(INT_MAX) + 1 || signedValue > INT_MAX) return fallback;
  return static_cast<int>(signedValue);
}

// The display-name reading: up to four characters after the first "COM" (or
// from the third character without one), the last dropped, as an integer.
int DisplayNameRule(std::string_view name) {
  const std::size_t p = name.find("COM");
  const std::size_t from = p == name.npos ? 2 : p + 3;
  std::string_view t = from < name.size() ? name.substr(from, 4) : std::string_view();
  if (!t.empty()) t.remove_suffix(1);
  return IntegerRule(t, -1);
}

// setupapi.dll listing the given display names as its COM-port interfaces.
class ListedNames final : public setup::ISetupLibraryLoader {
 public:
  static inline std::vector<std::string> names;

  setup::HMODULE LoadLibraryA(const char*) override { return this; }
  setup::FARPROC GetProcAddress(setup::HMODULE, const char* proc) override {
    return testing_support::FakeSetupEntry({&GetClassDevs, &EnumInterfaces, &GetDetail, &GetProperty, &Destroy}, proc);
  }
  setup::BOOL FreeLibrary(setup::HMODULE) override { return 1; }
  setup::DWORD GetLastError() override { return lastError; }

 private:
  static inline setup::DWORD lastError = 0;
  static inline int setMarker = 0;

  static setup::HDEVINFO GetClassDevs(const setup::GUID*, const char*, setup::HWND, setup::DWORD) { return &setMarker; }
  static setup::BOOL EnumInterfaces(setup::HDEVINFO, setup::SP_DEVINFO_DATA*, const setup::GUID*, setup::DWORD index,
                                    setup::SP_DEVICE_INTERFACE_DATA* data) {
    if (index >= names.size()) {
      lastError = comm::ERROR_NO_MORE_ITEMS;
      return 0;
    }
    data->Reserved = index + 1;
    return 1;
  }
  static setup::BOOL GetDetail(setup::HDEVINFO, setup::SP_DEVICE_INTERFACE_DATA* data,
                               setup::SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, setup::DWORD, setup::DWORD* required,
                               setup::SP_DEVINFO_DATA* device) {
    if (!detail) {
      *required = sizeof(setup::SP_DEVICE_INTERFACE_DETAIL_DATA_A) + 8;
      lastError = comm::ERROR_INSUFFICIENT_BUFFER;
      return 0;
    }
    device->Reserved = data->Reserved;
    return 1;
  }
  static setup::BOOL GetProperty(setup::HDEVINFO, setup::SP_DEVINFO_DATA* device, setup::DWORD property, setup::DWORD*,
                                 setup::BYTE* buffer, setup::DWORD size, setup::DWORD*) {
    const std::string& name = names.at(device->Reserved - 1);
    if (property != setup::SPDRP_FRIENDLYNAME || name.size() + 1 > size) return 0;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return 1;
  }
  static setup::BOOL Destroy(setup::HDEVINFO) { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const int timer = app::TimerPortNumber(text);
  Check(timer == TimerRule(text), "the tick's port number", text);
  Check(timer >= 0, "the tick asks for no negative port", text);

  const int pinned = ports::PortNumberFromName(text);
  Check(pinned == NamespaceRule(text), "the namespace's port number", text);
  if (pinned >= 1) {
    Check(ports::PortNumberFromName("COM" + std::to_string(pinned)) == pinned, "COMn names n", text);
    Check(app::TimerPortNumber("COM" + std::to_string(pinned)) == pinned, "the tick reads COMn as n", text);
  }

  Check(ReadInteger(text, -7) == IntegerRule(text, -7), "the integer reading", text);
  Check(PortNumberOfName(text) == DisplayNameRule(text), "the display name's port number", text);

  // Every line a display name; asked about the tick's number, the line
  // numbers, a number from the input and the numbers below 1.
  std::vector<std::string>& names = ListedNames::names;
  names.clear();
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = std::min(text.find('\n', start), text.size());
    std::string line(text.substr(start, end - start));
    names.push_back(line.substr(0, std::min(line.find('\0'), std::size_t{256})));
    start = end + 1;
  }
  ListedNames library;
  setup::SetSetupLibraryLoader(&library);
  std::vector<int> asked = {timer, pinned, 0, -1, INT_MIN, size ? static_cast<int8_t>(data[0]) : 5};
  for (const auto& n : names) asked.push_back(PortNumberOfName(n));
  for (int n : asked) {
    bool listed = false;
    for (const auto& name : names) listed |= PortNumberOfName(name) == n;
    Check(ComPortPresent(n) == (n >= 1 && listed), "present exactly when listed with a number of at least 1", text);
  }
  Check(SetupLibraryUseCount() == 0, "the library released after each test", text);
  setup::SetSetupLibraryLoader(nullptr);
  return 0;
}
