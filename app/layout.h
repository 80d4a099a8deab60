// The window's layout as it was designed, at 96 dpi: every control's place,
// size, text and font, which controls drag the window and which open its
// menu. Both front ends build their window from this one table, so the two
// windows cannot drift apart; how a face is found or a control drawn is left
// to each of them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <span>

#include "app/bitmap.h"

namespace app {

// The colours of the controls by the names the design gives them. The
// window's own, clMaroon, stands beside TForm1 (app/Unit1.h), since start-up
// also cuts it out of the outline as the key colour.
inline constexpr TColor clBlack = RGBColor(0, 0, 0);
inline constexpr TColor clGreen = RGBColor(0, 128, 0);
inline constexpr TColor clYellow = RGBColor(255, 255, 0);

// The window's client area; it has no frame, so that is the whole window.
inline constexpr int kClientWidth = 346;
inline constexpr int kClientHeight = 178;

// Where a window `extent` pixels wide (or high) starts when it is centred on
// a work area that starts at areaStart and is areaExtent long, as the window
// is first shown (poScreenCenter): the room left over halved, an odd pixel
// of it after the window. Both extents in the same pixels.
constexpr int CentredStart(int areaStart, int areaExtent, int extent) { return areaStart + (areaExtent - extent) / 2; }

struct TFontSpec {
  // The face the window was designed with.
  const char* face;
  // Faces to try in this order where that one is missing. A control that
  // stretches its text to a width takes only these: the designed face is a
  // bitmap font, which cannot be drawn at any size but its own.
  std::span<const char* const> standIns;
  int pixelHeight;  // character height
  bool bold;
  TColor color;
  bool cyrillic;  // the face's Cyrillic character set (RUSSIAN_CHARSET)
};

inline constexpr const char* kLabelStandIns[] = {"Microsoft Sans Serif", "Liberation Sans", "DejaVu Sans", "Arial"};
inline constexpr const char* kFieldStandIns[] = {"Microsoft Sans Serif", "DejaVu Sans", "Liberation Sans", "Arial"};
inline constexpr const char* kListStandIns[] = {"DejaVu Sans", "Liberation Sans", "Verdana", "Arial"};

inline constexpr TFontSpec kLabelFont{"MS Sans Serif", kLabelStandIns, 13, false, clYellow, true};
inline constexpr TFontSpec kBoldLabelFont{"MS Sans Serif", kLabelStandIns, 13, true, clYellow, true};
inline constexpr TFontSpec kFieldFont{"MS Sans Serif", kFieldStandIns, 43, true, clYellow, true};
inline constexpr TFontSpec kListFont{"Tahoma", kListStandIns, 11, false, clYellow, false};

// The controls in the order of the layout, which is the order they are
// drawn in, each over the ones before it; the two input controls, lcom and
// ed, lie over all the others.
enum class TControlId { fon, Label2, Label1, Image1, arrow, arrow2, Label3, Label4, lcom, ed };

enum class TControlKind {
  image,     // a picture of the layout at its own size
  label,     // centred text whose width follows the text, its left edge staying
  comboBox,  // a list with editable text
  maskEdit,  // the frequency field (app/mask_edit.h)
};

struct TControlLayout {
  TControlId id;
  TControlKind kind;
  int left, top, width, height;  // in the client area
  // A label's caption, the list's text until start-up sets it; Windows-1251.
  const char* text;
  const TFontSpec* font;  // none for pictures
  TColor color;           // the background where it is drawn
  // A label: no background drawn. A picture: every pixel of the colour of
  // its bottom-left pixel left out.
  bool transparent;
  const char* picture;  // a picture's name among the layout's pictures
  bool dragsWindow;     // carries FormMouseDown and FormMouseMove
  bool opensPopupMenu;  // a right click opens PopupMenu1
  int tabOrder;         // -1: not reached with the Tab key
};

// The field and the list have their own edit menus; a right click on the
// close picture closes the window at its release.
// clang-format off
inline constexpr TControlLayout kLayout[] = {
    // id                kind                    left top  w    h    text                  font             color    transp picture       drags  menu   tab
    {TControlId::fon,    TControlKind::image,    -1,  -1,  347, 180, "",                   nullptr,         clBlack, false, "background", true,  true,  -1},
    {TControlId::Label2, TControlKind::label,    37,  96,  105, 16,  "Status COM port...", &kLabelFont,     clBlack, true,  "",           true,  true,  -1},
    {TControlId::Label1, TControlKind::label,    275, 50,  19,  16,  "Hz",                 &kBoldLabelFont, clBlack, true,  "",           true,  true,  -1},
    {TControlId::Image1, TControlKind::image,    322, 5,   19,  18,  "",                   nullptr,         clBlack, true,  "close",      false, false, -1},
    {TControlId::arrow,  TControlKind::image,    277, 100, 9,   9,   "",                   nullptr,         clBlack, true,  "lamp",       true,  true,  -1},
    {TControlId::arrow2, TControlKind::image,    294, 100, 9,   9,   "",                   nullptr,         clBlack, true,  "lamp",       true,  true,  -1},
    {TControlId::Label3, TControlKind::label,    275, 64,  31,  16,  "------",             &kBoldLabelFont, clBlack, true,  "",           true,  true,  -1},
    {TControlId::Label4, TControlKind::label,    275, 78,  31,  16,  "ping",               &kBoldLabelFont, clBlack, true,  "",           true,  true,  -1},
    {TControlId::lcom,   TControlKind::comboBox, 256, 150, 63,  21,  "COM5",               &kListFont,      clBlack, false, "",           false, false, 0},
    {TControlId::ed,     TControlKind::maskEdit, 35,  49,  200, 47,  "",                   &kFieldFont,     clGreen, false, "",           true,  false, 1},
};
// clang-format on

inline constexpr std::size_t kControlCount = std::size(kLayout);

// Screens of more than 96 dpi. Beside each picture the window shows
// ("pictures/close.bmp", "rcdata/2.bmp") the drawing tool draws it again for
// these scales ("pictures/close@2x.png"), and the window draws the one that
// suits its screen. The program itself reads only the pictures at their own
// size: the outline and the indicators come from those.
struct TPictureScale {
  double scale;
  const char* suffix;
};
inline constexpr TPictureScale kPictureScales[] = {{1.5, "@1.5x"}, {2, "@2x"}};

// Which of a picture's drawings (the scales it is drawn at, in any order) a
// screen of that scale shows: the smallest drawn for at least the screen's
// scale, brought down to it, or else the largest, brought up; -1 up to 1,
// where the picture itself is exact, and for a picture without drawings. A
// screen set to 1.5 may report 1.4999...
inline int DrawingFor(double screenScale, std::span<const double> drawn) {
  if (screenScale <= 1) return -1;
  int smallestEnough = -1, largest = -1;
  for (int i = 0; i < static_cast<int>(drawn.size()); ++i) {
    const double d = drawn[static_cast<std::size_t>(i)];
    if (d >= screenScale - 0.001 && (smallestEnough < 0 || d < drawn[static_cast<std::size_t>(smallestEnough)])) {
      smallestEnough = i;
    }
    if (largest < 0 || d > drawn[static_cast<std::size_t>(largest)]) largest = i;
  }
  return smallestEnough >= 0 ? smallestEnough : largest;
}

constexpr const TControlLayout& LayoutOf(TControlId id) { return kLayout[static_cast<std::size_t>(id)]; }

constexpr bool LayoutInIdOrder() {
  for (std::size_t i = 0; i < kControlCount; ++i)
    if (static_cast<std::size_t>(kLayout[i].id) != i) return false;
  return true;
}
static_assert(LayoutInIdOrder(), "LayoutOf finds a control's row by its id");

// The frequency field's selection, the digit the wheel steps, is drawn in
// the LCD's own colours the other way round: the digit in the field's green
// on a cell of its yellow, not in the system's highlight.
inline constexpr TColor kFieldSelectionColor = LayoutOf(TControlId::ed).font->color;
inline constexpr TColor kFieldSelectionTextColor = LayoutOf(TControlId::ed).color;
// While the field has not got the focus the wheel still steps a digit: that
// one is underlined, as a character LCD shows its cursor, below the baseline
// in a yellow dimmed towards the LCD green, so it shows without calling for
// attention. After the last place there is no character to underline: the
// marker stands where the caret would. Pixels at 96 dpi.
inline constexpr TColor kFieldMarkerColor = RGBColor(160, 208, 0);
inline constexpr int kFieldMarkerGap = 2;
inline constexpr int kFieldMarkerHeight = 3;
inline constexpr int kFieldCaretWidth = 2;

// The controls the Tab key reaches, in its order (the layout's tabOrder).
inline constexpr std::size_t kTabStopCount = static_cast<std::size_t>(
    std::count_if(std::begin(kLayout), std::end(kLayout), [](const TControlLayout& c) { return c.tabOrder >= 0; }));
inline constexpr std::array<TControlId, kTabStopCount> kTabOrder = [] {
  std::array<const TControlLayout*, kTabStopCount> stops{};
  std::size_t n = 0;
  for (const TControlLayout& c : kLayout) {
    if (c.tabOrder >= 0) stops[n++] = &c;
  }
  std::sort(stops.begin(), stops.end(), [](const auto* a, const auto* b) { return a->tabOrder < b->tabOrder; });
  std::array<TControlId, kTabStopCount> order{};
  for (std::size_t i = 0; i < kTabStopCount; ++i) order[i] = stops[i]->id;
  return order;
}();

// Where Tab (back: Shift+Tab) takes the focus from a control, round the tab
// order; nothing from a control the Tab key does not reach.
constexpr std::optional<TControlId> NextInTabOrder(TControlId from, bool back) {
  for (std::size_t i = 0; i < kTabStopCount; ++i) {
    if (kTabOrder[i] == from) return kTabOrder[(i + (back ? kTabStopCount - 1 : 1)) % kTabStopCount];
  }
  return std::nullopt;
}

// The port list.
inline constexpr const char* kLcomItems[] = {"COM1", "COM2",  "COM3",  "COM4",  "COM5",  "COM6",  "COM7", "COM8",
                                             "COM9", "COM10", "COM11", "COM12", "COM13", "COM14", "COM15"};
inline constexpr const char* kLcomHint = "Select port";
inline constexpr int kLcomItemHeight = 13;

// Timer1: disabled in the layout until start-up enables it.
inline constexpr int kTimer1Interval = 3000;  // ms

}  // namespace app
