// The program's own icon, for the window and the tray: the pictures drawn by
// tools/draw_pictures and built into the executable, so even a copy that was
// never installed has it. Where they are missing the icon theme's entry of an
// installed copy stands in.
#pragma once

#include <QIcon>

class QWidget;

namespace qtui {

inline constexpr char kDesktopId[] = "io.github.ddsdial.ddsdial";

QIcon ProgramIcon();

// Gives the application ProgramIcon() once window has painted its first
// frame (or a second after it was asked, should no frame come): the icon is
// no part of that frame, and on X11 its eight pictures go to the window
// manager as one large property.
void SetProgramIconAfterFirstFrame(QWidget& window);

}  // namespace qtui
