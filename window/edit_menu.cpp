// The Edit and View menus: the editing commands, Find and Replace and Go to Line on the editor of
// the page shown, and the editors' line numbers, kept in the settings.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <algorithm>
#include <initializer_list>

#include "window/form_marvik.h"
#include "window/settings.h"

namespace {

// The View menu's handler writes under this key and Wire_Edit_Tools reads it, so a changed string
// loses the choice a user has stored.
const QString Line_Numbers_Key = QStringLiteral("view/line_numbers");

}  // namespace

// Has to run before Wire_Edit_Tools, which hands the find actions to the panel and updates the
// rest through menus_. The find handlers may name find_panel_ before it exists, since they read
// the member only when an action fires.
void TForm_Marvik::Build_Edit_Menu() {
  QMenu* edit = menus_.Menu_Bar->addMenu(QStringLiteral("&Edit"));
  edit->setObjectName(QStringLiteral("Menu_Edit"));
  menus_.Menu_Edit = edit;
  auto add = [&](const char* name, const QString& text, const QList<QKeySequence>& keys,
                 std::function<void()> handler) {
    return Add_Action(edit, name, text, keys, std::move(handler));
  };
  using vorlek::Keys;
  using Field_Command = std::function<void(QLineEdit*)>;
  using Editor_Command = std::function<void(QPlainTextEdit*)>;
  // Pairs a line-edit command with its text-editor twin and leaves the choice to Edit_Command at
  // the moment of use. The handler holds both by value, as the parameters are gone when the action
  // fires. The flag is false for Copy and Select All, which therefore also work on a read-only
  // editor.
  auto command = [this](Field_Command field, Editor_Command editor, bool changes_text) {
    return [this, field, editor, changes_text] { Edit_Command(field, editor, changes_text); };
  };
  using QKS = QKeySequence;
  menus_.Action_Undo =
      add("Action_Undo", QStringLiteral("&Undo"), Keys({QKS(Qt::CTRL | Qt::Key_Z)}, QKS::Undo),
          command(&QLineEdit::undo, &QPlainTextEdit::undo, true));
  menus_.Action_Redo =
      add("Action_Redo", QStringLiteral("&Redo"),
          Keys({QKS(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKS(Qt::CTRL | Qt::Key_Y)}, QKS::Redo),
          command(&QLineEdit::redo, &QPlainTextEdit::redo, true));
  edit->addSeparator();
  menus_.Action_Cut =
      add("Action_Cut", QStringLiteral("Cu&t"), Keys({QKS(Qt::CTRL | Qt::Key_X)}, QKS::Cut),
          command(&QLineEdit::cut, &QPlainTextEdit::cut, true));
  menus_.Action_Copy =
      add("Action_Copy", QStringLiteral("&Copy"), Keys({QKS(Qt::CTRL | Qt::Key_C)}, QKS::Copy),
          command(&QLineEdit::copy, &QPlainTextEdit::copy, false));
  menus_.Action_Copy_Picture =
      add("Action_Copy_Picture", QStringLiteral("Copy P&icture"),
          Keys({QKS(Qt::CTRL | Qt::SHIFT | Qt::Key_C)}), [this] { Copy_Picture(); });
  menus_.Action_Paste =
      add("Action_Paste", QStringLiteral("&Paste"), Keys({QKS(Qt::CTRL | Qt::Key_V)}, QKS::Paste),
          command(&QLineEdit::paste, &QPlainTextEdit::paste, true));
  menus_.Action_Select_All = add("Action_Select_All", QStringLiteral("Select &All"),
                                 Keys({QKS(Qt::CTRL | Qt::Key_A)}, QKS::SelectAll),
                                 command(&QLineEdit::selectAll, &QPlainTextEdit::selectAll, false));
  edit->addSeparator();
  // Only these keys: a desktop's own for Find Next may be Ctrl+G, which is Go to Line here.
  menus_.Action_Find = add("Action_Find", QStringLiteral("&Find..."),
                           Keys({QKS(Qt::CTRL | Qt::Key_F)}), [this] { find_panel_->Open(false); });
  menus_.Action_Find_Next = add("Action_Find_Next", QStringLiteral("Find &Next"),
                                Keys({QKS(Qt::Key_F3)}), [this] { find_panel_->Find_Next(); });
  menus_.Action_Find_Previous =
      add("Action_Find_Previous", QStringLiteral("Find Pre&vious"),
          Keys({QKS(Qt::SHIFT | Qt::Key_F3)}), [this] { find_panel_->Find_Previous(); });
  menus_.Action_Replace =
      add("Action_Replace", QStringLiteral("R&eplace..."), Keys({QKS(Qt::CTRL | Qt::Key_H)}),
          [this] { find_panel_->Open(true); });
  edit->addSeparator();
  menus_.Action_Go_To_Line = add("Action_Go_To_Line", QStringLiteral("&Go to Line..."),
                                 Keys({QKS(Qt::CTRL | Qt::Key_G)}), [this] { Go_To_Line(); });
}

void TForm_Marvik::Build_View_Menu() {
  menus_.Menu_View = menus_.Menu_Bar->addMenu(QStringLiteral("&View"));
  menus_.Menu_View->setObjectName(QStringLiteral("Menu_View"));
  menus_.Action_Line_Numbers = Add_Action(menus_.Menu_View, "Action_Line_Numbers",
                                          QStringLiteral("&Line Numbers"), QKeySequence(), [this] {
                                            const bool on = menus_.Action_Line_Numbers->isChecked();
                                            Show_Line_Numbers(on);
                                            vorlek::Settings().setValue(Line_Numbers_Key, on);
                                          });
  menus_.Action_Line_Numbers->setCheckable(true);
  menus_.Action_Fit_To_Window = Add_Action(
      menus_.Menu_View, "Action_Fit_To_Window", QStringLiteral("&Fit to Window"), QKeySequence(),
      [this] { fit_->Set_Fit(menus_.Action_Fit_To_Window->isChecked()); });
  menus_.Action_Full_Screen_Picture =
      Add_Action(menus_.Menu_View, "Action_Full_Screen_Picture",
                 QStringLiteral("F&ull Screen Picture"), QKeySequence(Qt::Key_F11),
                 [this] { fit_->Set_Full_Screen(menus_.Action_Full_Screen_Picture->isChecked()); });
  menus_.Action_Monospace_Font = Add_Action(
      menus_.Menu_View, "Action_Monospace_Font", QStringLiteral("&Monospace Font"), QKeySequence(),
      [this] { fit_->Set_Monospace(menus_.Action_Monospace_Font->isChecked()); });
}

// Needs both menus built, as it uses their actions at once. The panel is made first because
// Update_Edit_Actions, called at the end and from the signals connected here, passes it the shown
// editor.
void TForm_Marvik::Wire_Edit_Tools() {
  find_panel_ = new vorlek::Find_Panel(this);
  connect(find_panel_, &vorlek::Find_Panel::Status_Message, this, &TForm_Marvik::Status_Message);
  // The find keys work in the panel too, which is a window of its own.
  find_panel_->addActions({menus_.Action_Find, menus_.Action_Find_Next, menus_.Action_Find_Previous,
                           menus_.Action_Replace});

  // findChildren sees the editors that exist at this moment; one created later would get neither
  // these connections nor the stored line-number choice applied below.
  for (vorlek::Code_Editor* editor : findChildren<vorlek::Code_Editor*>()) {
    // The flag each signal carries is ignored and the state worked out afresh for the shown
    // editor, because the sender may sit on a page that is not in front.
    auto update = [this] { Update_Edit_Actions(); };
    connect(editor, &QPlainTextEdit::undoAvailable, this, update);
    connect(editor, &QPlainTextEdit::redoAvailable, this, update);
    connect(editor, &QPlainTextEdit::copyAvailable, this, update);
  }
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { Update_Edit_Actions(); });

  const bool numbers = vorlek::Settings().value(Line_Numbers_Key, false).toBool();
  menus_.Action_Line_Numbers->setChecked(numbers);
  // Applied by a direct call: setChecked does not emit triggered, and setting an unchecked action
  // to false emits nothing at all.
  Show_Line_Numbers(numbers);
  Update_Edit_Actions();
}

// Looks the editor up on each call, so the answer follows the tab in front. It is null when there
// is no page or the page holds no Code_Editor, and callers have to allow for that.
vorlek::Code_Editor* TForm_Marvik::Shown_Editor() const {
  QWidget* page = PageControl1->currentWidget();
  return page ? page->findChild<vorlek::Code_Editor*>() : nullptr;
}

void TForm_Marvik::Update_Edit_Actions() {
  vorlek::Code_Editor* editor = Shown_Editor();
  menus_.Show_Editor_State(editor);
  find_panel_->Set_Editor(editor);
}

// focusWidget() gives the child of this window that last took the focus, even one on a page since
// hidden; the visibility test keeps such a field from taking a command meant for the shown editor.
void TForm_Marvik::Edit_Command(const std::function<void(QLineEdit*)>& field_command,
                                const std::function<void(QPlainTextEdit*)>& editor_command,
                                bool changes_text) {
  // A field with the focus edits itself: Ctrl+C in the explorer's index copies from the index.
  if (auto* field = qobject_cast<QLineEdit*>(focusWidget()); field && field->isVisible()) {
    field_command(field);
    return;
  }
  vorlek::Code_Editor* editor = Shown_Editor();
  // Tested here too, since the menu's enabled state is only as fresh as the last
  // Update_Edit_Actions. Copy on a read-only editor passes, Paste stops here.
  if (!editor || (changes_text && editor->isReadOnly())) return;
  editor_command(editor);
}

void TForm_Marvik::Go_To_Line() {
  vorlek::Code_Editor* editor = Shown_Editor();
  if (!editor) return;
  const int lines = editor->blockCount();
  const std::optional<int> line = prompts.Ask_Number(
      QStringLiteral("Go to Line"), QStringLiteral("Line number (1 to %1):").arg(lines),
      editor->textCursor().blockNumber() + 1, 1, lines);
  if (!line) return;
  // A document has at least one block, so the clamp's range is never reversed. A cursor built from
  // a block stands at its start with nothing selected.
  QTextCursor at(editor->document()->findBlockByNumber(std::clamp(*line, 1, lines) - 1));
  editor->setTextCursor(at);
  editor->centerCursor();
  editor->setFocus(Qt::OtherFocusReason);
}

void TForm_Marvik::Show_Line_Numbers(bool on) {
  for (vorlek::Code_Editor* editor : findChildren<vorlek::Code_Editor*>())
    editor->Set_Line_Numbers(on);
}

namespace vorlek {

// A null editor switches off every action named here, because each flag tests for it before the
// pointer is used. For a read-only editor with a selection, Copy, Select All, Go to Line and the
// find actions are on, while Undo, Redo, Cut, Paste and Replace are off.
void Window_Menus::Show_Editor_State(const QPlainTextEdit* editor) {
  const bool shown = editor != nullptr;
  const bool editable = shown && !editor->isReadOnly();
  const bool selection = shown && editor->textCursor().hasSelection();
  Action_Undo->setEnabled(editable && editor->document()->isUndoAvailable());
  Action_Redo->setEnabled(editable && editor->document()->isRedoAvailable());
  Action_Cut->setEnabled(editable && selection);
  Action_Copy->setEnabled(selection);
  Action_Paste->setEnabled(editable);
  Action_Select_All->setEnabled(shown);
  Action_Find->setEnabled(shown);
  Action_Find_Next->setEnabled(shown);
  Action_Find_Previous->setEnabled(shown);
  Action_Replace->setEnabled(editable);
  Action_Go_To_Line->setEnabled(shown);
}

}  // namespace vorlek
