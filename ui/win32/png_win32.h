// The drawings for screens above 96 dpi come as PNG files among the
// executable's raw data (the drawing tool's NAME@1.5x.png, NAME@2x.png,
// a seventh of their size as bitmaps); the Windows Imaging Component, a
// part of Windows since Vista, decodes them. WIC is reached through COM,
// and ole32.dll is loaded and COM started only while a decoder lives: a
// window at 96 dpi decodes nothing and loads neither.
#pragma once

#include <optional>
#include <string_view>

#include "ui/win32/gdi_win32.h"

struct IWICImagingFactory;

namespace win32ui {

class TPngDecoder {
 public:
  // Starts COM on this thread, if it is not started, and makes WIC's
  // factory; when either fails, Decode decodes nothing.
  TPngDecoder();
  // Stops what the constructor started.
  ~TPngDecoder();
  TPngDecoder(const TPngDecoder&) = delete;
  TPngDecoder& operator=(const TPngDecoder&) = delete;

  // The picture in the file; nothing when it is no picture WIC reads.
  std::optional<TDrawing> Decode(std::string_view file);

 private:
  HMODULE ole32_ = nullptr;
  bool uninitialize_ = false;
  IWICImagingFactory* factory_ = nullptr;
};

}  // namespace win32ui
