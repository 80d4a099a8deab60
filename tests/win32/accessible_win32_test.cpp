// The Win32 window as an MSAA client reads it, in the process: the objects
// the window and the field answer WM_GETOBJECT with, each control's role,
// name and value, the events a change raises (a WinEvent hook of the test's
// own), the close button's default action, the window's menu from the
// keyboard, and a client that outlives the window.
#include "serial/comm_api.h"
#include "tests/app/fake_view.h"
#include "tests/serial/fake_comm.h"

// After the serial headers: <windows.h> turns names they declare into macros.
#include "tests/win32/shown_window_win32.h"
#include "ui/win32/lcd_field_win32.h"
#include "ui/win32/main_window_win32.h"

#include <gtest/gtest.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "tests/win32/msaa_child.h"

namespace {

using win32ui_test::PumpQueued;
using win32ui_test::Shown;

using msaa_test::Child;

// The client's view of one object; released with it.
class Client {
 public:
  explicit Client(HWND wnd) {
    ::AccessibleObjectFromWindow(wnd, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                 reinterpret_cast<void**>(&a_));
  }
  ~Client() {
    if (a_) a_->Release();
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  IAccessible* operator->() const { return a_; }
  explicit operator bool() const { return a_ != nullptr; }

  // A text property; "-" for none.
  std::wstring Name(long id = CHILDID_SELF) const { return Text(&IAccessible::get_accName, id); }
  std::wstring Value(long id = CHILDID_SELF) const { return Text(&IAccessible::get_accValue, id); }
  std::wstring Description(long id = CHILDID_SELF) const { return Text(&IAccessible::get_accDescription, id); }
  long Role(long id = CHILDID_SELF) const { return Number(&IAccessible::get_accRole, id); }
  long State(long id = CHILDID_SELF) const { return Number(&IAccessible::get_accState, id); }

 private:
  std::wstring Text(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), long id) const {
    if (!a_) return L"(no object)";
    BSTR s = nullptr;
    const HRESULT hr = (a_->*get)(Child(id), &s);
    std::wstring out = hr == S_OK && s ? std::wstring(s) : L"-";
    ::SysFreeString(s);
    return out;
  }
  long Number(HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*), long id) const {
    if (!a_) return -1;
    VARIANT v;
    ::VariantInit(&v);
    return SUCCEEDED((a_->*get)(Child(id), &v)) && v.vt == VT_I4 ? v.lVal : -1;
  }

  IAccessible* a_ = nullptr;
};

// The events raised in this process, as a client's hook gets them.
struct TEvent {
  DWORD event;
  HWND wnd;
  LONG object, child;
};
std::vector<TEvent>* g_events = nullptr;
void CALLBACK OnEvent(HWINEVENTHOOK, DWORD event, HWND wnd, LONG object, LONG child, DWORD, DWORD) {
  if (g_events) g_events->push_back({event, wnd, object, child});
}
class Listening {
 public:
  Listening()
      : hook_(::SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, OnEvent, ::GetCurrentProcessId(), 0,
                                WINEVENT_OUTOFCONTEXT)) {
    g_events = &events_;
  }
  ~Listening() {
    g_events = nullptr;
    if (hook_) ::UnhookWinEvent(hook_);
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  bool Hooked() const { return hook_ != nullptr; }
  void Forget() {
    PumpQueued();
    events_.clear();
  }
  bool Told(DWORD event, HWND wnd, LONG object, LONG child) {
    PumpQueued();
    for (const TEvent& e : events_) {
      if (e.event == event && e.wnd == wnd && e.object == object && e.child == child) return true;
    }
    return false;
  }

 private:
  HWINEVENTHOOK hook_;
  std::vector<TEvent> events_;
};

// The window's parts by their place in the layout.
constexpr long kStatus = 1, kHz = 2, kClose = 3, kLink = 4, kSent = 5, kList = 8, kField = 9;

TEST(Win32Accessible, EachControlHasTheRoleNameAndValueAClientReads) {
  Shown s;
  Client window(s.wnd());
  ASSERT_TRUE(window);
  long count = 0;
  ASSERT_EQ(window->get_accChildCount(&count), S_OK);
  EXPECT_EQ(count, 9);
  EXPECT_EQ(window.Role(), ROLE_SYSTEM_CLIENT);
  EXPECT_EQ(window.Name(), L"ddsdial");
  struct Row {
    long part;
    long role;
    const wchar_t* name;
    const wchar_t* description;  // null: not checked
  };
  // Start-up connected to COM7 on the recording driver.
  const Row rows[] = {
      {kStatus, ROLE_SYSTEM_STATICTEXT, L"DDS connected in USB", nullptr},
      {kHz, ROLE_SYSTEM_STATICTEXT, L"Hz", nullptr},
      {kClose, ROLE_SYSTEM_PUSHBUTTON, L"Close", L"Closes ddsdial"},
      {kLink, ROLE_SYSTEM_GRAPHIC, L"Link: connected",
       L"Green while the generator's port is open, red once it is lost"},
      {kSent, ROLE_SYSTEM_GRAPHIC, L"Sent: nothing sent yet", nullptr},
      {6, ROLE_SYSTEM_STATICTEXT, L"------", nullptr},
      {7, ROLE_SYSTEM_STATICTEXT, L"ping", nullptr},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(window.Role(r.part), r.role) << r.part;
    EXPECT_EQ(window.Name(r.part), r.name) << r.part;
    if (r.description) {
      EXPECT_EQ(window.Description(r.part), r.description) << r.part;
    }
    // A painted part is no object of its own.
    IDispatch* d = nullptr;
    EXPECT_EQ(window->get_accChild(Child(r.part), &d), S_FALSE) << r.part;
    // It is where it is painted.
    long x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(window->accLocation(&x, &y, &w, &h, Child(r.part)), S_OK);
    RECT rc = s.window->ControlRect(static_cast<app::TControlId>(r.part));
    POINT tl{rc.left, rc.top};
    ::ClientToScreen(s.wnd(), &tl);
    EXPECT_EQ(x, tl.x) << r.part;
    EXPECT_EQ(y, tl.y) << r.part;
    // And a client finds it there.
    VARIANT at;
    ::VariantInit(&at);
    ASSERT_EQ(window->accHitTest(x + w / 2, y + h / 2, &at), S_OK);
    EXPECT_EQ(at.vt, VT_I4);
    EXPECT_EQ(at.lVal, r.part);
  }
  EXPECT_EQ(window.Value(kStatus), L"-");
  // The two with windows of their own are their windows' objects.
  for (long part : {kList, kField}) {
    IDispatch* d = nullptr;
    ASSERT_EQ(window->get_accChild(Child(part), &d), S_OK) << part;
    ASSERT_NE(d, nullptr);
    d->Release();
  }

  Client field(s.window->Ed());
  ASSERT_TRUE(field);
  EXPECT_EQ(field.Role(), ROLE_SYSTEM_TEXT);
  EXPECT_EQ(field.Name(), L"Frequency");
  EXPECT_EQ(field.Value(), L"03.000.000");
  EXPECT_EQ(field.Description(), L"3 000 000 Hz");
  EXPECT_EQ(field.State() & (STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED),
            STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_FOCUSED);
  VARIANT focus;
  ::VariantInit(&focus);
  ASSERT_EQ(field->get_accFocus(&focus), S_OK);
  EXPECT_EQ(focus.vt, VT_I4);
  // The caret's object: where the system caret stands, the model's index.
  IAccessible* caret = nullptr;
  ASSERT_EQ(::AccessibleObjectFromWindow(s.window->Ed(), static_cast<DWORD>(OBJID_CARET), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&caret)),
            S_OK);
  ASSERT_NE(caret, nullptr);
  long x = 0, y = 0, w = 0, h = 0;
  ASSERT_EQ(caret->accLocation(&x, &y, &w, &h, Child(CHILDID_SELF)), S_OK);
  POINT system{};
  ASSERT_TRUE(::GetCaretPos(&system));
  ::ClientToScreen(s.window->Ed(), &system);
  EXPECT_EQ(x, system.x);
  EXPECT_EQ(y, system.y);
  EXPECT_GT(h, 0);
  ::SendMessageW(s.window->Ed(), WM_KEYDOWN, VK_RIGHT, 0);
  ASSERT_EQ(caret->accLocation(&x, &y, &w, &h, Child(CHILDID_SELF)), S_OK);
  POINT moved{s.window->Field().CharLeft(s.form().ed.SelStart()), 0};
  ::ClientToScreen(s.window->Ed(), &moved);
  EXPECT_EQ(x, moved.x);
  caret->Release();
  // Its parent is the system's object of its window, as for any control.
  IDispatch* parent = nullptr;
  ASSERT_EQ(field->get_accParent(&parent), S_OK);
  ASSERT_NE(parent, nullptr);
  parent->Release();
}

// Whatever changes the field, its value is what it shows, and the change
// is raised; a moved caret is raised as the caret's.
TEST(Win32Accessible, TheFieldsValueIsWhatItShowsWithAnEventForEachChange) {
  Shown s;
  Listening hook;
  ASSERT_TRUE(hook.Hooked());
  Client field(s.window->Ed());
  ASSERT_TRUE(field);
  const HWND ed = s.window->Ed();
  struct Step {
    const char* what;
    std::function<void()> run;
    const char* shown;
  };
  const Step steps[] = {
      {"a wheel step", [&] { ::SendMessageW(s.wnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0); }, "13.000.000"},
      {"a typed digit", [&] { ::SendMessageW(ed, WM_CHAR, L'7', 0); }, "73.000.000"},
      // Back to the text of the last program set, the wheel's.
      {"Escape", [&] { ::SendMessageW(ed, WM_KEYDOWN, VK_ESCAPE, 0); }, "13.000.000"},
      {"a set from a script", [&] { s.form().SetFrequency(7050000); }, "07.050.000"},
  };
  for (const Step& st : steps) {
    hook.Forget();
    st.run();
    EXPECT_EQ(s.form().ed.ShownText(), st.shown) << st.what;
    EXPECT_EQ(field.Value(), std::wstring(st.shown, st.shown + 10)) << st.what;
    EXPECT_TRUE(hook.Told(EVENT_OBJECT_VALUECHANGE, ed, OBJID_CLIENT, CHILDID_SELF)) << st.what;
  }
  EXPECT_EQ(field.Description(), L"7 050 000 Hz");
  hook.Forget();
  ::SendMessageW(ed, WM_KEYDOWN, VK_RIGHT, 0);
  EXPECT_TRUE(hook.Told(EVENT_OBJECT_LOCATIONCHANGE, ed, OBJID_CARET, CHILDID_SELF));
  EXPECT_FALSE(hook.Told(EVENT_OBJECT_VALUECHANGE, ed, OBJID_CLIENT, CHILDID_SELF));
  // A client sets the value as a script does; one out of range is refused.
  BSTR v = ::SysAllocString(L"3050000");
  EXPECT_EQ(field->put_accValue(Child(CHILDID_SELF), v), S_OK);
  ::SysFreeString(v);
  EXPECT_EQ(s.form().Frequency(), 3050000u);
  v = ::SysAllocString(L"100000000");
  EXPECT_NE(field->put_accValue(Child(CHILDID_SELF), v), S_OK);
  ::SysFreeString(v);
  EXPECT_EQ(s.form().Frequency(), 3050000u);
}

TEST(Win32Accessible, TheLampsAndTheStatusTellTheirChanges) {
  Shown s;
  Listening hook;
  Client window(s.wnd());
  ASSERT_TRUE(window);
  bool present = true;
  s.form().PresenceTest = [&](int) { return present; };
  s.form().Clock = testing_support::OnePeriodPerTick();
  struct Step {
    const char* what;
    bool present;
    long part;
    const wchar_t* name;
  };
  for (const Step& st :
       {Step{"a message sent", true, kSent, L"Sent: green"}, Step{"the next", true, kSent, L"Sent: amber"},
        Step{"the port lost", false, kLink, L"Link: not connected"}}) {
    present = st.present;
    hook.Forget();
    s.form().Dispatch([&] { s.form().Timer1Timer(); });
    EXPECT_EQ(window.Name(st.part), st.name) << st.what;
    EXPECT_TRUE(hook.Told(EVENT_OBJECT_NAMECHANGE, s.wnd(), OBJID_CLIENT, st.part)) << st.what;
  }
  EXPECT_EQ(window.Name(kStatus), L"DDS not connect in USB");
  EXPECT_TRUE(hook.Told(EVENT_OBJECT_NAMECHANGE, s.wnd(), OBJID_CLIENT, kStatus));
  // A lamp whose picture stays raises nothing again.
  hook.Forget();
  s.form().Dispatch([&] { s.form().Timer1Timer(); });
  EXPECT_FALSE(hook.Told(EVENT_OBJECT_NAMECHANGE, s.wnd(), OBJID_CLIENT, kLink));
}

TEST(Win32Accessible, TheCloseButtonsDefaultActionClosesTheWindow) {
  Shown s;
  Client window(s.wnd());
  ASSERT_TRUE(window);
  BSTR action = nullptr;
  ASSERT_EQ(window->get_accDefaultAction(Child(kClose), &action), S_OK);
  EXPECT_STREQ(action, L"Press");
  ::SysFreeString(action);
  EXPECT_NE(window->accDoDefaultAction(Child(kLink)), S_OK);
  EXPECT_FALSE(s.window->Closed());
  EXPECT_EQ(window->accDoDefaultAction(Child(kClose)), S_OK);
  EXPECT_TRUE(s.window->Closed());
}

// A client may keep the object after the window has gone: every call then
// says it is no longer connected, and nothing of the window is touched.
TEST(Win32Accessible, AClientThatOutlivesTheWindowIsToldItHasGone) {
  auto s = std::make_unique<Shown>();
  auto window = std::make_unique<Client>(s->wnd());
  auto field = std::make_unique<Client>(s->window->Ed());
  ASSERT_TRUE(*window);
  ASSERT_TRUE(*field);
  s.reset();
  BSTR name = nullptr;
  EXPECT_EQ((*window)->get_accName(Child(kStatus), &name), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ((*field)->get_accValue(Child(CHILDID_SELF), &name), CO_E_OBJNOTCONNECTED);
  EXPECT_EQ(name, nullptr);
}

// The window's menu from the keyboard: which menu comes up, and whose, is
// seen as the menu loop hands the owner WM_INITMENUPOPUP; a loop that
// stays (a screen to show it on) is ended from a timer.
struct TMenuSeen {
  HWND owner = nullptr;
  HMENU menu = nullptr;
};
TMenuSeen* g_seen = nullptr;
LRESULT CALLBACK SeeMenus(int code, WPARAM wParam, LPARAM lParam) {
  const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && g_seen && m->message == WM_INITMENUPOPUP && !g_seen->menu) {
    g_seen->owner = m->hwnd;
    g_seen->menu = reinterpret_cast<HMENU>(m->wParam);
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
void CALLBACK EndTheMenu(HWND, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(nullptr, id);
  ::EndMenu();
}
TMenuSeen MenuAfter(const std::function<void()>& keys) {
  TMenuSeen seen;
  g_seen = &seen;
  HHOOK hook = ::SetWindowsHookExW(WH_CALLWNDPROC, SeeMenus, nullptr, ::GetCurrentThreadId());
  const UINT_PTR timer = ::SetTimer(nullptr, 0, 100, EndTheMenu);
  keys();
  ::KillTimer(nullptr, timer);
  ::UnhookWindowsHookEx(hook);
  PumpQueued();
  g_seen = nullptr;
  return seen;
}

TEST(Win32Accessible, TheWindowsMenuOpensFromTheKeyboard) {
  Shown s;
  // Alt+Space, as the focused control's DefWindowProc hands it up.
  TMenuSeen seen = MenuAfter([&] { ::SendMessageW(s.wnd(), WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE); });
  EXPECT_EQ(seen.owner, s.wnd());
  EXPECT_EQ(seen.menu, s.window->PopupMenu1());
  // The Menu key or Shift+F10 in the port list's edit.
  const HWND edit = s.window->LcomEdit();
  seen = MenuAfter([&] { ::SendMessageW(edit, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(edit), -1); });
  EXPECT_EQ(seen.owner, s.wnd());
  EXPECT_EQ(seen.menu, s.window->PopupMenu1());
  // In the field they stay its own edit menu's (which tells no owner of
  // its loop): the window's does not come up.
  const HWND ed = s.window->Ed();
  seen = MenuAfter([&] { ::SendMessageW(ed, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(ed), -1); });
  EXPECT_NE(seen.owner, s.wnd());
  EXPECT_NE(seen.menu, s.window->PopupMenu1());
  EXPECT_FALSE(s.window->Closed());
  // Alt+F4 in the field: DefWindowProc's close reaches the window's Close.
  ::SendMessageW(s.window->Ed(), WM_SYSKEYDOWN, VK_F4, 1 << 29);
  PumpQueued();
  EXPECT_TRUE(s.window->Closed());
}

}  // namespace
