// The window as a screen reader reads it, through Qt's accessibility
// interfaces in the process itself: each control's role, name, text and
// value, and the events a change raises, recorded by an update handler in
// place of the platform's bridge. The field's accessible text is checked
// against what it shows after every kind of change.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/fake_view.h"
#include "tests/gui/shown_window.h"
#include "tests/serial/fake_comm.h"
#include "ui/qt/lcd_field.h"
#include "ui/qt/main_window.h"
#include "ui/qt/picture_label.h"

namespace {

using app::TImageId;

// One event as a client is told it.
struct Told {
  QAccessible::Event type;
  QObject* object;
  QString removed, inserted;  // TextUpdated
  int position = -1;          // TextUpdated: where; TextCaretMoved: the caret
};
std::vector<Told>* g_told = nullptr;

void Record(QAccessibleEvent* event) {
  if (!g_told) return;
  Told t{event->type(), event->object(), {}, {}, -1};
  if (event->type() == QAccessible::TextUpdated) {
    const auto* u = static_cast<QAccessibleTextUpdateEvent*>(event);
    t.removed = u->textRemoved();
    t.inserted = u->textInserted();
    t.position = u->changePosition();
  } else if (event->type() == QAccessible::TextCaretMoved) {
    t.position = static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition();
  }
  g_told->push_back(t);
}

// A client listening from before the window is made, as a screen reader
// that runs when the program starts.
class Accessible : public testing::Test {
 protected:
  Accessible() {
    g_told = &told_;
    QAccessible::installUpdateHandler(Record);
    // The bridge turns on once it has reached the accessibility bus.
    for (int i = 0; i < 100 && !QAccessible::isActive(); ++i) QTest::qWait(50);
  }
  ~Accessible() override {
    QAccessible::installUpdateHandler(nullptr);
    g_told = nullptr;
  }

  static QAccessibleInterface* Of(QObject* object) { return QAccessible::queryAccessibleInterface(object); }
  // What a client is told from now on.
  void Forget() { told_.clear(); }
  std::vector<QAccessible::Event> ToldOf(QObject* object) const {
    std::vector<QAccessible::Event> types;
    for (const Told& t : told_) {
      if (t.object == object) types.push_back(t.type);
    }
    return types;
  }
  const Told* Find(QObject* object, QAccessible::Event type) const {
    for (const Told& t : told_) {
      if (t.object == object && t.type == type) return &t;
    }
    return nullptr;
  }

  std::vector<Told> told_;
};

// Run on a desktop where nobody listens, the rest of these would see no
// events at all: say so rather than fail on each.
TEST_F(Accessible, ClientsAreListening) {
  ASSERT_TRUE(QAccessible::isActive()) << "no accessibility bus: run this in tests/gui/a11y_session.sh";
}

// The table a screen reader's review of the window gives.
TEST_F(Accessible, EachControlHasTheRoleNameAndTextAScreenReaderReads) {
  testing_support::ShownWindow s;
  qtui::MainWindow& w = *s.w;
  struct Row {
    const char* what;
    QObject* control;
    QAccessible::Role role;
    QString name;
    QString description;  // empty: not checked
  };
  const Row rows[] = {
      {"window", &w, QAccessible::Window, "ddsdial", ""},
      {"field", w.Ed(), QAccessible::EditableText, "Frequency", "3 000 000 Hz"},
      {"status", w.StatusLabel(), QAccessible::StaticText, "Status COM port...", ""},
      {"link lamp", w.Image(TImageId::arrow), QAccessible::Graphic, "Link: not connected",
       "Green while the generator's port is open, red once it is lost"},
      {"sent lamp", w.Image(TImageId::arrow2), QAccessible::Graphic, "Sent: nothing sent yet", ""},
      {"close picture", w.Image(TImageId::Image1), QAccessible::Button, "Close", "Closes ddsdial"},
      {"port list", w.Lcom(), QAccessible::ComboBox, "", ""},
  };
  for (const Row& r : rows) {
    QAccessibleInterface* a = Of(r.control);
    ASSERT_NE(a, nullptr) << r.what;
    EXPECT_EQ(a->role(), r.role) << r.what;
    if (!r.name.isEmpty()) {
      EXPECT_EQ(a->text(QAccessible::Name), r.name) << r.what;
    }
    if (!r.description.isEmpty()) {
      EXPECT_EQ(a->text(QAccessible::Description), r.description) << r.what;
    }
    EXPECT_FALSE(a->state().invisible) << r.what;
  }
  // The window holds them all, as a client walks the tree down from it.
  QAccessibleInterface* window = Of(&w);
  for (const Row& r : rows) {
    if (r.control != &w) {
      EXPECT_GE(window->indexOfChild(Of(r.control)), 0) << r.what;
    }
  }

  QAccessibleInterface* field = Of(w.Ed());
  EXPECT_TRUE(field->state().editable);
  EXPECT_TRUE(field->state().focusable);
  EXPECT_EQ(field->text(QAccessible::Value), "03.000.000");
  ASSERT_NE(field->textInterface(), nullptr);
  EXPECT_EQ(field->textInterface()->text(0, field->textInterface()->characterCount()), "03.000.000");
  ASSERT_NE(field->valueInterface(), nullptr);
  EXPECT_EQ(field->valueInterface()->currentValue().toLongLong(), 3000000);
  EXPECT_EQ(field->valueInterface()->maximumValue().toLongLong(), 99999999);
  EXPECT_EQ(field->valueInterface()->minimumValue().toLongLong(), 0);
  ASSERT_NE(Of(w.Image(TImageId::Image1))->actionInterface(), nullptr);
  EXPECT_EQ(Of(w.Image(TImageId::Image1))->actionInterface()->actionNames(),
            QStringList{QAccessibleActionInterface::pressAction()});
}

// A client that asks where the window's parts are (a magnifier following
// the focus, a screen reader's review by the mouse, an OCR of a part) finds
// each within the window, the background the window's own rectangle.
TEST_F(Accessible, EachPartLiesWithinTheWindow) {
  testing_support::ShownWindow s;
  QAccessibleInterface* window = Of(s.w.get());
  const QRect own = window->rect();
  ASSERT_EQ(own.size(), QSize(346, 178));
  ASSERT_GT(window->childCount(), 0);
  bool background = false;
  for (int i = 0; i < window->childCount(); ++i) {
    QAccessibleInterface* part = window->child(i);
    ASSERT_NE(part, nullptr);
    const QRect r = part->rect();
    EXPECT_TRUE(own.contains(r)) << part->object()->metaObject()->className() << " " << r.x() << "," << r.y() << " "
                                 << r.width() << "x" << r.height() << " in " << own.x() << "," << own.y();
    if (part->object() == s.w->Background()) {
      background = true;
      EXPECT_EQ(r, own);
    }
  }
  EXPECT_TRUE(background) << "the background is not among the parts a client walks";
}

// Whatever changes the field, its accessible text is what it shows, its
// caret the model's, and the change is told with the characters it changed.
TEST_F(Accessible, TheFieldsTextFollowsWhatItShowsWithAnEventForEachChange) {
  testing_support::ShownWindow s;
  qtui::MainWindow& w = *s.w;
  qtui::LcdField* ed = w.Ed();
  ed->setFocus();
  QApplication::processEvents();
  QAccessibleInterface* a = Of(ed);
  QAccessibleTextInterface* text = a->textInterface();
  auto wheel = [&](int delta) {
    QWheelEvent e(QPointF(50, 20), ed->mapToGlobal(QPointF(50, 20)), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ed, &e);
  };
  auto key = [&](Qt::Key k) { QTest::keyClick(ed, k, Qt::NoModifier); };
  struct Step {
    const char* what;
    std::function<void()> run;
    const char* shown;
    const char* inserted;  // the characters the change is told with; null: no text change
  };
  const Step steps[] = {
      {"the caret to the first digit", [&] { key(Qt::Key_Home); }, "03.000.000", nullptr},
      {"a wheel step up", [&] { wheel(120); }, "13.000.000", "1"},
      {"a wheel step down", [&] { wheel(-120); }, "03.000.000", "0"},
      {"a typed digit", [&] { QTest::keyClicks(ed, "7"); }, "73.000.000", "7"},
      {"Escape", [&] { key(Qt::Key_Escape); }, "03.000.000", "0"},
      {"the caret moved on", [&] { key(Qt::Key_Right); }, "03.000.000", nullptr},
      // From the first changed character to the last: 3.00 became 7.05.
      {"a set from a script", [&] { w.Form().SetFrequency(7050000); }, "07.050.000", "7.05"},
  };
  for (const Step& st : steps) {
    Forget();
    const int caretBefore = text->cursorPosition();
    st.run();
    QApplication::processEvents();
    const QString shown = QString::fromLatin1(w.Form().ed.ShownText().c_str());
    EXPECT_EQ(shown, st.shown) << st.what;
    EXPECT_EQ(text->text(0, text->characterCount()), shown) << st.what;
    EXPECT_EQ(a->text(QAccessible::Value), shown) << st.what;
    EXPECT_EQ(text->cursorPosition(), w.Form().ed.SelStart()) << st.what;
    const Told* update = Find(ed, QAccessible::TextUpdated);
    if (st.inserted) {
      ASSERT_NE(update, nullptr) << st.what;
      EXPECT_EQ(update->inserted, st.inserted) << st.what;
      EXPECT_EQ(update->removed.size(), update->inserted.size()) << st.what;
      EXPECT_EQ(shown.mid(update->position, update->inserted.size()), update->inserted) << st.what;
      EXPECT_NE(Find(ed, QAccessible::ValueChanged), nullptr) << st.what;
      EXPECT_NE(Find(ed, QAccessible::DescriptionChanged), nullptr) << st.what;
    } else {
      EXPECT_EQ(update, nullptr) << st.what;
    }
    if (text->cursorPosition() != caretBefore) {
      const Told* caret = Find(ed, QAccessible::TextCaretMoved);
      ASSERT_NE(caret, nullptr) << st.what;
      EXPECT_EQ(caret->position, text->cursorPosition()) << st.what;
    }
  }
  EXPECT_EQ(a->text(QAccessible::Description), "7 050 000 Hz");
}

// A client may set the caret, step the digit there and set the value, as
// the user's click, the wheel and a script do.
TEST_F(Accessible, AClientSetsTheCaretAndTheValueThroughTheProgramsOwnWays) {
  testing_support::ShownWindow s;
  qtui::MainWindow& w = *s.w;
  QAccessibleInterface* a = Of(w.Ed());
  a->textInterface()->setCursorPosition(4);
  EXPECT_EQ(w.Form().ed.SelStart(), 4);
  ASSERT_NE(a->actionInterface(), nullptr);
  EXPECT_TRUE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::increaseAction()));
  a->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(w.Form().ed.ShownText(), "03.010.000");
  EXPECT_EQ(w.Form().Frequency(), 3010000u);
  Forget();
  a->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(w.Form().ed.ShownText(), "03.000.000");
  EXPECT_NE(Find(w.Ed(), QAccessible::TextUpdated), nullptr);
  a->valueInterface()->setCurrentValue(7050000);
  EXPECT_EQ(w.Form().Frequency(), 7050000u);
  EXPECT_EQ(w.Form().ed.ShownText(), "07.050.000");
  EXPECT_EQ(a->text(QAccessible::Description), "7 050 000 Hz");
  a->valueInterface()->setCurrentValue(100000000);  // out of range: nothing changes
  EXPECT_EQ(w.Form().Frequency(), 7050000u);
}

// The lamps tell the link: connected at start-up on a port that opens, a
// message sent, the port lost; each change of name told.
TEST_F(Accessible, TheLampsAreNamedForWhatTheyShowAndTellEachChange) {
  fake::FakeComm comm;
  fake::ScopedCommApi scoped(&comm);
  testing_support::ShownWindow s;
  qtui::MainWindow& w = *s.w;
  QWidget* link = w.Image(TImageId::arrow);
  QWidget* sent = w.Image(TImageId::arrow2);
  ASSERT_TRUE(w.Form().LinkReady());
  EXPECT_EQ(Of(link)->text(QAccessible::Name), "Link: connected");
  EXPECT_EQ(Of(w.StatusLabel())->text(QAccessible::Name), "DDS connected in USB");
  bool present = true;
  w.Form().PresenceTest = [&](int) { return present; };
  w.Form().Clock = testing_support::OnePeriodPerTick();
  struct Step {
    const char* what;
    std::function<void()> change;
    QWidget* lamp;
    const char* name;
  };
  const Step steps[] = {
      {"a message sent", [] {}, sent, "Sent: green"},
      {"the next", [] {}, sent, "Sent: amber"},
      {"the port lost", [&] { present = false; }, link, "Link: not connected"},
  };
  for (const Step& st : steps) {
    st.change();
    Forget();
    w.Form().Dispatch([&] { w.Form().Timer1Timer(); });
    EXPECT_EQ(Of(st.lamp)->text(QAccessible::Name), st.name) << st.what;
    EXPECT_NE(Find(st.lamp, QAccessible::NameChanged), nullptr) << st.what;
  }
  // The link's loss is also told by the status text, the label Qt reports.
  EXPECT_EQ(Of(w.StatusLabel())->text(QAccessible::Name), "DDS not connect in USB");
  EXPECT_NE(Find(w.StatusLabel(), QAccessible::NameChanged), nullptr);
  // A lamp whose picture stays tells nothing again.
  Forget();
  w.Form().Dispatch([&] { w.Form().Timer1Timer(); });
  EXPECT_EQ(Find(link, QAccessible::NameChanged), nullptr);
}

TEST_F(Accessible, TheCloseButtonsPressClosesTheWindow) {
  testing_support::ShownWindow s;
  qtui::MainWindow& w = *s.w;
  ASSERT_TRUE(w.isVisible());
  Of(w.Image(TImageId::Image1))->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_FALSE(w.isVisible());
}

// About and Close from the keyboard alone: the window's menu opens from the
// port list at the Menu key and at Shift+F10, and at Alt+Space from the
// field; Alt+F4 closes.
TEST_F(Accessible, TheWindowsMenuAndItsCloseAreReachedByKeys) {
  struct Case {
    const char* what;
    bool fromList;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
  };
  for (const Case& c : {Case{"Menu key in the list", true, Qt::Key_Menu, Qt::NoModifier},
                        Case{"Shift+F10 in the list", true, Qt::Key_F10, Qt::ShiftModifier},
                        Case{"Alt+Space in the field", false, Qt::Key_Space, Qt::AltModifier}}) {
    testing_support::ShownWindow s;
    qtui::MainWindow& w = *s.w;
    w.activateWindow();
    QWidget* from = c.fromList ? static_cast<QWidget*>(w.Lcom()->lineEdit()) : w.Ed();
    from->setFocus();
    QApplication::processEvents();
    QTest::keyClick(from, c.key, c.mods);
    QApplication::processEvents();
    EXPECT_TRUE(w.PopupMenu1()->isVisible()) << c.what;
    ASSERT_NE(w.PopupMenu1()->activeAction(), nullptr) << c.what;
    EXPECT_EQ(w.PopupMenu1()->activeAction()->objectName(), "About1") << c.what;
    w.PopupMenu1()->close();
  }
  // In the field the Menu key stays its own edit menu's.
  {
    testing_support::ShownWindow s;
    s.w->Ed()->setFocus();
    QApplication::processEvents();
    QTest::keyClick(s.w->Ed(), Qt::Key_Menu);
    QApplication::processEvents();
    EXPECT_FALSE(s.w->PopupMenu1()->isVisible());
  }
  testing_support::ShownWindow s;
  s.w->Ed()->setFocus();
  QApplication::processEvents();
  QTest::keyClick(s.w->Ed(), Qt::Key_F4, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_FALSE(s.w->isVisible());
}

}  // namespace
