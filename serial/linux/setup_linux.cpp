// "SetupApi.dll" on Linux: the five Setup API calls of the presence test,
// answered from ports::DefaultNamespace(). Each present port of the namespace
// is one interface of the COM-port class, named as Windows names it, so the
// presence test runs here unchanged. The answers follow setupapi.dll's where
// the presence test relies on them: the size query of the detail call fails
// with ERROR_INSUFFICIENT_BUFFER, records with a wrong cbSize are refused,
// and a property that does not fit the caller's buffer is not read.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "serial/linux/port_namespace.h"
#include "serial/presence.h"
#include "serial/setup_api.h"

namespace setup {
namespace {

constexpr DWORD kErrorNotEnoughMemory = 8;
constexpr DWORD kErrorModNotFound = 126;
constexpr DWORD kErrorProcNotFound = 127;

thread_local DWORD t_lastError = comm::ERROR_SUCCESS;

BOOL Fail(DWORD error) {
  t_lastError = error;
  return 0;
}

constexpr std::uint32_t kSetMagic = 0x44534931u;

struct DeviceInfoSet {
  std::uint32_t magic = kSetMagic;
  std::vector<ports::PortInfo> ports;
};

DeviceInfoSet* SetOf(HDEVINFO handle) {
  if (!handle || handle == INVALID_DEVINFO_HANDLE) return nullptr;
  auto* set = static_cast<DeviceInfoSet*>(handle);
  return set->magic == kSetMagic ? set : nullptr;
}

// The member an interface or device record names: its index plus one, kept
// where Windows keeps its own reference.
const ports::PortInfo* MemberOf(const DeviceInfoSet& set, ULONG_PTR reserved) {
  if (reserved == 0 || reserved > set.ports.size()) return nullptr;
  return &set.ports[reserved - 1];
}

void FillDeviceData(SP_DEVINFO_DATA& data, ULONG_PTR member) {
  data.ClassGuid = GUID_DEVCLASS_PORTS;
  data.DevInst = static_cast<DWORD>(member);
  data.Reserved = member;
}

std::string GuidText(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

HDEVINFO DDSDIAL_SETUPAPI GetClassDevsA(const GUID* ClassGuid, const char* Enumerator, HWND, DWORD Flags) {
  // Enumerators are PnP bus names ("USB"); there are none to filter by here.
  if (!ClassGuid || Enumerator) {
    t_lastError = comm::ERROR_INVALID_PARAMETER;
    return INVALID_DEVINFO_HANDLE;
  }
  auto* set = new (std::nothrow) DeviceInfoSet;
  if (!set) {
    t_lastError = kErrorNotEnoughMemory;
    return INVALID_DEVINFO_HANDLE;
  }
  if ((Flags & DIGCF_DEVICEINTERFACE) && *ClassGuid == GUID_DEVINTERFACE_COMPORT) {
    try {
      for (auto& port : ports::DefaultNamespace().List()) {
        // A name that would not parse back to its number (a pinned COM1000)
        // would answer for another port; such a port cannot be listed.
        if (PortNumberOfName(port.displayName) == port.number) set->ports.push_back(std::move(port));
      }
    } catch (const std::bad_alloc&) {
      delete set;
      t_lastError = kErrorNotEnoughMemory;
      return INVALID_DEVINFO_HANDLE;
    }
  }
  t_lastError = comm::ERROR_SUCCESS;
  return set;
}

BOOL DDSDIAL_SETUPAPI EnumDeviceInterfaces(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                           const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                           SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData) {
  auto* set = SetOf(DeviceInfoSet);
  if (!set) return Fail(comm::ERROR_INVALID_HANDLE);
  if (DeviceInfoData || !InterfaceClassGuid) return Fail(comm::ERROR_INVALID_PARAMETER);
  if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return Fail(ERROR_INVALID_USER_BUFFER);
  }
  if (!(*InterfaceClassGuid == GUID_DEVINTERFACE_COMPORT) || MemberIndex >= set->ports.size()) {
    return Fail(comm::ERROR_NO_MORE_ITEMS);
  }
  DeviceInterfaceData->InterfaceClassGuid = GUID_DEVINTERFACE_COMPORT;
  DeviceInterfaceData->Flags = SPINT_ACTIVE;
  DeviceInterfaceData->Reserved = ULONG_PTR{MemberIndex} + 1;
  t_lastError = comm::ERROR_SUCCESS;
  return 1;
}

BOOL DDSDIAL_SETUPAPI GetDeviceInterfaceDetailA(HDEVINFO DeviceInfoSet, SP_DEVICE_INTERFACE_DATA* DeviceInterfaceData,
                                                SP_DEVICE_INTERFACE_DETAIL_DATA_A* Detail, DWORD DetailSize,
                                                DWORD* RequiredSize, SP_DEVINFO_DATA* DeviceInfoData) {
  auto* set = SetOf(DeviceInfoSet);
  if (!set) return Fail(comm::ERROR_INVALID_HANDLE);
  if (!DeviceInterfaceData || DeviceInterfaceData->cbSize != sizeof(SP_DEVICE_INTERFACE_DATA)) {
    return Fail(ERROR_INVALID_USER_BUFFER);
  }
  const ports::PortInfo* port = MemberOf(*set, DeviceInterfaceData->Reserved);
  if (!port) return Fail(comm::ERROR_INVALID_PARAMETER);
  if (DeviceInfoData && DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  if (!Detail && DetailSize != 0) return Fail(ERROR_INVALID_USER_BUFFER);
  if (Detail && Detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return Fail(ERROR_INVALID_USER_BUFFER);

  const std::size_t needed = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + port->devicePath.size() + 1;
  if (RequiredSize) *RequiredSize = static_cast<DWORD>(needed);
  if (DeviceInfoData) FillDeviceData(*DeviceInfoData, DeviceInterfaceData->Reserved);
  if (!Detail || DetailSize < needed) return Fail(comm::ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(Detail->DevicePath, port->devicePath.c_str(), port->devicePath.size() + 1);
  t_lastError = comm::ERROR_SUCCESS;
  return 1;
}

BOOL DDSDIAL_SETUPAPI GetDeviceRegistryPropertyA(HDEVINFO DeviceInfoSet, SP_DEVINFO_DATA* DeviceInfoData,
                                                 DWORD Property, DWORD* PropertyRegDataType, BYTE* PropertyBuffer,
                                                 DWORD PropertyBufferSize, DWORD* RequiredSize) {
  auto* set = SetOf(DeviceInfoSet);
  if (!set) return Fail(comm::ERROR_INVALID_HANDLE);
  if (!DeviceInfoData || DeviceInfoData->cbSize != sizeof(SP_DEVINFO_DATA)) return Fail(ERROR_INVALID_USER_BUFFER);
  const ports::PortInfo* port = MemberOf(*set, DeviceInfoData->Reserved);
  if (!port) return Fail(comm::ERROR_INVALID_PARAMETER);

  std::string guid;
  std::string_view text;
  switch (Property) {
    case SPDRP_FRIENDLYNAME:
      text = port->displayName;
      break;
    case SPDRP_DEVICEDESC:
      text = port->description;
      break;
    case SPDRP_CLASS:
      text = "Ports";
      break;
    case SPDRP_CLASSGUID:
      guid = GuidText(GUID_DEVCLASS_PORTS);
      text = guid;
      break;
    default:
      return Fail(ERROR_INVALID_DATA);
  }
  if (PropertyRegDataType) *PropertyRegDataType = REG_SZ;
  if (RequiredSize) *RequiredSize = static_cast<DWORD>(text.size() + 1);
  if (!PropertyBuffer || PropertyBufferSize < text.size() + 1) return Fail(comm::ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(PropertyBuffer, text.data(), text.size());
  PropertyBuffer[text.size()] = 0;
  t_lastError = comm::ERROR_SUCCESS;
  return 1;
}

BOOL DDSDIAL_SETUPAPI DestroyDeviceInfoList(HDEVINFO DeviceInfoSet) {
  auto* set = SetOf(DeviceInfoSet);
  if (!set) return Fail(comm::ERROR_INVALID_HANDLE);
  set->magic = 0;
  delete set;
  t_lastError = comm::ERROR_SUCCESS;
  return 1;
}

template <typename Proc>
FARPROC AsFarProc(Proc proc) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(proc));
}

struct Entry {
  const char* name;
  FARPROC proc;
};

const Entry kEntries[] = {
    {"SetupDiGetClassDevsA", AsFarProc(&GetClassDevsA)},
    {"SetupDiEnumDeviceInterfaces", AsFarProc(&EnumDeviceInterfaces)},
    {"SetupDiGetDeviceInterfaceDetailA", AsFarProc(&GetDeviceInterfaceDetailA)},
    {"SetupDiGetDeviceRegistryPropertyA", AsFarProc(&GetDeviceRegistryPropertyA)},
    {"SetupDiDestroyDeviceInfoList", AsFarProc(&DestroyDeviceInfoList)},
};

class LinuxSetupLibraryLoader final : public ISetupLibraryLoader {
 public:
  HMODULE LoadLibraryA(const char* fileName) override {
    // Module names are case-blind on Windows.
    if (fileName && ::strcasecmp(fileName, kSetupLibraryName) == 0) return &module_;
    t_lastError = kErrorModNotFound;
    return nullptr;
  }
  FARPROC GetProcAddress(HMODULE module, const char* procName) override {
    if (module != &module_ || !procName) {
      t_lastError = comm::ERROR_INVALID_HANDLE;
      return nullptr;
    }
    for (const Entry& e : kEntries) {
      if (std::strcmp(e.name, procName) == 0) return e.proc;
    }
    t_lastError = kErrorProcNotFound;
    return nullptr;
  }
  BOOL FreeLibrary(HMODULE module) override { return module == &module_ ? 1 : Fail(comm::ERROR_INVALID_HANDLE); }
  DWORD GetLastError() override { return t_lastError; }

 private:
  int module_ = 0;
};

}  // namespace

ISetupLibraryLoader& DefaultSetupLibraryLoader() {
  static LinuxSetupLibraryLoader loader;
  return loader;
}

}  // namespace setup
