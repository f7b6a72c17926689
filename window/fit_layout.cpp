#include "window/fit_layout.h"

#include <QAction>
#include <QEvent>
#include <QFontDatabase>
#include <QKeySequence>
#include <QPalette>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QTabWidget>

#include "window/code_editor.h"
#include "window/make_control.h"
#include "window/settings.h"
#include "window/video_view.h"

namespace vorlek {

namespace {

const QString Fit_Key = QStringLiteral("view/fit_to_window");
const QString Monospace_Key = QStringLiteral("view/monospace_font");

// What follows the window's size, and how. The rest keeps its place.
struct Rule {
  const char* name;
  Anchors anchors;
};
constexpr Anchors Grow{0, 0, 1, 1}, Down{0, 1, 0, 0};
const Rule Rules[] = {
    {"Image_Video", Grow},
    // Below the picture, which is drawn in the middle of its room.
    {"CheckBox_ShowMouse", {0.5, 1, 0, 0}},
    {"Button_Screenshot", {0.5, 1, 0, 0}},
    {"Memo_Code", Grow},
    {"Button_Run", Down},
    {"Text_Code_Warning", Down},
    {"Label_Code_Warning", Down},
    {"Button_toCodeId", {1, 1, 0, 0}},
    {"Memo_CodeId", Grow},
    {"Button_toCode", {0.5, 1, 0, 0}},
    {"Text_CodeId_Warning", Down},
    {"Label_CodeId_Warning", Down},
    {"Memo_Readme", Grow},
    {"Memo_Readme2", Grow},
    {"Memo_Readme3", Grow},
    {"Label_Debug_pointer_Code", {0, 0, 1, 0}},
    {"Label_Debug_Waits", {0, 0, 1, 0}},
    {"Label_Debug_Last_Run", {0, 0, 1, 0}},
    {"Table_Debug_Cycles", {0, 0, 1, 0}},
    {"Button_Debug_Watch_Remove", {1, 0, 0, 0}},
    {"Table_Debug_Watch", Grow},
};

}  // namespace

Fit_Layout::Fit_Layout(QTabWidget* pages, Video_View* picture)
    : QObject(pages), pages_(pages), picture_(picture), picture_page_(picture->parentWidget()) {
  for (const Rule& rule : Rules) {
    auto* widget = pages->findChild<QWidget*>(QString::fromLatin1(rule.name));
    if (!widget) continue;  // a control that is not there keeps no place
    controls_.push_back({widget, widget->geometry(), rule.anchors});
  }
  for (const char* name :
       {"Memo_Code", "Memo_CodeId", "Memo_Readme", "Memo_Readme2", "Memo_Readme3"})
    editors_.push_back(pages->findChild<Code_Editor*>(QString::fromLatin1(name)));
  program_editors_ = {editors_[0], editors_[1]};
  pages_->installEventFilter(this);
  pages_->window()->installEventFilter(this);

  // The picture alone, on black, with the keys that bring it back.
  full_ = new QWidget(pages->window(), Qt::Window);
  full_->setObjectName(QStringLiteral("Full_Screen_Picture"));
  QPalette black = full_->palette();
  black.setColor(QPalette::Window, Qt::black);
  full_->setPalette(black);
  full_->setAutoFillBackground(true);
  full_->installEventFilter(this);
  for (QKeySequence key : {QKeySequence(Qt::Key_F11), QKeySequence(Qt::Key_Escape)}) {
    auto* leave = new QShortcut(key, full_);
    leave->setContext(Qt::WindowShortcut);
    connect(leave, &QShortcut::activated, this, [this] { Set_Full_Screen(false); });
  }
}

void Fit_Layout::Attach(QAction* fit, QAction* full_screen, QAction* monospace) {
  fit_action_ = fit;
  full_screen_action_ = full_screen;
  monospace_action_ = monospace;
  for (QAction* a : {fit, full_screen, monospace}) a->setCheckable(true);
  Set_Fit(vorlek::Settings().value(Fit_Key, false).toBool());
  Set_Monospace(vorlek::Settings().value(Monospace_Key, false).toBool());
  Sync_Actions();
}

void Fit_Layout::Sync_Actions() {
  if (fit_action_) fit_action_->setChecked(fit_);
  if (full_screen_action_) full_screen_action_->setChecked(full_screen_);
  if (monospace_action_) monospace_action_->setChecked(monospace_);
}

void Fit_Layout::Set_Fit(bool on) {
  fit_ = on;
  vorlek::Settings().setValue(Fit_Key, on);
  // A long line of a program can be scrolled to once the editor may be wider than the window's
  // fixed layout; at that layout the editors have a vertical bar only.
  for (Code_Editor* editor : editors_)
    editor->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  Apply();
  Sync_Actions();
}

void Fit_Layout::Set_Monospace(bool on) {
  monospace_ = on;
  vorlek::Settings().setValue(Monospace_Key, on);
  QFont font = Pixel_Font("MS Sans Serif", Font_Height);
  if (on) {
    font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(Font_Height);
  }
  for (Code_Editor* editor : program_editors_) editor->setFont(font);
  Sync_Actions();
}

void Fit_Layout::Set_Full_Screen(bool on) {
  if (on == full_screen_) {
    Sync_Actions();
    return;
  }
  full_screen_ = on;
  if (on) {
    // On the main window's screen, at its size from the start.
    full_->setWindowTitle(pages_->window()->windowTitle());
    full_->setGeometry(pages_->window()->screen()->geometry());
    picture_->setParent(full_);
    picture_->Set_Fit(Video_View::Fit::Whole_Factor);
    picture_->setGeometry(full_->rect());
    picture_->show();
    full_->showFullScreen();
    full_->raise();
    full_->activateWindow();
    full_->setFocus(Qt::OtherFocusReason);
  } else {
    picture_->setParent(picture_page_);
    Apply();
    picture_->show();
    full_->hide();
    QWidget* window = pages_->window();
    window->raise();
    window->activateWindow();
  }
  Sync_Actions();
}

void Fit_Layout::Apply() {
  const QSize room = pages_->size();
  for (const Control& c : controls_) {
    if (!c.widget) continue;
    if (c.widget == picture_ && full_screen_) continue;
    if (!fit_) {
      c.widget->setGeometry(c.fixed);
      continue;
    }
    const Box b = Fitted({c.fixed.x(), c.fixed.y(), c.fixed.width(), c.fixed.height()}, c.anchors,
                         Fixed_Pages_Width, Fixed_Pages_Height, room.width(), room.height());
    c.widget->setGeometry(b.x, b.y, b.width, b.height);
  }
  if (!full_screen_)
    picture_->Set_Fit(fit_ ? Video_View::Fit::Whole_Factor : Video_View::Fit::To_Control);
}

bool Fit_Layout::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pages_ && event->type() == QEvent::Resize && fit_) Apply();
  // The window closing takes the picture back first, so no window of its own stays open.
  if (watched == pages_->window() && event->type() == QEvent::Close && full_screen_)
    Set_Full_Screen(false);
  if (watched == full_) {
    if (event->type() == QEvent::Resize && full_screen_) picture_->setGeometry(full_->rect());
    // Closed by the desktop: the picture goes back to its page.
    if (event->type() == QEvent::Close) {
      event->ignore();
      Set_Full_Screen(false);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vorlek
