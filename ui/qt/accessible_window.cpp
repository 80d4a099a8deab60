#include "ui/qt/accessible_window.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <optional>

#include "app/accessible_texts.h"
#include "app/layout.h"
#include "ui/qt/accessible_field.h"
#include "ui/qt/lcd_field.h"
#include "ui/qt/main_window.h"
#include "ui/qt/text_codec.h"

namespace qtui {
namespace {

// A picture of the layout that means something: a lamp or the close
// picture. Its name is read from the window each time it is asked, so it
// is never behind what the picture shows.
class AccessiblePicture : public QAccessibleWidget {
 public:
  AccessiblePicture(QWidget* picture, MainWindow& window, app::TControlId id)
      : QAccessibleWidget(picture, id == app::TControlId::Image1 ? QAccessible::Button : QAccessible::Graphic),
        window_(window),
        id_(id),
        toldName_(Name()) {}

  QString text(QAccessible::Text t) const override {
    switch (t) {
      case QAccessible::Name:
        return Name();
      case QAccessible::Description:
        if (id_ == app::TControlId::Image1) return FromCp1251(app::kCloseDescription);
        return FromCp1251(app::LampDescription(Lamp()));
      default:
        return QAccessibleWidget::text(t);
    }
  }

  // The close button presses as the menu's Close does; a lamp does nothing.
  QStringList actionNames() const override {
    if (id_ == app::TControlId::Image1) return {pressAction()};
    return {};
  }
  void doAction(const QString& action) override {
    if (id_ != app::TControlId::Image1 || action != pressAction()) return;
    app::TForm1& form = window_.Form();
    form.Dispatch([&form] { form.Close1Click(); });
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  void AnnounceName() {
    const QString name = Name();
    if (name == toldName_) return;
    toldName_ = name;
    QAccessibleEvent changed(widget(), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
  }

 private:
  QString Name() const {
    if (id_ == app::TControlId::Image1) return FromCp1251(app::kCloseName);
    return FromCp1251(app::LampName(Lamp(), window_.Form().Lamp(Lamp())));
  }
  app::TImageId Lamp() const { return id_ == app::TControlId::arrow ? app::TImageId::arrow : app::TImageId::arrow2; }

  MainWindow& window_;
  app::TControlId id_;
  QString toldName_;
};

QAccessibleInterface* Interface(const QString&, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (auto* field = qobject_cast<LcdField*>(object)) return new AccessibleField(field);
  if (auto* window = qobject_cast<MainWindow*>(object)) return new QAccessibleWidget(window, QAccessible::Window);
  auto* widget = static_cast<QWidget*>(object);
  auto* window = qobject_cast<MainWindow*>(widget->parentWidget());
  if (!window) return nullptr;
  const std::optional<app::TControlId> id = window->ControlOf(widget);
  if (id == app::TControlId::Image1 || id == app::TControlId::arrow || id == app::TControlId::arrow2) {
    return new AccessiblePicture(widget, *window, *id);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(Interface);
    return true;
  }();
  (void)installed;
}

void AnnounceLamp(QWidget* lamp) {
  if (!lamp || !QAccessible::isActive()) return;
  if (auto* picture = dynamic_cast<AccessiblePicture*>(QAccessible::queryAccessibleInterface(lamp))) {
    picture->AnnounceName();
  }
}

}  // namespace qtui
