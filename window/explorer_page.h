// The Explore RAM page: the five zone panels, the index field, the step buttons and the read-outs
// of one cell. The rules are Explorer_Model's; the page lays out its controls and shows what the
// model says.
#pragma once

#include <QColor>
#include <QFrame>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "window/prompts.h"
#include "window/video_view.h"
#include "window_model/explorer_model.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace vorlek {

// The looks of one explorer panel.
struct Panel_Looks {
  QColor background;
  QColor font;
  QFrame::Shadow bevel;
};

class Explorer_Page : public QWidget {
 public:
  // Built inside `parent`, whose font and palette it takes; shows the user zone.
  Explorer_Page(const kvelta::Machine& machine, Prompts& prompts, QWidget* parent);

  Explorer_Model& Model() { return explorer_; }
  // Run loaded a program into the code zone: its count is shown anew if that zone is shown.
  void Code_Loaded();
  // Whether the machine may be read now: not while a program is loaded into it.
  std::function<bool()> Machine_Free;
  // The history of the cell shown, from the page's context menu or its keys: who wrote it, and
  // Break on Change; `what` names the cell for the status line.
  std::function<void(uint32_t cell, const QString&what)> On_Who_Wrote, On_Break_On_Change;

 private:
  bool Machine_Busy();  // says so next to the index when the machine may not be read
  void Build_Controls();
  void Build_History_Actions();
  void Shown_Cell_To(const std::function<void(uint32_t, const QString&)>& to);
  // A click of the button runs the handler, an error shown as a message.
  void On_Click(QPushButton* button, void (Explorer_Page::*handler)());

  // Panel_ExploreRAM_CyclesClick serves the clicks of all five panels.
  void Panel_ExploreRAM_CyclesClick(QWidget* panel);
  void Repaint_Panel_ExploreRAM_Zona();
  Panel_Looks Set_Panel_Colors(bool selected) const;
  void Show_ExploreRAM_Count();
  void Do_ExploreRAM();
  void Get_ExploreRAM_Edit();
  void Button_ExploreRAM_ShowClick();
  void Change_ExploreRAM(int64_t step);
  void Show_Index_Note(const std::optional<std::string>& note);  // nothing: hidden
  void Button_ExploreRAM_Index_Minus1Click() { Change_ExploreRAM(-1); }
  void Button_ExploreRAM_Index_Plus1Click() { Change_ExploreRAM(+1); }
  void Button_ExploreRAM_Index_Minus10Click() { Change_ExploreRAM(-10); }
  void Button_ExploreRAM_Index_Plus10Click() { Change_ExploreRAM(+10); }

  Explorer_Model explorer_;
  Prompts& prompts_;

  // Every control carries its member's name as its object name; tests find them by it.
  QLabel* Label_ExploreRAM_Count;
  QLabel* Text_ExploreRAM_Zona;
  Click_Panel* Panel_ExploreRAM_User;
  Click_Panel* Panel_ExploreRAM_Cycles;
  Click_Panel* Panel_ExploreRAM_Video;
  Click_Panel* Panel_ExploreRAM_System;
  Click_Panel* Panel_ExploreRAM_Code;
  QLabel* Text_ExploreRAM_Index;
  QLineEdit* Edit_ExploreRAM_Index;
  QLabel* Label_ExploreRAM_Index_Note;  // why the index typed is not the cell shown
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
  Click_Panel* panels_[kvelta::Zona_Count] = {};

  // Panel colours, set at creation.
  QColor Color_Panel_Selected, Color_Font_Selected, Color_Panel, Color_Font;
};

}  // namespace vorlek
