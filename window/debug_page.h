// The Debug page: the machine's state while paused or after a run (and what memory shows of it
// while one runs), the five cycles' cells and a watch list of cells. It owns its controls and the
// watch list, and reads the run control's last report; what it shows and the watch list's rules are
// the window model's.
#pragma once

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <optional>

#include "window_model/watch_list.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kvelta {
struct Machine;
}

namespace vorlek {

class Run_Control;
struct Prompts;

class Debug_Page : public QWidget {
 public:
  // parent: the page control it goes into, whose font it takes.
  Debug_Page(kvelta::Machine& machine, Run_Control& runs, Prompts& prompts, QWidget* parent);

  // At a pause or an end: the watch list read, the page written once it is in sight.
  void Refresh();

  // The watch list.
  void Button_Debug_Watch_Add_IndexClick();
  void Button_Debug_Watch_Add_OffsetClick();
  void Button_Debug_Watch_RemoveClick();
  // The chosen watch: who last changed it; a change of it pauses the run (or no longer does).
  void Who_Wrote_Click();
  void Break_On_Change_Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  static constexpr int Live_Interval_Ms = 250;
  void Show();        // written when in sight: a pause that nobody looks at here costs nothing
  void Follow_Run();  // the live read-outs run while a program runs and the page is in sight
  void Fill_Watch_Table();
  std::optional<uint32_t> Chosen_Watch();  // nothing, with a message, when none is chosen
  void On_Click(QPushButton* button, void (Debug_Page::*handler)());

  kvelta::Machine& machine_;
  Run_Control& runs_;
  Prompts& prompts_;
  Watch_List watches_;
  bool fresh_ = false;  // the page shows the machine as it stands
  QTimer live_;         // while running: the read-outs again from memory

  // The read-outs (one label per line), the cycles and the watch list.
  QLabel* Label_Debug_pointer_RAM;
  QLabel* Label_Debug_pointer_Code;
  QLabel* Label_Debug_Zona_Pointer;
  QLabel* Label_Debug_Num_Text;
  QLabel* Label_Debug_pointer_old;
  QLabel* Label_Debug_pointer_old2;
  QLabel* Label_Debug_Waits;
  QLabel* Label_Debug_Last_Run;
  QTableWidget* Table_Debug_Cycles;
  QLineEdit* Edit_Debug_Watch_Index;
  QPushButton* Button_Debug_Watch_Add_Index;
  QComboBox* ComboBox_Debug_Watch_Zona;
  QLineEdit* Edit_Debug_Watch_Offset;
  QPushButton* Button_Debug_Watch_Add_Offset;
  QPushButton* Button_Debug_Watch_Remove;
  QTableWidget* Table_Debug_Watch;
};

}  // namespace vorlek
