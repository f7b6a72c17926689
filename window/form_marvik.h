// The workbench's one window: seven pages, the picture of the video zone, Run, the conversions,
// the documentation pages and the memory explorer. It owns the machine and the worker.
//
// The code is split by job: form_marvik_controls.cpp builds the pages and connects the controls,
// form_marvik.cpp holds Run, the conversions, the picture and the worker's hand-over, and
// explorer_page.cpp the memory explorer's handlers.
#pragma once

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "machine/command_table.h"
#include "machine/dispatch.h"
#include "machine/engine.h"
#include "machine/machine.h"
#include "window/line_view.h"
#include "window/video_view.h"
#include "window_model/explorer_model.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The looks of one explorer panel.
struct Panel_Looks {
  QColor background;
  QColor font;
  QFrame::Shadow bevel;
};

class TForm_Marvik : public QWidget, public kvelta::Front_End {
  Q_OBJECT

 public:
  explicit TForm_Marvik(QWidget* parent = nullptr);
  ~TForm_Marvik() override;

  // How messages reach the user; tests replace it to read them without a modal box.
  std::function<void(const QString&)> Show_Message;

  // Handlers. Each one that the user can trigger runs through Guarded, so an error becomes a
  // message and the window stays usable.
  void FormCreate();
  void Button_RunClick();
  void Button_toCodeIdClick();
  void Button_toCodeClick();
  void Button_ScreenshotClick();
  void CheckBox_ShowMouseChange();
  void Image_VideoMouseMove(int X, int Y);
  void Paint_Video();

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

  // The worker's side of the hand-over of picture routines.
  void Routine_Posted() override;
  void Execute_Routine(kvelta::Host_Routine routine) override;
  void Run_Ended() override;

  // State, open to tests and benchmarks.
  kvelta::Machine machine;
  vorlek::Explorer_Model explorer{machine};
  const kvelta::Command_Table& Table() const { return *table_; }
  kvelta::Engine* Engine() { return engine_.get(); }
  const QImage& Picture() const { return Image_Video->Picture(); }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs a handler; an error it raises is shown as a message instead of ending the program.
  template <class Handler>
  void Guarded(Handler&& handler) {
    try {
      handler();
    } catch (const std::bad_alloc&) {
      Show_Message(QStringLiteral("Not enough memory."));
    } catch (const std::exception& e) {
      Show_Message(QString::fromUtf8(e.what()));
    } catch (...) {
      Show_Message(QStringLiteral("Unknown error"));
    }
  }
  // A click of the button runs the handler through Guarded.
  void On_Click(QAbstractButton* button, void (TForm_Marvik::*handler)());

  void Build_Controls();
  void Build_Explorer_Page();
  void Write_Readme_Pages();
  void Size_Picture();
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

  const kvelta::Command_Table* table_ = nullptr;
  std::unique_ptr<kvelta::Dispatch> dispatch_;

  // Explorer panel colours, set at creation.
  QColor Color_Panel_Selected, Color_Font_Selected, Color_Panel, Color_Font;
  vorlek::Click_Panel* panels_[kvelta::Zona_Count] = {};

  vorlek::Line_View code_lines_{nullptr}, id_lines_{nullptr};
  std::vector<vorlek::Line_View> readme_lines_;

  bool in_run_ = false;   // Run is in progress: a click processed inside it is ignored
  bool closing_ = false;  // the window was closed: nothing may start a run any more

  // Last member: destroyed first, so the worker ends while everything it uses still exists.
  std::unique_ptr<kvelta::Engine> engine_;
};
