#include "ui/win32/accessible_win32.h"

// After our headers: <windows.h> has already come with them.
#include <commctrl.h>
#include <objbase.h>
#include <oleacc.h>

#include <atomic>

#include "app/accessible_texts.h"
#include "app/layout.h"
#include "ui/win32/lcd_field_win32.h"
#include "ui/win32/main_window_win32.h"
#include "ui/win32/text_win32.h"

namespace win32ui {
namespace {

using app::TControlId;

template <class Fn>
Fn Entry(HMODULE module, const char* name) {
  return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name))) : nullptr;
}

// The system DLLs an accessible object needs, loaded once, at the first
// client's request.
struct TOleacc {
  LPFNLRESULTFROMOBJECT lresultFromObject = nullptr;
  LPFNCREATESTDACCESSIBLEOBJECT createStdAccessibleObject = nullptr;
  LPFNACCESSIBLEOBJECTFROMWINDOW accessibleObjectFromWindow = nullptr;
  BSTR(WINAPI* sysAllocStringLen)(const OLECHAR*, UINT) = nullptr;

  bool Ready() const { return lresultFromObject && sysAllocStringLen; }
};

const TOleacc& Oleacc() {
  static const TOleacc loaded = [] {
    TOleacc o;
    // A client in another process gets our object through COM's marshalling,
    // which wants COM on this thread: a single-threaded apartment, as a GUI
    // thread's should be, kept for the process's life. Started in another
    // mode already, COM serves us all the same.
    if (HMODULE ole32 = ::LoadLibraryW(L"ole32.dll")) {
      using CoInitializeExFn = HRESULT(WINAPI*)(void*, DWORD);
      if (auto init = Entry<CoInitializeExFn>(ole32, "CoInitializeEx")) {
        (void)init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      }
    }
    HMODULE oleacc = ::LoadLibraryW(L"oleacc.dll");
    o.lresultFromObject = Entry<LPFNLRESULTFROMOBJECT>(oleacc, "LresultFromObject");
    o.createStdAccessibleObject = Entry<LPFNCREATESTDACCESSIBLEOBJECT>(oleacc, "CreateStdAccessibleObject");
    o.accessibleObjectFromWindow = Entry<LPFNACCESSIBLEOBJECTFROMWINDOW>(oleacc, "AccessibleObjectFromWindow");
    o.sysAllocStringLen =
        Entry<BSTR(WINAPI*)(const OLECHAR*, UINT)>(::LoadLibraryW(L"oleaut32.dll"), "SysAllocStringLen");
    return o;
  }();
  return loaded;
}

HRESULT ToBstr(const std::wstring& text, BSTR* out) {
  *out = Oleacc().sysAllocStringLen(text.c_str(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

RECT ScreenRect(HWND wnd, RECT client) {
  POINT tl{client.left, client.top}, br{client.right, client.bottom};
  ::ClientToScreen(wnd, &tl);
  ::ClientToScreen(wnd, &br);
  return {tl.x, tl.y, br.x, br.y};
}

}  // namespace

// One accessible object, written by hand: IAccessible on the parts of one
// window. Its parent and the moves out of it are the system's standard
// object's for the same window; everything about the parts is ours. As
// every COM object it is deleted by its last Release, never through the
// interface, which has no virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AccessibleObject final : public IAccessible {
 public:
  AccessibleObject(TAccessibleParts& parts, IAccessible* standard) : parts_(&parts), standard_(standard) {}

  // The window is going: from now on every call says so.
  void Disconnect() {
    parts_ = nullptr;
    if (standard_) standard_->Release();
    standard_ = nullptr;
  }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDispatch) || riid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) {
      Disconnect();
      delete this;
    }
    return left;
  }

  // IDispatch: no type information; clients call the methods themselves.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
    if (n) *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    if (!parts_) return CO_E_OBJNOTCONNECTED;
    return standard_ ? standard_->get_accParent(parent) : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    if (!count) return E_POINTER;
    if (!parts_) return CO_E_OBJNOTCONNECTED;
    *count = parts_->PartCount();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    long part = 0;
    if (HRESULT hr = PartOf(child, part); hr != S_OK) return hr;
    if (part == CHILDID_SELF) return E_INVALIDARG;
    return WindowObject(parts_->PartWindow(part), out) ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    return Text(child, name, [this](long p) { return std::optional<std::wstring>(parts_->Name(p)); });
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    return Text(child, value, [this](long p) { return parts_->Value(p); });
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override {
    return Text(child, description, [this](long p) {
      const std::wstring d = parts_->Description(p);
      return d.empty() ? std::nullopt : std::optional<std::wstring>(d);
    });
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    return Number(child, role, [this](long p) { return parts_->Role(p); });
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    return Number(child, state, [this](long p) { return parts_->State(p); });
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return None(child, help); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    if (topic) *topic = 0;
    return None(child, file);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
    return None(child, shortcut);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!focus) return E_POINTER;
    focus->vt = VT_EMPTY;
    if (!parts_) return CO_E_OBJNOTCONNECTED;
    const HWND focused = ::GetFocus();
    if (focused == parts_->Window()) {
      focus->vt = VT_I4;
      focus->lVal = CHILDID_SELF;
      return S_OK;
    }
    for (long p = 1; p <= parts_->PartCount(); ++p) {
      const HWND w = parts_->PartWindow(p);
      if (w && focused && (focused == w || ::IsChild(w, focused)) && WindowObject(w, &focus->pdispVal)) {
        focus->vt = VT_DISPATCH;
        return S_OK;
      }
    }
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (!selection) return E_POINTER;
    selection->vt = VT_EMPTY;
    return parts_ ? S_FALSE : CO_E_OBJNOTCONNECTED;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    return Text(child, action, [this](long p) {
      const std::wstring a = parts_->DefaultAction(p);
      return a.empty() ? std::nullopt : std::optional<std::wstring>(a);
    });
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
    long part = 0;
    if (HRESULT hr = PartOf(child, part); hr != S_OK) return hr;
    if (part == CHILDID_SELF && (flags & SELFLAG_TAKEFOCUS) && (parts_->State(part) & STATE_SYSTEM_FOCUSABLE)) {
      ::SetFocus(parts_->Window());
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    if (!left || !top || !width || !height) return E_POINTER;
    long part = 0;
    if (HRESULT hr = PartOf(child, part); hr != S_OK) return hr;
    const RECT r = parts_->Location(part);
    *left = r.left;
    *top = r.top;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    if (!end) return E_POINTER;
    end->vt = VT_EMPTY;
    long part = 0;
    if (HRESULT hr = PartOf(start, part); hr != S_OK) return hr;
    long to = -1;
    const long count = parts_->PartCount();
    if (part == CHILDID_SELF) {
      if (direction == NAVDIR_FIRSTCHILD && count > 0) to = 1;
      if (direction == NAVDIR_LASTCHILD && count > 0) to = count;
      // Between the window and its neighbours the system knows the way.
      if (to < 0) return standard_ ? standard_->accNavigate(direction, start, end) : S_FALSE;
    } else if (direction == NAVDIR_NEXT && part < count) {
      to = part + 1;
    } else if (direction == NAVDIR_PREVIOUS && part > 1) {
      to = part - 1;
    }
    return To(to, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* at) override {
    if (!at) return E_POINTER;
    at->vt = VT_EMPTY;
    if (!parts_) return CO_E_OBJNOTCONNECTED;
    const RECT self = parts_->Location(CHILDID_SELF);
    const POINT p{x, y};
    if (!::PtInRect(&self, p)) return S_FALSE;
    return To(parts_->PartAt(p), at);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    long part = 0;
    if (HRESULT hr = PartOf(child, part); hr != S_OK) return hr;
    return parts_->DoDefaultAction(part) ? S_OK : DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return DISP_E_MEMBERNOTFOUND; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override {
    long part = 0;
    if (HRESULT hr = PartOf(child, part); hr != S_OK) return hr;
    return parts_->SetValue(part, value ? std::wstring(value) : std::wstring()) ? S_OK : DISP_E_MEMBERNOTFOUND;
  }

 private:
  ~AccessibleObject() = default;

  // The part a client's child id names; errors for none and once the
  // window has gone.
  HRESULT PartOf(const VARIANT& child, long& part) const {
    if (!parts_) return CO_E_OBJNOTCONNECTED;
    if (child.vt != VT_I4 || child.lVal < 0 || child.lVal > parts_->PartCount()) return E_INVALIDARG;
    part = child.lVal;
    return S_OK;
  }
  // The object of a part that is a window of its own.
  bool WindowObject(HWND wnd, IDispatch** out) const {
    *out = nullptr;
    if (!wnd || !Oleacc().accessibleObjectFromWindow) return false;
    return SUCCEEDED(Oleacc().accessibleObjectFromWindow(wnd, static_cast<DWORD>(OBJID_WINDOW), __uuidof(IDispatch),
                                                         reinterpret_cast<void**>(out))) &&
           *out;
  }
  // A part as a client takes it back: an id, or the object of a window.
  HRESULT To(long part, VARIANT* out) const {
    if (part < 0) return S_FALSE;
    if (part > 0 && WindowObject(parts_->PartWindow(part), &out->pdispVal)) {
      out->vt = VT_DISPATCH;
      return S_OK;
    }
    out->vt = VT_I4;
    out->lVal = part;
    return S_OK;
  }
  template <class Read>
  HRESULT Text(const VARIANT& child, BSTR* out, Read read) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    long part = 0;
    if (HRESULT hr = PartOf(child, part); hr != S_OK) return hr;
    const std::optional<std::wstring> text = read(part);
    return text ? ToBstr(*text, out) : S_FALSE;
  }
  template <class Read>
  HRESULT Number(const VARIANT& child, VARIANT* out, Read read) const {
    if (!out) return E_POINTER;
    out->vt = VT_EMPTY;
    long part = 0;
    if (HRESULT hr = PartOf(child, part); hr != S_OK) return hr;
    out->vt = VT_I4;
    out->lVal = read(part);
    return S_OK;
  }
  HRESULT None(const VARIANT& child, BSTR* out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    long part = 0;
    const HRESULT hr = PartOf(child, part);
    return hr == S_OK ? S_FALSE : hr;
  }

  std::atomic<ULONG> refs_{1};
  TAccessibleParts* parts_;
  IAccessible* standard_;
};
#pragma GCC diagnostic pop

TAccessibleAnswer::~TAccessibleAnswer() {
  if (!object_) return;
  object_->Disconnect();
  object_->Release();
}

std::optional<LRESULT> TAccessibleAnswer::Answer(WPARAM wParam, LPARAM lParam) {
  // The object id comes as a DWORD, whatever the width of LPARAM.
  if (static_cast<LONG>(static_cast<DWORD>(lParam)) != objectId_) return std::nullopt;
  const TOleacc& oleacc = Oleacc();
  if (!oleacc.Ready()) return std::nullopt;
  if (!object_) {
    IAccessible* standard = nullptr;
    if (!oleacc.createStdAccessibleObject ||
        FAILED(oleacc.createStdAccessibleObject(parts_.Window(), OBJID_CLIENT, __uuidof(IAccessible),
                                                reinterpret_cast<void**>(&standard)))) {
      standard = nullptr;
    }
    object_ = new AccessibleObject(parts_, standard);
  }
  // A reference of its own for the client; ours stays until the window goes.
  return oleacc.lresultFromObject(__uuidof(IAccessible), wParam, static_cast<IAccessible*>(object_));
}

// ---- the frequency field ------------------------------------------------------

class FieldAccessibility::Parts final : public TAccessibleParts {
 public:
  Parts(const LcdField& field, app::TForm1& form) : field_(field), form_(form) {}

  const app::TMaskEdit& Model() const { return form_.ed; }

  HWND Window() const override { return field_.Handle(); }
  long Role(long) const override { return ROLE_SYSTEM_TEXT; }
  std::wstring Name(long) const override { return FromCp1251(app::kFieldName); }
  std::optional<std::wstring> Value(long) const override { return FromCp1251(form_.ed.ShownText()); }
  std::wstring Description(long) const override { return FromCp1251(app::FieldDescription(form_.ed.ShownText())); }
  long State(long) const override {
    long s = STATE_SYSTEM_FOCUSABLE;
    if (::GetFocus() == Window()) s |= STATE_SYSTEM_FOCUSED;
    if (!::IsWindowVisible(Window())) s |= STATE_SYSTEM_INVISIBLE;
    return s;
  }
  RECT Location(long) const override {
    RECT r{};
    ::GetWindowRect(Window(), &r);
    return r;
  }
  // As a script's --set: the window's one way in for a frequency.
  bool SetValue(long, const std::wstring& value) override {
    if (value.empty() || value.size() > 9) return false;
    std::int64_t hertz = 0;
    for (wchar_t c : value) {
      if (c < L'0' || c > L'9') return false;
      hertz = hertz * 10 + (c - L'0');
    }
    const app::TSetResult r = form_.SetFrequency(hertz);
    return r.outcome == app::TSetOutcome::Taken || r.outcome == app::TSetOutcome::TakenNotSaved;
  }

 private:
  const LcdField& field_;
  app::TForm1& form_;
};

// The field's caret: where the system's caret stands, shown while the
// field has the focus. Its parent is the field's object.
class FieldAccessibility::CaretParts final : public TAccessibleParts {
 public:
  explicit CaretParts(const LcdField& field) : field_(field) {}

  HWND Window() const override { return field_.Handle(); }
  long Role(long) const override { return ROLE_SYSTEM_CARET; }
  std::wstring Name(long) const override { return {}; }
  long State(long) const override { return ::GetFocus() == Window() ? 0 : STATE_SYSTEM_INVISIBLE; }
  RECT Location(long) const override { return ScreenRect(Window(), field_.CaretRect()); }

 private:
  const LcdField& field_;
};

FieldAccessibility::FieldAccessibility(const LcdField& field, app::TForm1& form)
    : parts_(std::make_unique<Parts>(field, form)),
      caretParts_(std::make_unique<CaretParts>(field)),
      answer_(*parts_, OBJID_CLIENT),
      caretAnswer_(*caretParts_, OBJID_CARET) {}

std::optional<LRESULT> FieldAccessibility::Answer(WPARAM wParam, LPARAM lParam) {
  if (std::optional<LRESULT> answer = answer_.Answer(wParam, lParam)) return answer;
  return caretAnswer_.Answer(wParam, lParam);
}

FieldAccessibility::~FieldAccessibility() = default;

void FieldAccessibility::Changed() {
  const HWND wnd = parts_->Window();
  if (!wnd) return;
  const app::TMaskEdit& m = parts_->Model();
  if (m.ShownText() != toldText_) {
    toldText_ = m.ShownText();
    ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, wnd, OBJID_CLIENT, CHILDID_SELF);
    ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, wnd, OBJID_CLIENT, CHILDID_SELF);
  }
  // The caret is the system's; its object is OBJID_CARET of the field.
  if (m.SelStart() != toldCaret_) {
    toldCaret_ = m.SelStart();
    ::NotifyWinEvent(EVENT_OBJECT_LOCATIONCHANGE, wnd, OBJID_CARET, CHILDID_SELF);
  }
}

// ---- the window ------------------------------------------------------------------

// The window's client area is fon, the layout's first control; its parts
// are the others by their place in the layout: part n is kLayout[n].
class WindowAccessibility::Parts final : public TAccessibleParts {
 public:
  explicit Parts(MainWindow& window) : window_(window) {}

  HWND Window() const override { return window_.Handle(); }
  long PartCount() const override { return static_cast<long>(app::kControlCount) - 1; }
  HWND PartWindow(long part) const override {
    switch (IdOf(part)) {
      case TControlId::lcom:
        return window_.Lcom();
      case TControlId::ed:
        return window_.Ed();
      default:
        return nullptr;
    }
  }
  long Role(long part) const override {
    if (part == CHILDID_SELF) return ROLE_SYSTEM_CLIENT;
    const TControlId id = IdOf(part);
    if (id == TControlId::Image1) return ROLE_SYSTEM_PUSHBUTTON;
    if (id == TControlId::arrow || id == TControlId::arrow2) return ROLE_SYSTEM_GRAPHIC;
    if (id == TControlId::lcom) return ROLE_SYSTEM_COMBOBOX;
    if (id == TControlId::ed) return ROLE_SYSTEM_TEXT;
    return ROLE_SYSTEM_STATICTEXT;
  }
  std::wstring Name(long part) const override {
    const TControlId id = IdOf(part);
    if (part == CHILDID_SELF) {
      wchar_t title[64] = {};
      ::GetWindowTextW(Window(), title, 64);
      return title;
    }
    switch (id) {
      case TControlId::Image1:
        return FromCp1251(app::kCloseName);
      case TControlId::arrow:
      case TControlId::arrow2:
        return FromCp1251(app::LampName(Lamp(id), window_.Form().Lamp(Lamp(id))));
      case TControlId::lcom:
        return FromCp1251(app::kLcomHint);
      case TControlId::ed:
        return FromCp1251(app::kFieldName);
      default:
        return FromCp1251(window_.Caption(id));
    }
  }
  std::wstring Description(long part) const override {
    const TControlId id = IdOf(part);
    if (part == CHILDID_SELF) return {};
    if (id == TControlId::Image1) return FromCp1251(app::kCloseDescription);
    if (id == TControlId::arrow || id == TControlId::arrow2) return FromCp1251(app::LampDescription(Lamp(id)));
    return {};
  }
  long State(long part) const override {
    long s = ::IsWindowVisible(Window()) ? 0 : STATE_SYSTEM_INVISIBLE;
    const TControlId id = IdOf(part);
    if (part == CHILDID_SELF) return s | STATE_SYSTEM_FOCUSABLE;
    if (id == TControlId::lcom || id == TControlId::ed) return s | STATE_SYSTEM_FOCUSABLE;
    if (id != TControlId::Image1) s |= STATE_SYSTEM_READONLY;
    return s;
  }
  RECT Location(long part) const override {
    RECT r{};
    if (part == CHILDID_SELF) {
      ::GetClientRect(Window(), &r);
      return ScreenRect(Window(), r);
    }
    if (HWND w = PartWindow(part)) {
      ::GetWindowRect(w, &r);
      return r;
    }
    return ScreenRect(Window(), window_.ControlRect(IdOf(part)));
  }
  long PartAt(POINT screen) const override {
    // The topmost first, as the layout draws them.
    for (long part = PartCount(); part >= 1; --part) {
      const RECT r = Location(part);
      if (::PtInRect(&r, screen)) return part;
    }
    return CHILDID_SELF;
  }
  std::wstring DefaultAction(long part) const override {
    return IdOf(part) == TControlId::Image1 && part != CHILDID_SELF ? L"Press" : L"";
  }
  // The close button presses as the menu's Close does.
  bool DoDefaultAction(long part) override {
    if (part == CHILDID_SELF || IdOf(part) != TControlId::Image1) return false;
    app::TForm1& form = window_.Form();
    form.Dispatch([&form] { form.Close1Click(); });
    return true;
  }

  static long PartOf(TControlId id) { return static_cast<long>(id); }
  static TControlId IdOf(long part) { return static_cast<TControlId>(part); }
  static app::TImageId Lamp(TControlId id) {
    return id == TControlId::arrow ? app::TImageId::arrow : app::TImageId::arrow2;
  }

 private:
  MainWindow& window_;
};

namespace {
constexpr UINT_PTR kAccessibleSubclass = 21;
}

WindowAccessibility::WindowAccessibility(MainWindow& window)
    : window_(window), parts_(std::make_unique<Parts>(window)), answer_(*parts_, OBJID_CLIENT) {
  for (int i = 0; i < 2; ++i) {
    const auto lamp = i == 0 ? TControlId::arrow : TControlId::arrow2;
    toldLamps_[i] = parts_->Name(Parts::PartOf(lamp));
  }
  ::SetWindowSubclass(window_.Handle(), WindowProc, kAccessibleSubclass, reinterpret_cast<DWORD_PTR>(this));
}

WindowAccessibility::~WindowAccessibility() {
  if (window_.Handle()) ::RemoveWindowSubclass(window_.Handle(), WindowProc, kAccessibleSubclass);
}

LRESULT CALLBACK WindowAccessibility::WindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                                 DWORD_PTR data) {
  auto* self = reinterpret_cast<WindowAccessibility*>(data);
  if (msg == WM_GETOBJECT) {
    if (const std::optional<LRESULT> answer = self->answer_.Answer(wParam, lParam)) return *answer;
  }
  return ::DefSubclassProc(wnd, msg, wParam, lParam);
}

void WindowAccessibility::StatusChanged() {
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window_.Handle(), OBJID_CLIENT, Parts::PartOf(TControlId::Label2));
}

void WindowAccessibility::LampShown(app::TImageId lamp) {
  const TControlId id = lamp == app::TImageId::arrow ? TControlId::arrow : TControlId::arrow2;
  if (lamp == app::TImageId::Image1) return;
  std::wstring& told = toldLamps_[lamp == app::TImageId::arrow ? 0 : 1];
  const std::wstring name = parts_->Name(Parts::PartOf(id));
  if (name == told) return;
  told = name;
  ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window_.Handle(), OBJID_CLIENT, Parts::PartOf(id));
}

}  // namespace win32ui
