#include "ui/qt/window_keys.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

#include "ui/qt/main_window.h"

namespace qtui {

WindowKeys::WindowKeys(MainWindow& window) : QObject(&window), window_(window) {
  auto* close = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), &window);
  connect(close, &QShortcut::activated, this, [this] {
    app::TForm1& form = window_.Form();
    form.Dispatch([&form] { form.Close1Click(); });
  });
  auto* menu = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), &window);
  connect(menu, &QShortcut::activated, this, [this] { OpenMenuAtList(); });
  // After the window's own filter, so this one sees the list's keys first.
  QComboBox* list = window_.Lcom();
  list->installEventFilter(this);
  if (QLineEdit* edit = list->lineEdit()) edit->installEventFilter(this);
}

void WindowKeys::OpenMenuAtList() {
  QMenu* menu = window_.PopupMenu1();
  QComboBox* list = window_.Lcom();
  if (!menu->actions().isEmpty()) menu->setActiveAction(menu->actions().first());
  menu->popup(list->mapToGlobal(QPoint(0, list->height())));
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool menuKey = key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier;
    const bool shiftF10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
    if (menuKey || shiftF10) {
      OpenMenuAtList();
      return true;
    }
  } else if (event->type() == QEvent::ContextMenu &&
             static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
    // The same keys, as the platform may report them once no one took the
    // key itself.
    OpenMenuAtList();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace qtui
