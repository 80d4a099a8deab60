#include "ui/win32/png_win32.h"

// After our headers: <windows.h> has already come with them.
#include <objbase.h>
#include <wincodec.h>

#include <vector>

namespace win32ui {
namespace {

using CoInitializeExFn = HRESULT(WINAPI*)(void*, DWORD);
using CoUninitializeFn = void(WINAPI*)();
using CoCreateInstanceFn = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);

template <class Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Releases a COM object when it goes out of scope.
template <class T>
class Ref {
 public:
  Ref() = default;
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T** operator&() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace

TPngDecoder::TPngDecoder() {
  // A system DLL among the known ones, so always System32's own: loaded
  // here rather than imported, so that a window that never decodes never
  // has it nor COM in its process.
  ole32_ = ::LoadLibraryW(L"ole32.dll");
  if (!ole32_) return;
  const auto init = Entry<CoInitializeExFn>(ole32_, "CoInitializeEx");
  const auto create = Entry<CoCreateInstanceFn>(ole32_, "CoCreateInstance");
  if (!init || !create) return;
  // The window's thread is a single-threaded apartment, as a GUI thread
  // should be. Started in another mode already, COM serves us all the same,
  // and is not ours to stop.
  const HRESULT started = init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  uninitialize_ = SUCCEEDED(started);
  if (FAILED(started) && started != RPC_E_CHANGED_MODE) return;
  if (FAILED(create(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IWICImagingFactory),
                    reinterpret_cast<void**>(&factory_)))) {
    factory_ = nullptr;
  }
}

TPngDecoder::~TPngDecoder() {
  if (factory_) factory_->Release();
  if (uninitialize_) {
    if (const auto uninit = Entry<CoUninitializeFn>(ole32_, "CoUninitialize")) uninit();
  }
  if (ole32_) ::FreeLibrary(ole32_);
}

std::optional<TDrawing> TPngDecoder::Decode(std::string_view file) {
  if (!factory_) return std::nullopt;
  Ref<IWICStream> stream;
  Ref<IWICBitmapDecoder> decoder;
  Ref<IWICBitmapFrameDecode> frame;
  Ref<IWICFormatConverter> converter;
  UINT width = 0, height = 0;
  // Straight BGRA: a DWORD of it is our 0xAARRGGBB.
  if (FAILED(factory_->CreateStream(&stream)) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(file.data())),
                                          static_cast<DWORD>(file.size()))) ||
      FAILED(factory_->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, &decoder)) ||
      FAILED(decoder->GetFrame(0, &frame)) || FAILED(factory_->CreateFormatConverter(&converter)) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 32767 || height > 32767) {
    return std::nullopt;
  }
  TDrawing d{static_cast<int>(width), static_cast<int>(height), {}};
  d.pixels.resize(static_cast<size_t>(width) * height);
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(d.pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(d.pixels.data())))) {
    return std::nullopt;
  }
  return d;
}

}  // namespace win32ui
