// The layout's fonts and colours (app/layout.h) as Qt takes them.
#pragma once

#include <QColor>
#include <QFont>

#include "app/layout.h"

namespace qtui {

QColor ToQColor(app::TColor color);
// "rgb(r,g,b)", for style sheets.
QString ToCssColor(app::TColor color);

// The designed face first, then its stand-ins. Text that is stretched to a
// width takes only the stand-ins: a bitmap face stretched draws badly.
QFont ToQFont(const app::TFontSpec& font);
QFont ToStretchedQFont(const app::TFontSpec& font);

}  // namespace qtui
