// Test scaffolding, never shipped: a SetupApi.dll of our own for Wine, whose
// setupapi lists no COM ports at all, so that the program's presence test
// sees the ports a test plugs in.
//
// Only the five entry points the presence test looks up are here, with the
// SDK's signatures (checked against <setupapi.h>) and records. A set of the
// COM-port interface class lists COMn as present while the prefix's
// dosdevices\comn leads to something that exists: a test plugs a port in by
// linking it to a pseudo-terminal and pulls it out by removing the link, and
// Wine lists a link in a folder only while its target is there. Nothing here
// opens a port: that would raise DTR on the far end, and Wine has no
// exclusive open to keep the program under test from sharing it.
//
// The prefix is the one WINEPREFIX names (Wine passes the variable on to the
// program). Each port is one device with one interface, named "USB Serial
// Device (COMn)" as Windows' own driver for such adapters names them.
//
// It is loaded only where a test asks for it: placed beside the program, with
// WINEDLLOVERRIDES="setupapi=n,b" for that program's process.
#include <windows.h>

// Our definitions below are the exports, not imports of the real library.
#define _SETUPAPI_
#include <setupapi.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxPorts = 256;
// Tells our sets from any other handle a caller might pass.
constexpr DWORD kSetMagic = 0x53545344;
const char kDescription[] = "USB Serial Device";
const char kClassName[] = "Ports";
const char kClassGuidText[] = "{4D36E978-E325-11CE-BFC1-08002BE10318}";

// {86E0D1E0-8089-11D0-9CE4-08003E301F73} and {4D36E978-E325-11CE-BFC1-08002BE10318}:
// the COM-port interface class and the "Ports" setup class.
constexpr GUID kComPortInterface{0x86E0D1E0, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
constexpr GUID kPortsClass{0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// A snapshot of the present ports, taken when the set is made, as Windows'
// sets are: a port that goes later stays listed until the set is destroyed.
struct DeviceSet {
  DWORD magic;
  int count;
  int ports[kMaxPorts];
};

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

BOOL Fail(DWORD error) {
  ::SetLastError(error);
  return FALSE;
}

DeviceSet* SetOf(HDEVINFO handle) {
  auto* set = static_cast<DeviceSet*>(handle);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || set->magic != kSetMagic) return nullptr;
  return set;
}

// The Windows form of the folder the comn entries live in, "\\?\Z:\...":
// Wine's Z: is the Unix root, and the long form keeps "com7" a file name
// instead of the device COM7.
bool PortsFolder(char* out, std::size_t size) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (!prefix || prefix[0] != '/') return false;
  int n = std::snprintf(out, size, "\\\\?\\Z:%s/dosdevices", prefix);
  if (n < 0 || static_cast<std::size_t>(n) >= size) return false;
  for (char* c = out; *c; ++c) {
    if (*c == '/') *c = '\\';
  }
  return true;
}

// n for "comn" (any case, 1 to 256, no leading zero); 0 for any other name.
int PortOfEntry(const char* name) {
  if (_strnicmp(name, "com", 3) != 0 || name[3] < '1' || name[3] > '9') return 0;
  int n = 0;
  for (const char* c = name + 3; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    n = n * 10 + (*c - '0');
    if (n > kMaxPorts) return 0;
  }
  return n;
}

void ListPresentPorts(DeviceSet& set) {
  char folder[MAX_PATH];
  if (!PortsFolder(folder, sizeof folder)) return;
  char pattern[MAX_PATH + 8];
  std::snprintf(pattern, sizeof pattern, "%s\\com*", folder);
  WIN32_FIND_DATAA found;
  HANDLE find = ::FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return;
  bool seen[kMaxPorts + 1] = {};
  do {
    int n = PortOfEntry(found.cFileName);
    if (n == 0 || seen[n] || set.count == kMaxPorts) continue;
    seen[n] = true;
    set.ports[set.count++] = n;
  } while (::FindNextFileA(find, &found));
  ::FindClose(find);
  // In the order Windows would most likely give them: by port number.
  for (int i = 1; i < set.count; ++i) {
    for (int j = i; j > 0 && set.ports[j - 1] > set.ports[j]; --j) {
      int t = set.ports[j];
      set.ports[j] = set.ports[j - 1];
      set.ports[j - 1] = t;
    }
  }
}

// The device a record names: its index in the set, kept in Reserved.
int DeviceOf(const DeviceSet& set, ULONG_PTR reserved) {
  if (reserved == 0 || reserved > static_cast<ULONG_PTR>(set.count)) return -1;
  return static_cast<int>(reserved - 1);
}

void FillDeviceData(const DeviceSet& set, int device, SP_DEVINFO_DATA& data) {
  data.ClassGuid = kPortsClass;
  data.DevInst = static_cast<DWORD>(set.ports[device]);
  data.Reserved = static_cast<ULONG_PTR>(device + 1);
}

}  // namespace

extern "C" {

// The presence test loads and frees its setup library at every tick. Loaded
// and freed like that while the port's event thread and Wine's serial wait
// threads come and go, a MinGW-built DLL hung in its third load (in ntdll,
// the program's GUI thread stuck for good). So the stand-in pins itself at
// its first load, which makes every later FreeLibrary a count only, and takes
// no notifications of threads starting and ending.
BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HMODULE pinned = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<LPCWSTR>(&DllMain), &pinned);
    ::DisableThreadLibraryCalls(self);
  }
  return TRUE;
}

HDEVINFO WINAPI SetupDiGetClassDevsA(const GUID* ClassGuid, PCSTR Enumerator, HWND hwndParent, DWORD Flags) {
  (void)Enumerator;
  (void)hwndParent;
  auto* set = static_cast<DeviceSet*>(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(DeviceSet)));
  if (!set) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return INVALID_HANDLE_VALUE;
  }
  set->magic = kSetMagic;
  // Any other class, or classes rather than interfaces, is a set with
  // nothing in it: this system has no other devices.
  if ((Flags & DIGCF_DEVICEINTERFACE) && ClassGuid && SameGuid(*ClassGuid, kComPortInterface)) ListPresentPorts(*set);
  ::SetLastError(ERROR_SUCCESS);
  return set;
}

BOOL WINAPI SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                        const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                        PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData) {
  DeviceSet* set = SetOf(DeviceInfoSet);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  if (!InterfaceClassGuid || !DeviceInterfaceData) return Fail(ERROR_INVALID_PARAMETER);
  if (DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  int device = static_cast<int>(MemberIndex);
  if (DeviceInfoData) {
    // One device's interfaces only: each of ours has exactly one.
    if (DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
    int only = DeviceOf(*set, DeviceInfoData->Reserved);
    if (only < 0) return Fail(ERROR_INVALID_PARAMETER);
    device = MemberIndex == 0 ? only : -1;
  }
  if (!SameGuid(*InterfaceClassGuid, kComPortInterface) || device < 0 || device >= set->count)
    return Fail(ERROR_NO_MORE_ITEMS);
  DeviceInterfaceData->InterfaceClassGuid = kComPortInterface;
  DeviceInterfaceData->Flags = SPINT_ACTIVE;
  DeviceInterfaceData->Reserved = static_cast<ULONG_PTR>(device + 1);
  ::SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                             PSP_DEVICE_INTERFACE_DETAIL_DATA_A DeviceInterfaceDetailData,
                                             DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                             PSP_DEVINFO_DATA DeviceInfoData) {
  DeviceSet* set = SetOf(DeviceInfoSet);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA))
    return Fail(ERROR_INVALID_USER_BUFFER);
  int device = DeviceOf(*set, DeviceInterfaceData->Reserved);
  if (device < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (DeviceInfoData && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  if (DeviceInterfaceDetailData ? DeviceInterfaceDetailData->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)
                                : DeviceInterfaceDetailDataSize != 0)
    return Fail(ERROR_INVALID_USER_BUFFER);

  char path[96];
  std::snprintf(path, sizeof path, "\\\\?\\ddsdial-standin#com%d#1#{86e0d1e0-8089-11d0-9ce4-08003e301f73}",
                set->ports[device]);
  const DWORD required =
      static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + std::strlen(path) + 1);
  if (RequiredSize) *RequiredSize = required;
  if (DeviceInfoData) FillDeviceData(*set, device, *DeviceInfoData);
  if (!DeviceInterfaceDetailData || DeviceInterfaceDetailDataSize < required) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(DeviceInterfaceDetailData->DevicePath, path, std::strlen(path) + 1);
  ::SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetupDiGetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData, DWORD Property,
                                              PDWORD PropertyRegDataType, PBYTE PropertyBuffer,
                                              DWORD PropertyBufferSize, PDWORD RequiredSize) {
  DeviceSet* set = SetOf(DeviceInfoSet);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  int device = DeviceOf(*set, DeviceInfoData->Reserved);
  if (device < 0) return Fail(ERROR_INVALID_PARAMETER);
  if (!PropertyBuffer && PropertyBufferSize != 0) return Fail(ERROR_INVALID_PARAMETER);

  char text[64];
  switch (Property) {
    case SPDRP_FRIENDLYNAME:
      std::snprintf(text, sizeof text, "%s (COM%d)", kDescription, set->ports[device]);
      break;
    case SPDRP_DEVICEDESC:
      std::snprintf(text, sizeof text, "%s", kDescription);
      break;
    case SPDRP_CLASS:
      std::snprintf(text, sizeof text, "%s", kClassName);
      break;
    case SPDRP_CLASSGUID:
      std::snprintf(text, sizeof text, "%s", kClassGuidText);
      break;
    default:
      // What Windows answers for a property the device does not have.
      return Fail(ERROR_INVALID_DATA);
  }
  const DWORD required = static_cast<DWORD>(std::strlen(text) + 1);
  if (PropertyRegDataType) *PropertyRegDataType = REG_SZ;
  if (RequiredSize) *RequiredSize = required;
  if (PropertyBufferSize < required) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(PropertyBuffer, text, required);
  ::SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  DeviceSet* set = SetOf(DeviceInfoSet);
  if (!set) return Fail(ERROR_INVALID_HANDLE);
  set->magic = 0;
  ::HeapFree(::GetProcessHeap(), 0, set);
  ::SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // extern "C"
