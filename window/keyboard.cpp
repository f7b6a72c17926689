/*
 * Prepares the controls under a root widget for use without a mouse and gives them their screen
 * reader words. Keyboard_Everywhere makes one event filter, owned by the root, and puts it on the
 * buttons that can take the focus; the filter turns a plain Return into a click. Controls added
 * later are not reached, so the call belongs after the pages are built.
 */
#include "window/keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

namespace vorlek {

namespace {

// Outside a dialog, Qt's buttons take Space only; people press Return as well.
class Return_Presses : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Enter on the number pad arrives with KeypadModifier set, so that one is ignored; Ctrl+Return
    // or Shift+Return passes on untouched.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        key->modifiers() & ~Qt::KeypadModifier)
      return false;
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button || !button->isEnabled()) return false;
    button->click();
    return true;
  }
};

}  // namespace

void Keyboard_Everywhere(QWidget* root) {
  auto* presses = new Return_Presses(root);
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
    if (button->focusPolicy() != Qt::NoFocus) button->installEventFilter(presses);
  for (QPlainTextEdit* editor : root->findChildren<QPlainTextEdit*>())
    editor->setTabChangesFocus(true);
  for (QAbstractItemView* view : root->findChildren<QAbstractItemView*>())
    view->setTabKeyNavigation(false);
}

void Describe(QWidget* control, const QString& name, const QString& description) {
  control->setAccessibleName(name);
  control->setAccessibleDescription(description);
}

void Describe(std::initializer_list<Description> list) {
  for (const Description& d : list)
    Describe(d.control, QString::fromUtf8(d.name), QString::fromUtf8(d.description));
}

}  // namespace vorlek
