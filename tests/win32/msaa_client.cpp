// A screen reader's first look at the running ddsdial.exe, from a process of
// its own: the window found by its class, then each control's role, name,
// value and description through AccessibleObjectFromWindow, as an MSAA (or
// UI Automation) client reads them. For tests/win32/msaa_test.sh.
//   msaa_client dump                a line per control: role|name|value|description
//   msaa_client await WHAT TEXT S   listens for the event of WHAT's change, prints
//                                   "listening", and waits up to S seconds for WHAT
//                                   to read TEXT: "field", the field's value (its
//                                   value-change event), or a part's number, that
//                                   part's name (its name-change event); exit 0 with
//                                   the event seen, 3 when the text came without
//                                   its event, 1 when it never came
#include <windows.h>
// After <windows.h>.
#include <oleacc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/win32/msaa_child.h"

namespace {

std::string Utf8(const wchar_t* text) {
  if (!text) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
  if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  return out;
}

using msaa_test::Child;

// One string property; "-" when the object has none, "!" and the error when
// the call fails.
template <class Get>
std::string Text(Get get) {
  BSTR s = nullptr;
  const HRESULT hr = get(&s);
  if (FAILED(hr)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "!%08lx", static_cast<unsigned long>(hr));
    return buf;
  }
  std::string out = hr == S_OK && s ? Utf8(s) : "-";
  ::SysFreeString(s);
  return out;
}

std::string Role(IAccessible* a, long id) {
  VARIANT role;
  ::VariantInit(&role);
  if (FAILED(a->get_accRole(Child(id), &role)) || role.vt != VT_I4) return "?";
  wchar_t name[64] = {};
  ::GetRoleTextW(static_cast<DWORD>(role.lVal), name, 64);
  return Utf8(name);
}

std::string Line(IAccessible* a, long id) {
  return Role(a, id) + "|" + Text([&](BSTR* s) { return a->get_accName(Child(id), s); }) + "|" +
         Text([&](BSTR* s) { return a->get_accValue(Child(id), s); }) + "|" +
         Text([&](BSTR* s) { return a->get_accDescription(Child(id), s); });
}

IAccessible* ObjectOf(HWND wnd) {
  IAccessible* a = nullptr;
  const HRESULT hr = ::AccessibleObjectFromWindow(wnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                                  reinterpret_cast<void**>(&a));
  if (FAILED(hr)) {
    std::fprintf(stderr, "msaa_client: AccessibleObjectFromWindow: %08lx\n", static_cast<unsigned long>(hr));
    return nullptr;
  }
  return a;
}

// The event awaited: of this window's client, this child.
DWORD g_event = 0;
HWND g_wnd = nullptr;
LONG g_child = CHILDID_SELF;
bool g_seen = false;

void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND wnd, LONG object, LONG child, DWORD, DWORD) {
  if (event == g_event && wnd == g_wnd && object == OBJID_CLIENT && child == g_child) g_seen = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: msaa_client dump | await field|PART TEXT SECONDS\n");
    return 2;
  }
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const HWND window = ::FindWindowW(L"TForm1", nullptr);
  if (!window) {
    std::fprintf(stderr, "msaa_client: no ddsdial window\n");
    return 1;
  }
  const HWND fieldWnd = ::FindWindowExW(window, nullptr, L"DDSDialField", nullptr);
  IAccessible* client = ObjectOf(window);
  IAccessible* field = fieldWnd ? ObjectOf(fieldWnd) : nullptr;
  if (!client || !field) {
    std::fprintf(stderr, "msaa_client: no accessible object for the %s\n", client ? "field" : "window");
    return 1;
  }
  const std::string command = argv[1];
  if (command == "dump") {
    long count = 0;
    client->get_accChildCount(&count);
    std::printf("window:%s|children %ld\n", Line(client, CHILDID_SELF).c_str(), count);
    for (long id = 1; id <= count; ++id) {
      IDispatch* d = nullptr;
      const HRESULT hr = client->get_accChild(Child(id), &d);
      if (hr == S_OK && d) {
        // A control with a window of its own speaks for itself: its window
        // object's client, as a screen reader goes down to it.
        IAccessible* own = nullptr;
        d->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&own));
        d->Release();
        HWND wnd = nullptr;
        IAccessible* inside =
            own && SUCCEEDED(::WindowFromAccessibleObject(own, &wnd)) && wnd ? ObjectOf(wnd) : nullptr;
        std::printf("part %ld:window %s\n", id, inside ? Line(inside, CHILDID_SELF).c_str() : "?");
        if (inside) inside->Release();
        if (own) own->Release();
      } else {
        std::printf("part %ld:%s\n", id, Line(client, id).c_str());
      }
    }
    VARIANT state;
    ::VariantInit(&state);
    field->get_accState(Child(CHILDID_SELF), &state);
    std::printf("field:%s|state %lx\n", Line(field, CHILDID_SELF).c_str(),
                static_cast<unsigned long>(state.vt == VT_I4 ? state.lVal : -1));
    return 0;
  }
  if (command == "await" && argc == 5) {
    const std::string what = argv[2];
    const bool ofField = what == "field";
    g_event = ofField ? EVENT_OBJECT_VALUECHANGE : EVENT_OBJECT_NAMECHANGE;
    g_wnd = ofField ? fieldWnd : window;
    g_child = ofField ? CHILDID_SELF : std::atol(what.c_str());
    IAccessible* object = ofField ? field : client;
    auto read = [&] {
      return Text([&](BSTR* s) {
        return ofField ? object->get_accValue(Child(g_child), s) : object->get_accName(Child(g_child), s);
      });
    };
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    HWINEVENTHOOK hook = ::SetWinEventHook(g_event, g_event, nullptr, OnEvent, pid, 0, WINEVENT_OUTOFCONTEXT);
    std::printf("listening%s\n", hook ? "" : " (no hook)");
    std::fflush(stdout);
    const std::string wanted = argv[3];
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[4]));
    bool matched = false;
    while (std::chrono::steady_clock::now() < end) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
      matched = read() == wanted;
      if (matched && g_seen) break;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    std::printf("%s %s, %s\n", what.c_str(), matched ? ("reads " + wanted).c_str() : ("still reads " + read()).c_str(),
                g_seen ? "its event seen" : "no event seen");
    if (hook) ::UnhookWinEvent(hook);
    return matched ? (g_seen ? 0 : 3) : 1;
  }
  std::fprintf(stderr, "msaa_client: unknown command %s\n", command.c_str());
  return 2;
}
