// The device setup layer the presence test is written against.
//
// These are our own definitions of the few Setup API types, constants and
// entry points the presence test uses, laid out as Windows lays them out on
// the target, so the Windows layer can hand them to setupapi.dll unchanged and
// the Linux layer and the test fakes see exactly what setupapi.dll would see.
// The library is reached only through ISetupLibraryLoader, in the shape of
// LoadLibraryA/GetProcAddress/FreeLibrary, because setupapi.dll is loaded at
// run time and a missing library or entry point is an answer, not a crash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "serial/comm_types.h"

#if defined(_WIN32) && !defined(_WIN64)
#define DDSDIAL_SETUPAPI __stdcall
#else
#define DDSDIAL_SETUPAPI
#endif

namespace setup {

using win::BOOL;
using win::BYTE;
using win::DWORD;
using win::HANDLE;
using win::HWND;
using win::ULONG_PTR;
using win::WORD;

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

// {86E0D1E0-8089-11D0-9CE4-08003E301F73}: the COM-port device interface class.
inline constexpr GUID GUID_DEVINTERFACE_COMPORT{
    0x86E0D1E0u, 0x8089, 0x11D0, {0x9C, 0xE4, 0x08, 0x00, 0x3E, 0x30, 0x1F, 0x73}};
// {4D36E978-E325-11CE-BFC1-08002BE10318}: the "Ports" setup class such devices belong to.
inline constexpr GUID GUID_DEVCLASS_PORTS{
    0x4D36E978u, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

using HDEVINFO = void*;
using HMODULE = void*;
using FARPROC = std::intptr_t(DDSDIAL_SETUPAPI*)();

inline HDEVINFO const INVALID_DEVINFO_HANDLE = win::INVALID_HANDLE_VALUE;

inline constexpr DWORD DIGCF_PRESENT = 0x02;
inline constexpr DWORD DIGCF_DEVICEINTERFACE = 0x10;

inline constexpr DWORD SPINT_ACTIVE = 0x01;

inline constexpr DWORD SPDRP_DEVICEDESC = 0;
inline constexpr DWORD SPDRP_CLASS = 7;
inline constexpr DWORD SPDRP_CLASSGUID = 8;
inline constexpr DWORD SPDRP_FRIENDLYNAME = 12;

inline constexpr DWORD REG_SZ = 1;

inline constexpr DWORD ERROR_INVALID_DATA = 13;
inline constexpr DWORD ERROR_INVALID_USER_BUFFER = 1784;

// setupapi.h packs its records to 1 byte on 32-bit Windows and to 8 on
// 64-bit; the cbSize values Windows checks follow from that.
#if UINTPTR_MAX == 0xFFFFFFFFu
#pragma pack(push, 1)
#else
#pragma pack(push, 8)
#endif

struct SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
};

struct SP_DEVICE_INTERFACE_DATA {
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
};

// Only the fixed head: the device path runs on past the end of the record
// into the block the caller allocated.
struct SP_DEVICE_INTERFACE_DETAIL_DATA_A {
  DWORD cbSize;
  char DevicePath[1];
};

#pragma pack(pop)

static_assert(sizeof(void*) == 8 || sizeof(SP_DEVINFO_DATA) == 28);
static_assert(sizeof(void*) == 8 || sizeof(SP_DEVICE_INTERFACE_DATA) == 28);
static_assert(sizeof(void*) == 8 || sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 5);
static_assert(sizeof(void*) == 4 || sizeof(SP_DEVINFO_DATA) == 32);
static_assert(sizeof(void*) == 4 || sizeof(SP_DEVICE_INTERFACE_DATA) == 32);
static_assert(sizeof(void*) == 4 || sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A) == 8);
static_assert(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) == 4);

using PSetupDiGetClassDevsA = HDEVINFO(DDSDIAL_SETUPAPI*)(const GUID* ClassGuid, const char* Enumerator,
                                                          HWND hwndParent, DWORD Flags);
using PSetupDiEnumDeviceInterfaces = BOOL(DDSDIAL_SETUPAPI*)(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                                             const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                                             SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData);
using PSetupDiGetDeviceInterfaceDetailA =
    BOOL(DDSDIAL_SETUPAPI*)(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                            SP_DEVICE_INTERFACE_DETAIL_DATA_A* DeviceInterfaceDetailData,
                            DWORD DeviceInterfaceDetailDataSize, DWORD* RequiredSize, SP_DEVINFO_DATA* DeviceInfoData);
using PSetupDiGetDeviceRegistryPropertyA = BOOL(DDSDIAL_SETUPAPI*)(HDEVINFO DeviceInfoSet,
                                                                   SP_DEVINFO_DATA* DeviceInfoData, DWORD Property,
                                                                   DWORD* PropertyRegDataType, BYTE* PropertyBuffer,
                                                                   DWORD PropertyBufferSize, DWORD* RequiredSize);
using PSetupDiDestroyDeviceInfoList = BOOL(DDSDIAL_SETUPAPI*)(HDEVINFO DeviceInfoSet);

// The module name and the entry points, in the order SetupApiEntries holds them.
inline constexpr const char* kSetupLibraryName = "SetupApi.dll";
inline constexpr const char* kSetupEntryNames[5] = {
    "SetupDiGetClassDevsA",
    "SetupDiEnumDeviceInterfaces",
    "SetupDiGetDeviceInterfaceDetailA",
    "SetupDiGetDeviceRegistryPropertyA",
    "SetupDiDestroyDeviceInfoList",
};

struct SetupApiEntries {
  PSetupDiGetClassDevsA GetClassDevsA = nullptr;
  PSetupDiEnumDeviceInterfaces EnumDeviceInterfaces = nullptr;
  PSetupDiGetDeviceInterfaceDetailA GetDeviceInterfaceDetailA = nullptr;
  PSetupDiGetDeviceRegistryPropertyA GetDeviceRegistryPropertyA = nullptr;
  PSetupDiDestroyDeviceInfoList DestroyDeviceInfoList = nullptr;
};

// Run-time loading of the setup library. On Windows these are kernel32's
// calls; on Linux "SetupApi.dll" is our own layer over ports::PortNamespace.
// GetLastError belongs here too: it is the thread's last error as the setup
// library left it, which the presence test reads after the first detail call.
class ISetupLibraryLoader {
 public:
  virtual ~ISetupLibraryLoader() = default;
  virtual HMODULE LoadLibraryA(const char* fileName) = 0;
  virtual FARPROC GetProcAddress(HMODULE module, const char* procName) = 0;
  virtual BOOL FreeLibrary(HMODULE module) = 0;
  virtual DWORD GetLastError() = 0;
};

// The loader of this platform (the real one on Windows, our layer on Linux).
ISetupLibraryLoader& DefaultSetupLibraryLoader();

// The loader the presence test uses from now on; null restores the default.
// Swap it only while no test is running (the use count is 0).
void SetSetupLibraryLoader(ISetupLibraryLoader* loader);
ISetupLibraryLoader& SetupLibraryLoader();

}  // namespace setup
