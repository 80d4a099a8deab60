// "SetupApi.dll" on Windows: the real library, loaded at run time through
// kernel32. Our Setup API records are the same bytes as the SDK's (checked
// below), so the entry points GetProcAddress finds take them unchanged.
#include "serial/setup_api.h"

#include <array>

// Expanded before <windows.h> into our values and after it into the SDK's
// (which are macros there).
#define DDSDIAL_SETUP_CONSTANTS(X) \
  X(DIGCF_PRESENT) X(DIGCF_DEVICEINTERFACE) X(SPDRP_DEVICEDESC) X(SPDRP_CLASS) X(SPDRP_CLASSGUID) X(SPDRP_FRIENDLYNAME)
namespace {
#define DDSDIAL_OURS(name) setup::name,
constexpr std::array kOurConstants{DDSDIAL_SETUP_CONSTANTS(DDSDIAL_OURS)};
#undef DDSDIAL_OURS
}  // namespace

#include <windows.h>
// Needs <windows.h> before it.
#include <setupapi.h>

#include <cstddef>

namespace setup {
namespace {

#define DDSDIAL_SDK(name) static_cast<setup::DWORD>(name),
constexpr std::array kSdkConstants{DDSDIAL_SETUP_CONSTANTS(DDSDIAL_SDK)};
#undef DDSDIAL_SDK
static_assert(kOurConstants == kSdkConstants, "a constant of serial/setup_api.h differs from the SDK's");

static_assert(sizeof(setup::GUID) == sizeof(::GUID));
static_assert(sizeof(setup::SP_DEVINFO_DATA) == sizeof(::SP_DEVINFO_DATA));
static_assert(offsetof(setup::SP_DEVINFO_DATA, ClassGuid) == offsetof(::SP_DEVINFO_DATA, ClassGuid));
static_assert(offsetof(setup::SP_DEVINFO_DATA, DevInst) == offsetof(::SP_DEVINFO_DATA, DevInst));
static_assert(offsetof(setup::SP_DEVINFO_DATA, Reserved) == offsetof(::SP_DEVINFO_DATA, Reserved));
static_assert(sizeof(setup::SP_DEVICE_INTERFACE_DATA) == sizeof(::SP_DEVICE_INTERFACE_DATA));
static_assert(offsetof(setup::SP_DEVICE_INTERFACE_DATA, InterfaceClassGuid) ==
              offsetof(::SP_DEVICE_INTERFACE_DATA, InterfaceClassGuid));
static_assert(offsetof(setup::SP_DEVICE_INTERFACE_DATA, Flags) == offsetof(::SP_DEVICE_INTERFACE_DATA, Flags));
static_assert(offsetof(setup::SP_DEVICE_INTERFACE_DATA, Reserved) == offsetof(::SP_DEVICE_INTERFACE_DATA, Reserved));
static_assert(sizeof(setup::SP_DEVICE_INTERFACE_DETAIL_DATA_A) == sizeof(::SP_DEVICE_INTERFACE_DETAIL_DATA_A));
static_assert(offsetof(setup::SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) ==
              offsetof(::SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath));

class Kernel32Loader final : public ISetupLibraryLoader {
 public:
  HMODULE LoadLibraryA(const char* fileName) override { return ::LoadLibraryA(fileName); }
  FARPROC GetProcAddress(HMODULE module, const char* procName) override {
    return reinterpret_cast<FARPROC>(::GetProcAddress(static_cast<::HMODULE>(module), procName));
  }
  BOOL FreeLibrary(HMODULE module) override { return ::FreeLibrary(static_cast<::HMODULE>(module)); }
  DWORD GetLastError() override { return ::GetLastError(); }
};

}  // namespace

ISetupLibraryLoader& DefaultSetupLibraryLoader() {
  static Kernel32Loader loader;
  return loader;
}

}  // namespace setup
