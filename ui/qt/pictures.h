// The pictures the Qt window shows, as the executable carries them in Qt's
// resource system (stored uncompressed): the layout's, the indicators 1 to
// 13, and the drawings of both for screens above 96 dpi; and a picture as a
// pixmap. Which colour of a picture is left out is the core's rule
// (app/pictures.h).
#pragma once

#include <QPixmap>
#include <QString>
#include <string_view>
#include <vector>

#include "app/bitmap.h"
#include "app/layout.h"
#include "app/view.h"
#include "ui/qt/picture_label.h"

namespace qtui {

// The raw-data resources 1 to 13, each as a complete file.
app::ResourceLoader EmbeddedResources();

// The name of a picture of the layout among the resources
// ("pictures/close").
QString LayoutPictureName(const app::TControlLayout& control);

// An embedded picture ("pictures/close", "rcdata/2"), read by decode; empty
// when it is missing or no bitmap. Its file's bytes go back to the system
// once it is decoded.
app::TBitmap EmbeddedPicture(const QString& name, app::TBitmap (*decode)(std::string_view) = app::DecodeBmp);

// The drawings of the indicators, each found by its picture as TForm1
// decodes it: TForm1 shows an indicator by its picture alone.
class PictureDrawings {
 public:
  // Every indicator drawn at some scale, as TForm1 decodes it.
  void AddIndicators();
  // The drawings of picture; none for a picture drawn at no other scale.
  Drawings Of(const app::TBitmap& picture) const;

 private:
  struct TEntry {
    app::TBitmap picture;  // at its own size, as TForm1 shows it
    Drawings drawings;
  };
  std::vector<TEntry> entries_;
};

// A picture as Qt draws it, its transparent colour left out.
QPixmap ToPixmap(const app::TBitmap& bmp);

}  // namespace qtui
