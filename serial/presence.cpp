#include "serial/presence.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

using namespace setup;

namespace {

// Shared by every test of the process; only the GUI thread touches it.
struct SetupLibrary {
  int useCount = 0;
  ISetupLibraryLoader* loader = nullptr;
  HMODULE module = nullptr;
  SetupApiEntries entries;
};
SetupLibrary g_library;

template <typename Proc>
Proc ProcAs(FARPROC address) {
  // Through void(*)() so the compiler sees a deliberate function pointer cast.
  return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(address));
}

// Names the device by the first of these that can be read.
constexpr DWORD kNameProperties[] = {SPDRP_FRIENDLYNAME, SPDRP_DEVICEDESC, SPDRP_CLASS, SPDRP_CLASSGUID};

constexpr DWORD kGetClassDevsFlags = DIGCF_PRESENT | DIGCF_DEVICEINTERFACE;
static_assert(kGetClassDevsFlags == 18);

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int ReadInteger(std::string_view text, int fallback) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return fallback;
  constexpr std::int64_t kLimit = std::int64_t{INT_MAX} + 1;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    int d = HexDigit(text[i]);
    if (d < 0 || d >= base) return fallback;
    value = value * base + d;
    if (value > kLimit) return fallback;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return fallback;
  return static_cast<int>(value);
}

int PortNumberOfName(std::string_view name) {
  // Character positions of the rule, 0-based: just past "COM", or the third
  // character when there is no "COM" at all.
  std::size_t p = name.find("COM");
  std::size_t start = p == std::string_view::npos ? 2 : p + 3;
  std::string_view t = name.substr(std::min(start, name.size()), 4);
  if (!t.empty()) t.remove_suffix(1);
  return ReadInteger(t, -1);
}

bool AcquireSetupLibrary() {
  if (++g_library.useCount > 1) return true;
  ISetupLibraryLoader& loader = SetupLibraryLoader();
  HMODULE module = loader.LoadLibraryA(kSetupLibraryName);
  if (!module) {
    --g_library.useCount;
    return false;
  }
  FARPROC procs[std::size(kSetupEntryNames)] = {};
  for (std::size_t k = 0; k < std::size(kSetupEntryNames); ++k) {
    procs[k] = loader.GetProcAddress(module, kSetupEntryNames[k]);
    if (!procs[k]) {
      loader.FreeLibrary(module);
      --g_library.useCount;
      return false;
    }
  }
  g_library.loader = &loader;
  g_library.module = module;
  g_library.entries = {ProcAs<PSetupDiGetClassDevsA>(procs[0]), ProcAs<PSetupDiEnumDeviceInterfaces>(procs[1]),
                       ProcAs<PSetupDiGetDeviceInterfaceDetailA>(procs[2]),
                       ProcAs<PSetupDiGetDeviceRegistryPropertyA>(procs[3]),
                       ProcAs<PSetupDiDestroyDeviceInfoList>(procs[4])};
  return true;
}

void ReleaseSetupLibrary() {
  // An unpaired release must not drive the count below zero, or the next
  // acquire would believe the library is already loaded.
  if (g_library.useCount <= 0) return;
  if (--g_library.useCount > 0) return;
  ISetupLibraryLoader* loader = g_library.loader;
  HMODULE module = g_library.module;
  g_library.loader = nullptr;
  g_library.module = nullptr;
  g_library.entries = {};
  loader->FreeLibrary(module);
}

int SetupLibraryUseCount() { return g_library.useCount; }

bool ReadDeviceProperty(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, DWORD Property, TDeviceName& Name) {
  Name[0] = '\0';
  if (!g_library.entries.GetDeviceRegistryPropertyA) return false;
  TDeviceName local{};
  DWORD dataType = 0;
  DWORD required = 0;
  BOOL ok =
      g_library.entries.GetDeviceRegistryPropertyA(DeviceInfoSet, DeviceInfoData, Property, &dataType,
                                                   reinterpret_cast<BYTE*>(local.data()), kDeviceNameSize, &required);
  // The library may fill all 257 bytes without a terminator.
  std::size_t length = strnlen(local.data(), kDeviceNameSize - 1);
  std::memcpy(Name.data(), local.data(), length);
  Name[length] = '\0';
  return ok != 0;
}

void GetDeviceName(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData, TDeviceName& Name) {
  for (DWORD property : kNameProperties) {
    if (ReadDeviceProperty(DeviceInfoSet, DeviceInfoData, property, Name)) return;
  }
  std::size_t length = std::strlen(kUnknownDeviceName);
  std::memcpy(Name.data(), kUnknownDeviceName, length + 1);
}

bool ComPortPresent(int PortNumber) {
  bool found = false;
  if (!AcquireSetupLibrary()) return false;
  const SetupApiEntries api = g_library.entries;
  ISetupLibraryLoader& loader = *g_library.loader;

  HDEVINFO set = api.GetClassDevsA(&GUID_DEVINTERFACE_COMPORT, nullptr, nullptr, kGetClassDevsFlags);
  if (set == INVALID_DEVINFO_HANDLE) {
    ReleaseSetupLibrary();
    return false;
  }
  for (DWORD index = 0;; ++index) {
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    if (!api.EnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_COMPORT, index, &interfaceData)) break;

    DWORD required = 0;
    SP_DEVINFO_DATA deviceData{};
    deviceData.cbSize = sizeof(deviceData);
    api.GetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, &required, &deviceData);
    DWORD error = loader.GetLastError();
    if (required == 0 || error != comm::ERROR_INSUFFICIENT_BUFFER) continue;

    // Never smaller than the record's head, whatever size the library asked
    // for: cbSize is written into it before the library sees the block.
    std::size_t blockSize = std::max<std::size_t>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A));
    std::unique_ptr<std::byte[]> block(new (std::nothrow) std::byte[blockSize]());
    if (!block) continue;
    auto* detail = new (block.get()) SP_DEVICE_INTERFACE_DETAIL_DATA_A{};
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (api.GetDeviceInterfaceDetailA(set, &interfaceData, detail, required, &required, &deviceData)) {
      TDeviceName name{};
      GetDeviceName(set, &deviceData, name);
      // Names without a number give -1 and are not a port anyone can ask for;
      // no COM port has a number below 1.
      int number = PortNumberOfName(name.data());
      if (number > 0 && number == PortNumber) found = true;
    }
  }
  api.DestroyDeviceInfoList(set);
  ReleaseSetupLibrary();
  return found;
}
