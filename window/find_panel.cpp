/*
 * Builds the tool window with its search and replace fields and runs the searches on a text editor
 * handed in from outside. Both find directions go through Find, which reads the fields at each
 * call, moves the editor's cursor to the match and reports by Status_Message. Replace works on the
 * editor's selection and then calls Find_Next, while Replace_All walks the document itself.
 * Set_Editor has to be called before a search can do anything, and the editor may be destroyed
 * later, because the QPointer to it then turns null and the methods check for that.
 */
#include "window/find_panel.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

namespace vorlek {

namespace {

QPushButton* Make_Button(QWidget* parent, const char* name, const QString& caption) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

Find_Panel::Find_Panel(QWidget* window) : QWidget(window, Qt::Tool) {
  setObjectName(QStringLiteral("Find_Panel"));
  setWindowTitle(QStringLiteral("Find"));
  setWindowModality(Qt::NonModal);

  auto* find_label = new QLabel(QStringLiteral("Fi&nd:"), this);
  Edit_Find = new QLineEdit(this);
  Edit_Find->setObjectName(QStringLiteral("Edit_Find"));
  find_label->setBuddy(Edit_Find);
  Text_Replace = new QLabel(QStringLiteral("Re&place with:"), this);
  Text_Replace->setObjectName(QStringLiteral("Text_Replace"));
  Edit_Replace = new QLineEdit(this);
  Edit_Replace->setObjectName(QStringLiteral("Edit_Replace"));
  Text_Replace->setBuddy(Edit_Replace);
  CheckBox_Match_Case = new QCheckBox(QStringLiteral("&Match case"), this);
  CheckBox_Match_Case->setObjectName(QStringLiteral("CheckBox_Match_Case"));

  Button_Find_Next = Make_Button(this, "Button_Find_Next", QStringLiteral("Find &Next"));
  Button_Find_Previous =
      Make_Button(this, "Button_Find_Previous", QStringLiteral("Find Pre&vious"));
  Button_Replace = Make_Button(this, "Button_Replace", QStringLiteral("&Replace"));
  Button_Replace_All = Make_Button(this, "Button_Replace_All", QStringLiteral("Replace &All"));
  Button_Close = Make_Button(this, "Button_Close", QStringLiteral("Close"));

  auto* fields = new QGridLayout;
  fields->addWidget(find_label, 0, 0);
  fields->addWidget(Edit_Find, 0, 1);
  fields->addWidget(Text_Replace, 1, 0);
  fields->addWidget(Edit_Replace, 1, 1);
  fields->addWidget(CheckBox_Match_Case, 2, 1);
  fields->setRowStretch(3, 1);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b :
       {Button_Find_Next, Button_Find_Previous, Button_Replace, Button_Replace_All, Button_Close})
    buttons->addWidget(b);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields, 1);
  layout->addLayout(buttons);
  Edit_Find->setMinimumWidth(220);

  // Return finds the next match from either field; even in the replacement field it changes no
  // text.
  connect(Edit_Find, &QLineEdit::returnPressed, this, [this] { Find_Next(); });
  connect(Edit_Replace, &QLineEdit::returnPressed, this, [this] { Find_Next(); });
  connect(Button_Find_Next, &QPushButton::clicked, this, [this] { Find_Next(); });
  connect(Button_Find_Previous, &QPushButton::clicked, this, [this] { Find_Previous(); });
  connect(Button_Replace, &QPushButton::clicked, this, [this] { Replace(); });
  connect(Button_Replace_All, &QPushButton::clicked, this, [this] { Replace_All(); });
  connect(Button_Close, &QPushButton::clicked, this, &Find_Panel::Close);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setObjectName(QStringLiteral("Shortcut_Close_Find"));
  connect(escape, &QShortcut::activated, this, &Find_Panel::Close);
  // No editor is set yet, so the four search and replace buttons start disabled.
  Update_Buttons();
}

// The buttons are refreshed only here and at construction, so call this again when the editor's
// read-only state changes.
void Find_Panel::Set_Editor(QPlainTextEdit* editor) {
  editor_ = editor;
  Update_Buttons();
}

QString Find_Panel::Search() const {
  return Edit_Find->text();
}
bool Find_Panel::Match_Case() const {
  return CheckBox_Match_Case->isChecked();
}

bool Find_Panel::Can_Replace() const {
  return editor_ && !editor_->isReadOnly();
}

void Find_Panel::Update_Buttons() {
  Button_Find_Next->setEnabled(editor_);
  Button_Find_Previous->setEnabled(editor_);
  Button_Replace->setEnabled(Can_Replace());
  Button_Replace_All->setEnabled(Can_Replace());
}

void Find_Panel::Open(bool replace) {
  if (editor_) {
    // A selection within one line is what the user most likely looks for.
    const QString selected = editor_->textCursor().selectedText();
    // Qt gives line breaks in selected text as these separators, not as a newline. A selection
    // over several lines leaves the last search in the field.
    if (!selected.isEmpty() && !selected.contains(QChar::ParagraphSeparator) &&
        !selected.contains(QChar::LineSeparator))
      Edit_Find->setText(selected);
  }
  setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
  for (QWidget* part :
       {static_cast<QWidget*>(Text_Replace), static_cast<QWidget*>(Edit_Replace),
        static_cast<QWidget*>(Button_Replace), static_cast<QWidget*>(Button_Replace_All)})
    part->setVisible(replace);
  // Done after the parts are shown or hidden, since the move below needs the final width.
  adjustSize();
  // A panel already open stays where the user put it.
  if (!isVisible()) {
    // Beside the top right corner of the workbench, where it hides the least of a page's text.
    const QWidget* window = parentWidget()->window();
    const QRect frame = window->frameGeometry();
    move(frame.right() - width() - 40, frame.top() + 90);
  }
  show();
  raise();
  activateWindow();
  Edit_Find->setFocus(Qt::OtherFocusReason);
  Edit_Find->selectAll();
}

// The button and Escape go through close(), so closeEvent hands back the focus just as when the
// window's own frame closes it.
void Find_Panel::Close() {
  close();
}

void Find_Panel::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!editor_) return;
  editor_->window()->activateWindow();
  editor_->setFocus(Qt::OtherFocusReason);
}

bool Find_Panel::Find(bool backward) {
  if (!editor_) return false;
  const QString text = Search();
  if (text.isEmpty()) {  // nothing to look for yet: ask for it
    // Opening may fill the field from the editor's selection, but this call still ends without
    // searching. A visible panel is not reopened, which keeps its Replace fields as they are.
    if (!isVisible()) Open(false);
    activateWindow();
    Edit_Find->setFocus(Qt::OtherFocusReason);
    return false;
  }
  QTextDocument::FindFlags flags;
  if (Match_Case()) flags |= QTextDocument::FindCaseSensitively;
  if (backward) flags |= QTextDocument::FindBackward;
  QTextDocument* doc = editor_->document();
  QTextCursor found = doc->find(text, editor_->textCursor(), flags);
  bool wrapped = false;
  // The second search covers the whole document from its start, or from its end when going
  // backward. A sole match that is already selected is therefore found again and reported as
  // wrapped.
  if (found.isNull()) {
    QTextCursor from(doc);
    if (backward) from.movePosition(QTextCursor::End);
    found = doc->find(text, from, flags);
    wrapped = !found.isNull();
  }
  if (found.isNull()) {
    emit Status_Message(QStringLiteral("Not found: ") + text);
    return false;
  }
  // A match out of sight comes to the middle of the view, one in sight stays where it is.
  const bool in_sight = editor_->viewport()->rect().contains(editor_->cursorRect(found));
  // Setting the cursor can scroll the view, so whether the match was in sight has to be worked out
  // before this.
  editor_->setTextCursor(found);
  if (!in_sight) editor_->centerCursor();
  emit Status_Message(wrapped ? QStringLiteral("Search wrapped.") : QString());
  return true;
}

// Uses the editor without a check, so the caller must know that there is one. The whole selection
// must equal the search: with "cat" sought, a selected "cats" does not count.
bool Find_Panel::Selection_Matches() const {
  const QString selected = editor_->textCursor().selectedText();
  return !selected.isEmpty() &&
         selected.compare(Search(), Match_Case() ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// The result tells whether text was replaced, not whether another match follows. With "cat cat",
// the cursor at the start and nothing selected, the first call only selects the first "cat" and
// returns false; the second replaces it, selects the other and returns true.
bool Find_Panel::Replace() {
  if (!Can_Replace() || Search().isEmpty()) return false;
  const bool replacing = Selection_Matches();
  if (replacing) {
    QTextCursor at = editor_->textCursor();
    at.insertText(Edit_Replace->text());
    // The cursor now stands after the inserted text, so the search that follows goes on from
    // there.
    editor_->setTextCursor(at);
  }
  Find_Next();
  return replacing;
}

// Starts at the top of the document wherever the editor's cursor is, and does not wrap.
int Find_Panel::Replace_All() {
  if (!Can_Replace() || Search().isEmpty()) return 0;
  const QString text = Search();
  const QString replacement = Edit_Replace->text();
  QTextDocument::FindFlags flags;
  if (Match_Case()) flags |= QTextDocument::FindCaseSensitively;
  QTextDocument* doc = editor_->document();
  // One edit block: a single Undo brings every match back.
  QTextCursor undo_step(doc);
  // The block belongs to the document, so edits made through the other cursors below join it. It
  // must be closed on every way out.
  undo_step.beginEditBlock();
  int count = 0;
  // Each search starts after the text put in, so a replacement that holds the search is no match.
  for (QTextCursor found = doc->find(text, 0, flags); !found.isNull();
       found = doc->find(text, found, flags)) {
    // Inserting replaces the selected match and leaves the cursor behind the new text. Replacing
    // "a" by "aa" in "a a" thus gives "aa aa" and a count of 2, and the loop ends.
    found.insertText(replacement);
    ++count;
  }
  undo_step.endEditBlock();
  emit Status_Message(QStringLiteral("Replaced %1.").arg(count));
  return count;
}

}  // namespace vorlek
