// The program's own icon, for the window and the tray: the pictures drawn by
// tools/draw_pictures and built into the executable, so even a copy that was
// never installed has it. Where they are missing the icon theme's entry of an
// installed copy stands in.
#pragma once

#include <QIcon>

namespace qtui {

inline constexpr char kDesktopId[] = "io.github.ddsdial.ddsdial";

QIcon ProgramIcon();

}  // namespace qtui
