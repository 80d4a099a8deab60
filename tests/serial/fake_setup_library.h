// The entry points of a fake setupapi.dll by the names Windows exports them
// under: what the fakes' GetProcAddress gives, in the presence test and in
// the port-names fuzzer.
#pragma once

#include <cstring>

#include "serial/setup_api.h"

namespace testing_support {

// An entry point as GetProcAddress gives it. The cast goes through
// void (*)(): a direct one between the two function types draws
// -Wcast-function-type.
template <typename Proc>
setup::FARPROC AsFarProc(Proc proc) {
  return reinterpret_cast<setup::FARPROC>(reinterpret_cast<void (*)()>(proc));
}

// The entry point of entries that procName names; null for any other name.
// The names are written out here, not taken from the presence test's own
// table, so that a misspelt name there is a name the fake does not know.
inline setup::FARPROC FakeSetupEntry(const setup::SetupApiEntries& entries, const char* procName) {
  struct Entry {
    const char* name;
    setup::FARPROC proc;
  };
  const Entry table[] = {
      {"SetupDiGetClassDevsA", AsFarProc(entries.GetClassDevsA)},
      {"SetupDiEnumDeviceInterfaces", AsFarProc(entries.EnumDeviceInterfaces)},
      {"SetupDiGetDeviceInterfaceDetailA", AsFarProc(entries.GetDeviceInterfaceDetailA)},
      {"SetupDiGetDeviceRegistryPropertyA", AsFarProc(entries.GetDeviceRegistryPropertyA)},
      {"SetupDiDestroyDeviceInfoList", AsFarProc(entries.DestroyDeviceInfoList)},
  };
  for (const Entry& e : table) {
    if (std::strcmp(e.name, procName) == 0) return e.proc;
  }
  return nullptr;
}

}  // namespace testing_support
