// The workbench's one window: seven pages, the picture of the video zone, Run, the conversions,
// the documentation pages and the memory explorer, and around them the menus, the Debug page and
// the status line. It owns the machine; the run control owns the worker.
//
// The code is split by job: form_marvik_controls.cpp builds the pages and connects the controls,
// menus.cpp the menu bar above them, form_marvik.cpp the conversions, the picture's files and the
// Run menu's state and status line. The parts own their state: Run_Control (run_control.h) runs
// the programs, with Stop, Pause, Step, Run to Cursor, the breakpoints and the pictures;
// Debug_Page is the Debug page; Program_Document the document, Recovery_Keeper its recovery file
// and Explorer_Page the memory explorer.
#pragma once

#include <QKeySequence>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/command_table.h"
#include "machine/machine.h"
#include "window/code_editor.h"
#include "window/code_help.h"
#include "window/code_marks.h"
#include "window/conversion_job.h"
#include "window/debug_page.h"
#include "window/editor_text.h"
#include "window/explorer_page.h"
#include "window/find_panel.h"
#include "window/fit_layout.h"
#include "window/guarded.h"
#include "window/menus.h"
#include "window/program_document.h"
#include "window/prompts.h"
#include "window/readme_views.h"
#include "window/recording.h"
#include "window/recovery_keeper.h"
#include "window/run_control.h"
#include "window/video_view.h"

class QAbstractButton;
class QAction;
class QCheckBox;
class QMenu;
class QMenuBar;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QShortcut;
class QStatusBar;
class QTabWidget;

class TForm_Marvik : public QWidget {
  Q_OBJECT

 public:
  explicit TForm_Marvik(QWidget* parent = nullptr);
  ~TForm_Marvik() override;

  // How the window speaks to the user; tests replace its members to answer without a modal box.
  using Answer = vorlek::Prompts::Answer;
  using File_Choice = vorlek::Prompts::File_Choice;
  vorlek::Prompts prompts;

  // Once the window is shown: opens the first file named on the command line, then offers to
  // restore the work of a workbench that ended without saving it.
  void Start(const QStringList& files);

  // The document: the Code page, or the Code Id page for a .kvid file; and its recovery file.
  vorlek::Program_Document& Document() { return *document_; }
  vorlek::Recovery_Keeper& Recovery() { return *recovery_; }
  void Save_Picture_As();
  void Copy_Picture();            // Edit > Copy Picture: the picture shown, to the clipboard
  void Record_Animation_Click();  // Run > Record Animation: starts or ends a recording

  // Handlers. Each one that the user can trigger runs through Guarded, so an error becomes a
  // message and the window stays usable.
  void FormCreate();
  void Button_RunClick() { runs_->Run(); }
  void Button_toCodeIdClick();
  void Button_toCodeClick();
  void Button_ScreenshotClick();
  void CheckBox_ShowMouseChange();
  void Image_VideoMouseMove(int X, int Y);
  void Paint_Video() { runs_->Paint_Video(); }

  // Run control. Step while idle starts the program paused before its first character; Run to
  // Cursor while idle starts it and pauses before the caret's position.
  void Stop_Click() { runs_->Stop(); }
  void Pause_Click() { runs_->Pause(); }  // pauses a running program, continues a paused one
  void Step_Click(uint64_t steps) { runs_->Step(steps); }
  void Run_To_Cursor_Click() { runs_->Run_To_Cursor(); }
  // F5: a paused program continues; otherwise as Run, from the Code Id page too.
  void Run_Or_Continue();
  void Toggle_Breakpoint_Click() { runs_->Toggle_Breakpoint(); }

  // State, open to tests and benchmarks.
  kvelta::Machine machine;
  vorlek::Explorer_Page& Explorer() { return *TabSheet_ExploreRAM; }
  const kvelta::Command_Table& Table() const { return *table_; }
  vorlek::Run_Control& Runs() { return *runs_; }
  kvelta::Engine* Engine() { return runs_->Engine(); }
  const QImage& Picture() const { return Image_Video->Picture(); }
  vorlek::Run_State Shown_Run_State() const { return runs_->State(); }
  vorlek::Code_Marks& Marks() { return *code_marks_; }
  vorlek::Code_Help& Help() { return *code_help_; }
  vorlek::Conversion& Conversions() { return *conversion_; }

  // The caret to where the last run stopped short, on the Code page.
  void Go_To_Last_Stop();
  void Set_Colour_Code(bool on);  // View > Colour Code, kept in the settings

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs a handler; an error it raises is shown as a message instead of ending the program.
  template <class Handler>
  void Guarded(Handler&& handler) {
    vorlek::Guarded(prompts, std::forward<Handler>(handler));
  }
  // A click of the button runs the handler through Guarded.
  void On_Click(QAbstractButton* button, void (TForm_Marvik::*handler)());

  void Build_Controls();
  void Describe_Controls();  // the words a screen reader says of each control
  void Wire_Run_Control();
  void Wire_Recording();
  void Build_Menus();
  // An action of the menu with its keys (the first is the one the menu shows), working on every
  // page whatever has the focus.
  QAction* Add_Action(QMenu* menu, const char* name, const QString& text,
                      const QList<QKeySequence>& keys, std::function<void()> handler);
  QAction* Add_Action(QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                      std::function<void()> handler) {
    return Add_Action(menu, name, text, QList<QKeySequence>{key}, std::move(handler));
  }
  void Fill_Recent_Menu();
  void Fill_Examples_Menu();

  // Edit and View (edit_menu.cpp): the Edit menu acts on the editor of the page shown, or on a
  // field with the focus, whose own editing comes first.
  void Build_Edit_Menu();
  void Build_View_Menu();
  void Wire_Edit_Tools();  // once the editors exist
  vorlek::Code_Editor* Shown_Editor() const;
  void Update_Edit_Actions();
  void Edit_Command(const std::function<void(QLineEdit*)>& field_command,
                    const std::function<void(QPlainTextEdit*)>& editor_command, bool changes_text);
  void Go_To_Line();
  void Show_Line_Numbers(bool on);

  void Focus_Document();  // the document's page shown, its editor with the focus
  void Offer_Recovery();  // a restore chosen is applied to the document
  void Quit() { close(); }
  void Screenshot_Shortcut();

  // A start that Run has taken: the warning gone, the picture's actions on, the texts kept in
  // the recovery file; Run (not the debugger's starts) shows the Video page at once.
  void Run_Starting(bool to_video);
  void Update_Run_Control();  // the actions' states and the status line
  void Status_Message(const QString& text);
  // The status line's help: the character at the Code page's caret while that page shows, else
  // where the last run stopped (a link that goes there).
  void Show_Help_Line();
  void Show_Last_Stop();         // in the margin, on the status line and in the Run menu
  void Show_Paused_Character();  // the Code page, the paused character in sight
  using Converter = std::vector<std::string> (*)(const std::vector<std::string>&,
                                                 const kvelta::Command_Table&);
  // One direction of the conversion, from a source editor to the other page's editor.
  void Convert(QPlainTextEdit* source, QLabel* warning_text, QLabel* warning_label,
               std::string_view empty_message, QWidget* target_page, vorlek::Line_View& target,
               Converter convert);
  void Show_Warning(QLabel* text, QLabel* label, std::string_view message);
  static void Hide_Warning(QLabel* text, QLabel* label);

  // Every control carries its member's name as its object name; tests find them by it.
  QTabWidget* PageControl1;
  QWidget* TabSheet_Video;
  QWidget* TabSheet_Code;
  QWidget* TabSheet_Readme;
  QWidget* TabSheet_CodeId;
  QWidget* TabSheet_Readme2;
  QWidget* TabSheet_Readme3;
  vorlek::Explorer_Page* TabSheet_ExploreRAM;  // the memory explorer, built by itself
  vorlek::Debug_Page* TabSheet_Debug;

  vorlek::Video_View* Image_Video;
  QCheckBox* CheckBox_ShowMouse;
  QPushButton* Button_Screenshot;

  vorlek::Code_Editor* Memo_Code;
  QPushButton* Button_Run;
  QLabel* Text_Code_Warning;
  QLabel* Label_Code_Warning;
  QPushButton* Button_toCodeId;

  vorlek::Code_Editor* Memo_CodeId;
  QPushButton* Button_toCode;
  QLabel* Text_CodeId_Warning;
  QLabel* Label_CodeId_Warning;

  QStatusBar* Status_Bar = nullptr;
  QLabel* Label_Status = nullptr;  // what the machine does
  QLabel* Label_Help = nullptr;    // the caret's character, or where the last run stopped
  QString caret_help_;

  const kvelta::Command_Table* table_ = nullptr;

  vorlek::Line_View code_lines_{nullptr}, id_lines_{nullptr};
  std::unique_ptr<vorlek::Readme_Views> readme_;  // the three documentation pages

  vorlek::Window_Menus menus_;

  std::unique_ptr<vorlek::Program_Document> document_;
  std::unique_ptr<vorlek::Recovery_Keeper> recovery_;
  std::unique_ptr<vorlek::Conversion> conversion_;  // a big text's, in the background

  vorlek::Code_Marks* code_marks_ = nullptr;  // owned by Memo_Code
  vorlek::Code_Help* code_help_ = nullptr;    // owned by code_marks_
  vorlek::Find_Panel* find_panel_ = nullptr;  // owned by the window
  vorlek::Fit_Layout* fit_ = nullptr;         // owned by PageControl1

  // Last member: destroyed first, so the worker ends while everything it uses still exists.
  std::unique_ptr<vorlek::Run_Control> runs_;
  // After the worker has ended and before the run control goes, it lets go of the engine.
  std::unique_ptr<vorlek::Recording> recording_;
};
