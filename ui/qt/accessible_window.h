// The window as assistive technology sees it, beside what Qt makes of its
// widgets by itself (the labels, the port list): the window a frame named
// after the program, the frequency field editable text
// (ui/qt/accessible_field.h), the lamps images named for what they show,
// the close picture a push button "Close" that presses. The texts are the
// core's (app/accessible_texts.h).
#pragma once

class QWidget;

namespace qtui {

// Puts the interfaces above in place of Qt's own for the window's controls;
// once per program, before a client first asks.
void InstallAccessibility();

// A lamp's picture changed: tells assistive clients its new name, when it
// has one, if any listen.
void AnnounceLamp(QWidget* lamp);

}  // namespace qtui
