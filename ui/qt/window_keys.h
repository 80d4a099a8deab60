// The window's menu and its close from the keyboard, for a user who has no
// mouse or cannot see where to click. The window has no title bar, and its
// menu (About, Close) opens at a right click on its picture; from the
// keyboard:
// - the Menu key or Shift+F10 while the focus is in the port list opens the
//   window's menu below the list (in the field they open its own edit menu,
//   as they always did);
// - Alt+Space opens the window's menu from any control, where the window
//   manager leaves that key to the program (one that has a window menu of
//   its own shows that one, with its Close);
// - Alt+F4 closes the window as the menu's Close does, also where no window
//   manager runs to turn it into a close request.
// The mouse keeps doing what it did.
#pragma once

#include <QObject>

namespace qtui {

class MainWindow;

class WindowKeys : public QObject {
 public:
  explicit WindowKeys(MainWindow& window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's menu below the port list, its first command chosen, as a
  // menu opened from the keyboard is.
  void OpenMenuAtList();

  MainWindow& window_;
};

}  // namespace qtui
