// Find and Replace: a small tool window beside the workbench that searches the editor of the page
// shown. It never blocks: the window stays usable while it is open, and Find Next and Find
// Previous work with its last search while it is closed.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vorlek {

class Find_Panel : public QWidget {
  Q_OBJECT

 public:
  explicit Find_Panel(QWidget* window);

  // The editor searched: the shown page's, or none. Replacing needs one that is not read-only.
  void Set_Editor(QPlainTextEdit* editor);

  // Shows the panel, with the Replace field or without, the editor's selection (one line) as the
  // search, and the focus in the Find field.
  void Open(bool replace);
  void Close();  // hides it and gives the focus back to the editor

  // Each says in the status line what it did; false when there was nothing to do or no match.
  bool Find_Next() { return Find(false); }
  bool Find_Previous() { return Find(true); }
  bool Replace();     // the selected match replaced, then the next one found
  int Replace_All();  // every match, as one step of the editor's undo; the number replaced
  QString Search() const;
  bool Match_Case() const;

 signals:
  void Status_Message(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  bool Find(bool backward);
  bool Selection_Matches() const;
  bool Can_Replace() const;
  void Update_Buttons();

  QPointer<QPlainTextEdit> editor_;
  QLineEdit* Edit_Find;
  QLabel* Text_Replace;
  QLineEdit* Edit_Replace;
  QCheckBox* CheckBox_Match_Case;
  QPushButton* Button_Find_Next;
  QPushButton* Button_Find_Previous;
  QPushButton* Button_Replace;
  QPushButton* Button_Replace_All;
  QPushButton* Button_Close;
};

}  // namespace vorlek
