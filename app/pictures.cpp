#include "app/pictures.h"

namespace app {

TBitmap DecodeIndicator(std::string_view file) {
  TBitmap picture = DecodeBmp(file);
  picture.transparent = true;
  picture.transparentColor = kIndicatorTransparentColor;
  return picture;
}

TBitmap LayoutPictureShown(const TControlLayout& control, TBitmap picture) {
  if (control.transparent && picture.width > 0 && picture.height > 0) {
    picture.transparent = true;
    picture.transparentColor = picture.Pixel(0, picture.height - 1);
  }
  return picture;
}

bool SamePicture(const TBitmap& a, const TBitmap& b) {
  return a.width == b.width && a.height == b.height && a.transparent == b.transparent &&
         a.transparentColor == b.transparentColor && a.pixels == b.pixels;
}

}  // namespace app
