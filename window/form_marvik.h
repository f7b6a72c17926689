// The workbench's one window: seven pages, the picture of the video zone, Run, the conversions,
// the documentation pages and the memory explorer, and around them the menus, the Debug page and
// the status line. It owns the machine; the run control owns the worker.
//
// The code is split by job: form_marvik_controls.cpp builds the pages and connects the controls,
// menus.cpp the menu bar above them, form_marvik.cpp holds the conversions, the picture's files
// and the Run menu's state and status line, explorer_page.cpp the memory explorer's handlers,
// program_file.cpp the document (open, save, recent files, examples, the unsaved-changes
// question), autosave.cpp the recovery file. Run_Control (run_control.h) runs the programs, with
// Stop, Pause, Step, Run to Cursor, the breakpoints and the pictures; Debug_Page (debug_page.h) is
// the Debug page.
#pragma once

#include <QColor>
#include <QFrame>
#include <QKeySequence>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/command_table.h"
#include "machine/machine.h"
#include "window/code_marks.h"
#include "window/debug_page.h"
#include "window/guarded.h"
#include "window/line_view.h"
#include "window/prompts.h"
#include "window/run_control.h"
#include "window/video_view.h"
#include "window_model/explorer_model.h"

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

// The looks of one explorer panel.
struct Panel_Looks {
  QColor background;
  QColor font;
  QFrame::Shadow bevel;
};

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

  // The document: the Code page, or the Code Id page for a .kvid file.
  void New_Document();
  bool Open_File(const QString& path);  // asks about unsaved changes first; false if not opened
  void Open_Example(const QString& path);
  bool Save_Document();     // false when not saved (cancelled or failed)
  bool Save_Document_As();  // likewise
  void Save_Picture_As();
  QString Document_Path() const { return path_; }
  bool Document_Modified() const;
  // The example programs, from the installed data folder or the source tree.
  static QStringList Example_Files();
  // The Open Recent list (absolute paths, newest first), kept in the settings.
  static QStringList Recent_Files();
  static void Set_Recent_Files(const QStringList& list);

  // Recovery: the texts of both pages while either has unsaved changes.
  void Write_Recovery();
  void Offer_Recovery();
  QString Recovery_Path() const { return recovery_path_; }
  static QString Recovery_Folder();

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
  void Toggle_Breakpoint_Click() { runs_->Toggle_Breakpoint(); }

  // The memory explorer. Panel_ExploreRAM_CyclesClick serves the clicks of all five panels.
  void Panel_ExploreRAM_CyclesClick(QWidget* panel);
  void Repaint_Panel_ExploreRAM_Zona();
  Panel_Looks Set_Panel_Colors(bool selected) const;
  void Show_ExploreRAM_Count();
  void Do_ExploreRAM();
  void Get_ExploreRAM_Edit();
  void Button_ExploreRAM_ShowClick();
  void Change_ExploreRAM(int64_t step);
  void Button_ExploreRAM_Index_Minus1Click() { Change_ExploreRAM(-1); }
  void Button_ExploreRAM_Index_Plus1Click() { Change_ExploreRAM(+1); }
  void Button_ExploreRAM_Index_Minus10Click() { Change_ExploreRAM(-10); }
  void Button_ExploreRAM_Index_Plus10Click() { Change_ExploreRAM(+10); }

  // State, open to tests and benchmarks.
  kvelta::Machine machine;
  vorlek::Explorer_Model explorer{machine};
  const kvelta::Command_Table& Table() const { return *table_; }
  vorlek::Run_Control& Runs() { return *runs_; }
  kvelta::Engine* Engine() { return runs_->Engine(); }
  const QImage& Picture() const { return Image_Video->Picture(); }
  vorlek::Run_State Shown_Run_State() const { return runs_->State(); }
  vorlek::Code_Marks& Marks() { return *code_marks_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs a handler; an error it raises is shown as a message instead of ending the program.
  template <class Handler>
  void Guarded(Handler&& handler) {
    vorlek::Guarded(prompts, std::forward<Handler>(handler));
  }
  // A click of the button runs the handler through Guarded.
  void On_Click(QAbstractButton* button, void (TForm_Marvik::*handler)());

  void Build_Controls();
  void Build_Explorer_Page();
  void Wire_Run_Control();
  void Build_Menus();
  QAction* Add_Action(QMenu* menu, const char* name, const QString& text, const QKeySequence& keys,
                      std::function<void()> handler);
  void Fill_Recent_Menu();
  void Fill_Examples_Menu();
  void Open_Recent(const QString& path);

  // The document's pieces.
  QPlainTextEdit* Document_Editor() const;
  QPlainTextEdit* Other_Editor() const;
  bool Maybe_Save(const QString& doing);  // the unsaved-changes question; false: cancelled
  bool Read_Program_File(const QString& path, QByteArray& bytes);
  void Load_Document(const QByteArray& bytes, bool code_id, const QString& path,
                     const QString& example);
  bool Write_Program_File(const QString& path);
  void Saved();  // the document was written to path_
  void Remember_Recent(const QString& path);
  void Update_Title();
  void Focus_Document();
  void Changed();  // an editor's text changed
  void Remove_Recovery();
  void Quit() { close(); }
  void Open_Dialog();
  void Screenshot_Shortcut();
  void Write_Readme_Pages();

  // A start that Run has taken: the warning gone, the picture's actions on, the texts kept in
  // the recovery file; Run (not the debugger's starts) shows the Video page at once.
  void Run_Starting(bool to_video);
  void Update_Run_Control();  // the actions' states and the status line
  void Status_Message(const QString& text);
  using Converter = std::vector<std::string> (*)(const std::vector<std::string>&,
                                                 const kvelta::Command_Table&);
  // One direction of the conversion, from a source editor to the other page's editor.
  void Convert(QPlainTextEdit* source, QLabel* warning_text, QLabel* warning_label,
               std::string_view empty_message, QWidget* target_page, vorlek::Line_View& target,
               Converter convert);
  void Show_Warning(QLabel* text, QLabel* label, std::string_view message);
  static void Hide_Warning(QLabel* text, QLabel* label);

  // The text views as lists of lines.
  void Clear_Readme() { readme_lines_[0].Clear(); }
  void Print_Readme(const std::string& line) { readme_lines_[0].Print(line); }
  void Empty_Readme() { readme_lines_[0].Empty(); }
  void Clear_Readme2() { readme_lines_[1].Clear(); }
  void Print_Readme2(const std::string& line) { readme_lines_[1].Print(line); }
  void Empty_Readme2() { readme_lines_[1].Empty(); }
  void Clear_Readme3() { readme_lines_[2].Clear(); }
  void Print_Readme3(const std::string& line) { readme_lines_[2].Print(line); }
  void Empty_Readme3() { readme_lines_[2].Empty(); }

  // Every control carries its member's name as its object name; tests find them by it.
  QTabWidget* PageControl1;
  QWidget* TabSheet_Video;
  QWidget* TabSheet_Code;
  QWidget* TabSheet_Readme;
  QWidget* TabSheet_CodeId;
  QWidget* TabSheet_Readme2;
  QWidget* TabSheet_Readme3;
  QWidget* TabSheet_ExploreRAM;
  vorlek::Debug_Page* TabSheet_Debug;

  vorlek::Video_View* Image_Video;
  QCheckBox* CheckBox_ShowMouse;
  QPushButton* Button_Screenshot;

  QPlainTextEdit* Memo_Code;
  QPushButton* Button_Run;
  QLabel* Text_Code_Warning;
  QLabel* Label_Code_Warning;
  QPushButton* Button_toCodeId;

  QPlainTextEdit* Memo_Readme;

  QPlainTextEdit* Memo_CodeId;
  QPushButton* Button_toCode;
  QLabel* Text_CodeId_Warning;
  QLabel* Label_CodeId_Warning;

  QPlainTextEdit* Memo_Readme2;
  QPlainTextEdit* Memo_Readme3;

  QLabel* Label_ExploreRAM_Count;
  QLabel* Text_ExploreRAM_Zona;
  vorlek::Click_Panel* Panel_ExploreRAM_User;
  vorlek::Click_Panel* Panel_ExploreRAM_Cycles;
  vorlek::Click_Panel* Panel_ExploreRAM_Video;
  vorlek::Click_Panel* Panel_ExploreRAM_System;
  vorlek::Click_Panel* Panel_ExploreRAM_Code;
  QLabel* Text_ExploreRAM_Index;
  QLineEdit* Edit_ExploreRAM_Index;
  QLabel* Text_ExploreRAM_Navigation;
  QPushButton* Button_ExploreRAM_Show;
  QPushButton* Button_ExploreRAM_Index_Minus1;
  QPushButton* Button_ExploreRAM_Index_Plus1;
  QPushButton* Button_ExploreRAM_Index_Minus10;
  QPushButton* Button_ExploreRAM_Index_Plus10;
  QLabel* Text_ExploreRAM_Value;
  QLabel* Label_ExploreRAM_Value_HEX;
  QLabel* Label_ExploreRAM_Value_DEC;
  QLabel* Label_ExploreRAM_Value_ASCII;
  QLabel* Text_ExploreRAM_Description;
  QLabel* Label_ExploreRAM_Description;

  QStatusBar* Status_Bar = nullptr;
  QLabel* Label_Status = nullptr;  // what the machine does

  const kvelta::Command_Table* table_ = nullptr;

  // Explorer panel colours, set at creation.
  QColor Color_Panel_Selected, Color_Font_Selected, Color_Panel, Color_Font;
  vorlek::Click_Panel* panels_[kvelta::Zona_Count] = {};

  vorlek::Line_View code_lines_{nullptr}, id_lines_{nullptr};
  std::vector<vorlek::Line_View> readme_lines_;

  QMenuBar* Menu_Bar = nullptr;
  QMenu* Menu_Recent = nullptr;
  QMenu* Menu_Examples = nullptr;
  QAction* Action_Screenshot = nullptr;
  QAction* Action_Save_Picture = nullptr;
  QAction* Action_Stop = nullptr;
  QAction* Action_Pause = nullptr;
  QAction* Action_Step = nullptr;
  QAction* Action_Step_100 = nullptr;
  QAction* Action_Run_To_Cursor = nullptr;
  QAction* Action_Toggle_Breakpoint = nullptr;
  QShortcut* Shortcut_Stop_Escape = nullptr;  // Esc stops the program while the Video page shows

  QString path_;              // the document's file; empty while untitled
  QString example_;           // the example an untitled document was copied from
  bool code_id_doc_ = false;  // the document is the Code Id page
  bool crlf_ = false;         // write line ends as CRLF, as the file had them
  QTimer autosave_;              // runs from the first unsaved change until the recovery is written
  QString recovery_path_;        // this window's recovery file, once written
  bool recovery_stale_ = false;  // the texts changed since the recovery file was written
  std::unique_ptr<QLockFile> recovery_lock_;  // held while the recovery file is this window's

  vorlek::Code_Marks* code_marks_ = nullptr;  // owned by Memo_Code

  // Last member: destroyed first, so the worker ends while everything it uses still exists.
  std::unique_ptr<vorlek::Run_Control> runs_;
};
