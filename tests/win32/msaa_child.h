// What the MSAA clients of the tests (accessible_win32_test.cpp in the
// process, msaa_client.cpp from another) both hand IAccessible: a child id.
#pragma once

#include <windows.h>
// After <windows.h>.
#include <oleauto.h>

namespace msaa_test {

// The VARIANT that names child id of an object (CHILDID_SELF: the object).
inline VARIANT Child(long id) {
  VARIANT v;
  ::VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}

}  // namespace msaa_test
