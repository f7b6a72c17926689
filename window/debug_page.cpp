// Laid out as the Explore RAM page is laid out, in the window's font.
#include "window/debug_page.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <string>
#include <utility>

#include "machine/command_table.h"
#include "machine/machine.h"
#include "window/guarded.h"
#include "window/keyboard.h"
#include "window/make_control.h"
#include "window/prompts.h"
#include "window/run_control.h"
#include "window_model/cell_place.h"
#include "window_model/debug_readout.h"

namespace vorlek {

namespace {

constexpr int Row_Height = 24;
const QColor Changed_Background(255, 240, 120);

// The table starts without rows; whoever fills it sets their number. `widths` leaves out the last
// column, which stretches over what remains: the watch table's 130 + 220 + 160 = 510 leave about
// 200 of its 711 for DEC.
QTableWidget* Make_Table(QWidget* page, const char* name, QRect place, const QStringList& headers,
                         const std::vector<int>& widths) {
  auto* table = Make<QTableWidget>(page, name, place, 0, static_cast<int>(headers.size()));
  table->setHorizontalHeaderLabels(headers);
  for (size_t c = 0; c < widths.size(); ++c) table->setColumnWidth(static_cast<int>(c), widths[c]);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(Row_Height);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return table;
}

// Numbers to the right, words to the left.
void Set_Cell(QTableWidget* table, int row, int column, const std::string& text,
              Qt::Alignment align = Qt::AlignRight) {
  // The table owns its items, and setItem deletes the one that was in the cell. A refilled cell
  // therefore starts without the background that marked an earlier change.
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setTextAlignment(align | Qt::AlignVCenter);
  table->setItem(row, column, item);
}

}  // namespace

// Builds the controls at fixed places, then ties them to the handlers and to the signals of
// Run_Control. The machine, the runs and the prompts are held by reference, so they must outlive
// the page.
Debug_Page::Debug_Page(kvelta::Machine& machine, Run_Control& runs, Prompts& prompts,
                       QWidget* parent)
    : QWidget(parent), machine_(machine), runs_(runs), prompts_(prompts) {
  QWidget* page = this;
  // Captions on the left of each read-out; the wide read-outs take a whole row.
  struct Readout {
    // The address of the page's own pointer, so the loop below can create the label and store it
    // in its member.
    QLabel** member;
    const char* name;  // after "Label_Debug_", and "Text_Debug_" for the caption
    const char* caption;
    int x, y, value_width;
  };
  // The narrow read-outs stand in two columns: the left one ends at 10 + 125 + 225 = 360, short of
  // the right one's start at 375. A wide one ends at 10 + 125 + 586 = 721, level with the right
  // edge of the tables.
  const Readout readouts[] = {
      {&Label_Debug_pointer_RAM, "pointer_RAM", "pointer_RAM", 10, 10, 225},
      {&Label_Debug_pointer_old, "pointer_old", "pointer_old", 10, 36, 225},
      {&Label_Debug_pointer_old2, "pointer_old2", "pointer_old2", 10, 62, 225},
      {&Label_Debug_Zona_Pointer, "Zona_Pointer", "Zona_Pointer", 375, 10, 221},
      {&Label_Debug_Num_Text, "Num_Text", "Num_Text", 375, 36, 221},
      {&Label_Debug_pointer_Code, "pointer_Code", "pointer_Code", 10, 88, 586},
      {&Label_Debug_Waits, "Waits", "Zone waits", 10, 114, 586},
      {&Label_Debug_Last_Run, "Last_Run", "Last run", 10, 140, 586},
  };
  constexpr int Caption_Width = 125, Line_Height = 26;
  for (const Readout& r : readouts) {
    // For "pointer_RAM" this gives "Debug_pointer_RAM", so the caption is named
    // "Text_Debug_pointer_RAM" and the value "Label_Debug_pointer_RAM".
    const QByteArray name = QByteArray("Debug_") + r.name;
    Make_Label(page, ("Text_" + name).constData(), {r.x, r.y, Caption_Width, Line_Height},
               r.caption);
    *r.member = Make_Label(page, ("Label_" + name).constData(),
                           {r.x + Caption_Width, r.y, r.value_width, Line_Height}, "");
    (*r.member)->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }
  // The last run's line is long while paused ("this run: ... ; last run: ... steps/s"): it wraps
  // onto a second line rather than being cut at the page's edge.
  Label_Debug_Last_Run->setWordWrap(true);
  Label_Debug_Last_Run->resize(Label_Debug_Last_Run->width(), 2 * Line_Height);
  Label_Debug_Last_Run->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The caption has no member, so it is found by the name the loop gave it, and the two must stay
  // in step. It is put at the top to stand beside the first line of the value.
  findChild<QLabel*>(QStringLiteral("Text_Debug_Last_Run"))
      ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The two-line label ends at 140 + 52 = 192. The caption of the cycles, moved from 176 to 198,
  // clears it.
  constexpr int Below = 22;  // what the second line moves the rest of the page down by

  Make_Label(page, "Text_Debug_Cycles", {10, 176 + Below, 300, 22}, "Cycles");
  Table_Debug_Cycles =
      Make_Table(page, "Table_Debug_Cycles", {10, 200 + Below, 711, 156},
                 {QStringLiteral("Cycle"), QStringLiteral("Step"), QStringLiteral("Current"),
                  QStringLiteral("Counter"), QStringLiteral("Initial"), QStringLiteral("Count"),
                  QStringLiteral("Init flag")},
                 {84, 102, 102, 102, 102, 102});
  // The number of rows is set once here, and Show just writes the cells. Five rows of 24 take 120
  // of the table's height of 156, which leaves 36 for the header and the frame without a scroll
  // bar.
  Table_Debug_Cycles->setRowCount(static_cast<int>(kvelta::Cycle_Count));
  Table_Debug_Cycles->setSelectionMode(QAbstractItemView::NoSelection);
  Table_Debug_Cycles->setFocusPolicy(Qt::NoFocus);
  Table_Debug_Cycles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  Make_Label(page, "Text_Debug_Watch", {10, 372 + Below, 60, 22}, "Watch");
  Edit_Debug_Watch_Index =
      Make<QLineEdit>(page, "Edit_Debug_Watch_Index", {75, 368 + Below, 120, 30});
  Edit_Debug_Watch_Index->setPlaceholderText(QStringLiteral("Index"));
  Button_Debug_Watch_Add_Index =
      Make_Button(page, "Button_Debug_Watch_Add_Index", {200, 368 + Below, 80, 30}, "Add", font());
  ComboBox_Debug_Watch_Zona =
      Make<QComboBox>(page, "ComboBox_Debug_Watch_Zona", {300, 368 + Below, 110, 30});
  // The zone's number goes in as the item's data. The handler for offsets reads that number back,
  // so it does not depend on the name shown or on the place in the list.
  for (int32_t z = 0; z < static_cast<int32_t>(kvelta::Zona_Count); ++z)
    ComboBox_Debug_Watch_Zona->addItem(QString::fromStdString(Zona_Name(z)), z);
  Edit_Debug_Watch_Offset =
      Make<QLineEdit>(page, "Edit_Debug_Watch_Offset", {415, 368 + Below, 100, 30});
  Edit_Debug_Watch_Offset->setPlaceholderText(QStringLiteral("Offset"));
  Button_Debug_Watch_Add_Offset =
      Make_Button(page, "Button_Debug_Watch_Add_Offset", {520, 368 + Below, 80, 30}, "Add", font());
  Button_Debug_Watch_Remove =
      Make_Button(page, "Button_Debug_Watch_Remove", {621, 368 + Below, 100, 30}, "Remove", font());
  // The top moves down by Below and the height shrinks by as much, so the bottom edge stays at 404
  // + 156 = 560.
  Table_Debug_Watch = Make_Table(page, "Table_Debug_Watch", {10, 404 + Below, 711, 156 - Below},
                                 {QStringLiteral("Cell"), QStringLiteral("Place"),
                                  QStringLiteral("HEX"), QStringLiteral("DEC")},
                                 {130, 220, 160});
  // One whole row at a time, because the handlers take the current row as the place of the watch
  // in the list.
  Table_Debug_Watch->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table_Debug_Watch->setSelectionMode(QAbstractItemView::SingleSelection);

  On_Click(Button_Debug_Watch_Add_Index, &Debug_Page::Button_Debug_Watch_Add_IndexClick);
  On_Click(Button_Debug_Watch_Add_Offset, &Debug_Page::Button_Debug_Watch_Add_OffsetClick);
  On_Click(Button_Debug_Watch_Remove, &Debug_Page::Button_Debug_Watch_RemoveClick);
  // The chosen watch's history, from its context menu (the menu key, or a right click).
  Table_Debug_Watch->setContextMenuPolicy(Qt::ActionsContextMenu);
  // With the policy above, the table's context menu is made of the actions added to it. The table
  // is also their parent and deletes them.
  auto* who = new QAction(QStringLiteral("Who Wrote This"), Table_Debug_Watch);
  who->setObjectName(QStringLiteral("Action_Watch_Who_Wrote"));
  Table_Debug_Watch->addAction(who);
  connect(who, &QAction::triggered, this,
          [this] { Guarded(prompts_, [this] { Who_Wrote_Click(); }); });
  auto* on_change = new QAction(QStringLiteral("Break on Change"), Table_Debug_Watch);
  on_change->setObjectName(QStringLiteral("Action_Watch_Break_On_Change"));
  Table_Debug_Watch->addAction(on_change);
  connect(on_change, &QAction::triggered, this,
          [this] { Guarded(prompts_, [this] { Break_On_Change_Click(); }); });
  Describe({
      {Edit_Debug_Watch_Index, "Cell index to watch",
       "A cell of the memory by its index; Return adds it"},
      {Button_Debug_Watch_Add_Index, "Add index", "Watches the cell of the index typed"},
      {ComboBox_Debug_Watch_Zona, "Zone of the cell to watch", "The zone the offset counts in"},
      {Edit_Debug_Watch_Offset, "Offset in the zone to watch",
       "A cell by its offset in the zone chosen; Return adds it"},
      {Button_Debug_Watch_Add_Offset, "Add offset", "Watches the cell at the offset typed"},
      {Button_Debug_Watch_Remove, "Remove watch", "Stops watching the cell chosen in the list"},
      {Table_Debug_Watch, "Watched cells",
       "Each watched cell with its place and value; a changed value is marked"},
      {Table_Debug_Cycles, "Cycles", "The five cycles' cells"},
  });
  // Return in a field adds its cell.
  connect(Edit_Debug_Watch_Index, &QLineEdit::returnPressed, Button_Debug_Watch_Add_Index,
          &QPushButton::click);
  // click() emits clicked, so Return takes the same guarded path as a press of the button.
  connect(Edit_Debug_Watch_Offset, &QLineEdit::returnPressed, Button_Debug_Watch_Add_Offset,
          &QPushButton::click);

  // Written anew at every pause and end of a run, and a few times a second while one runs and
  // the page is in sight.
  connect(&runs_, &Run_Control::Paused, this, [this] { Refresh(); });
  // Refresh reads the watched cells even when the page is hidden; the writing of the page then
  // waits until it is shown.
  connect(&runs_, &Run_Control::Ended, this, [this] { Refresh(); });
  connect(&runs_, &Run_Control::Places_Known, this, [this] {
    // Known places change what the page says though the machine has not moved. Show skips a still
    // page marked fresh, so the mark is taken off first; a hidden page is written when it is next
    // shown.
    fresh_ = false;
    if (isVisible()) Guarded(prompts_, [this] { Show(); });
  });
  // The timer is just set up here. Follow_Run starts it, and the end of running or the hiding of
  // the page stops it.
  live_.setInterval(Live_Interval_Ms);
  connect(&live_, &QTimer::timeout, this, [this] { Guarded(prompts_, [this] { Show(); }); });
  connect(&runs_, &Run_Control::State_Changed, this, [this] { Follow_Run(); });
}

// Matches the live timer to the run's state and the page's visibility. It is called when either
// may have changed, at State_Changed and from showEvent, and calling it again while the timer runs
// changes nothing.
void Debug_Page::Follow_Run() {
  if (runs_.State() == Run_State::Running && isVisible()) {
    if (!live_.isActive()) {
      live_.start();
      fresh_ = false;
      // Written at once, so the first values do not wait for a whole interval.
      Show();
    }
  } else {
    live_.stop();
  }
}

void Debug_Page::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hidden page needs no live values; showEvent starts the timer again through Follow_Run if the
  // run is still going.
  live_.stop();
}

// Calls the handler inside Guarded, as the menu's actions do. The lambda holds copies of `this`
// and of the member pointer, so nothing in it refers to this call's arguments.
void Debug_Page::On_Click(QPushButton* button, void (Debug_Page::*handler)()) {
  connect(button, &QPushButton::clicked, this,
          [this, handler] { Guarded(prompts_, [this, handler] { (this->*handler)(); }); });
}

void Debug_Page::Refresh() {
  // Only a still machine is read: the worker paused or idle, and no program being loaded.
  if (runs_.State() == Run_State::Running || !runs_.Machine_Free()) return;
  watches_.Refresh(machine_);  // at every pause and end, so "changed" means since the last one
  // Takes the mark off even when the page is hidden, so that the next showEvent writes it anew.
  fresh_ = false;
  if (isVisible()) Show();
}

void Debug_Page::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Guarded(prompts_, [this] {
    // Show comes first for a still machine, which Follow_Run would not write. If a run is going,
    // Follow_Run then starts the timer.
    Show();
    Follow_Run();
  });
}

// Writes the whole page from one reading of the machine. It is called from the live timer, from
// showEvent and after a pause or an end, so it decides for itself whether there is something to
// write.
void Debug_Page::Show() {
  const kvelta::Command_Table* table = runs_.Table();
  const bool running = runs_.State() == Run_State::Running;
  // A still page already written is skipped, while a running one is written at each call. Without
  // a command table, or while the machine is not free, nothing is read and the old text stays.
  if ((fresh_ && !running) || !table || !runs_.Machine_Free()) return;
  // While running, memory is read as the worker writes it, never by stopping it; the page says
  // its values are on the move.
  fresh_ = !running;
  // For a running machine the reader gets a function that finds the place of a position, since
  // pointer_Code may move on between two reads. A still machine allows the place to be found
  // beforehand.
  const Debug_Readout r =
      running ? Read_Debug_Running(machine_, [this](uint32_t at) { return runs_.Place_Of(at); })
              : Read_Debug(machine_, runs_.Place_Of(machine_.pointer_Code));
  // The pointers lead into `r`, which lives until the end of this call, so the texts are not
  // copied into the list.
  const std::pair<QLabel*, const std::string*> lines[] = {
      {Label_Debug_pointer_RAM, &r.pointer_RAM},
      {Label_Debug_pointer_Code, &r.pointer_Code},
      {Label_Debug_Zona_Pointer, &r.Zona_Pointer},
      {Label_Debug_pointer_old, &r.pointer_old},
      {Label_Debug_pointer_old2, &r.pointer_old2},
      {Label_Debug_Num_Text, &r.Num_Text},
      {Label_Debug_Waits, &r.waits}};
  for (const auto& [label, text] : lines) label->setText(QString::fromStdString(*text));

  const Run_Facts& facts = runs_.Facts();
  // Before a first run has been recorded, a pause after 1200 steps gives "this run: 1200 steps so
  // far; last run: none yet".
  QString last = facts.ran ? QString::fromStdString(Last_Run_Text(facts.steps, facts.seconds))
                           : QStringLiteral("none yet");
  // While paused, the run so far comes first.
  if (facts.state == Run_State::Paused)
    last =
        QStringLiteral("this run: %1 steps so far; last run: %2").arg(facts.paused_steps).arg(last);
  else if (running)
    last = QStringLiteral("this run: running; last run: %1").arg(last);
  Label_Debug_Last_Run->setText(last);

  for (int k = 0; k < static_cast<int>(kvelta::Cycle_Count); ++k) {
    // For k = 2 the ids are "__ID_CYCLE2_BEGIN" and "__ID_CYCLE2_END". The characters come from
    // the table in use, so the first column follows its commands.
    const std::string begin = table->Char_Of_Id("__ID_CYCLE" + std::to_string(k) + "_BEGIN");
    const std::string end = table->Char_Of_Id("__ID_CYCLE" + std::to_string(k) + "_END");
    Set_Cell(Table_Debug_Cycles, k, 0, std::to_string(k) + " (" + begin + " " + end + ")",
             Qt::AlignLeft);
    // Values 0 to 4 go into columns 1 to 5, after the cycle's name. Value 5, the flag, goes into
    // column 6 and is centred. The order of the headers must match the order in r.cycles.
    for (int c = 0; c < 5; ++c) Set_Cell(Table_Debug_Cycles, k, c + 1, r.cycles[k][c]);
    Set_Cell(Table_Debug_Cycles, k, 6, r.cycles[k][5], Qt::AlignHCenter);
  }
  Fill_Watch_Table();
}

// Also called straight from the watch handlers, without Show's checks, so it asks for itself
// whether the machine is free.
void Debug_Page::Fill_Watch_Table() {
  if (!runs_.Machine_Free()) return;  // filled again once the program is in
  // During a run the cells are read now; otherwise the values kept in watches_ are shown. `list`
  // is a copy, so the loop works on one state of the watches.
  const std::vector<Watch> list =
      runs_.State() == Run_State::Running ? watches_.Read_Now(machine_) : watches_.Watches();
  Table_Debug_Watch->setRowCount(static_cast<int>(list.size()));
  for (int row = 0; row < static_cast<int>(list.size()); ++row) {
    const Watch& w = list[row];
    Set_Cell(Table_Debug_Watch, row, 0, std::to_string(w.index));
    Set_Cell(Table_Debug_Watch, row, 1, Place_Text(machine_, w.index), Qt::AlignLeft);
    Set_Cell(Table_Debug_Watch, row, 2, Watch_Hex(w));
    Set_Cell(Table_Debug_Watch, row, 3, Watch_Dec(w));
    for (int c = 0; c < 4; ++c) {
      // Set_Cell has just made an item for each of the four columns, so this is not null.
      QTableWidgetItem* item = Table_Debug_Watch->item(row, c);
      if (w.changed) {
        item->setBackground(Changed_Background);
        // Black is set with the light background, as the text colour of a dark palette would be
        // hard to read on it.
        item->setForeground(Qt::black);
      }
    }
  }
}

void Debug_Page::Button_Debug_Watch_Add_IndexClick() {
  // Asked first, because Add_Index is given the machine, which must not be used while a program is
  // being loaded.
  if (!runs_.Machine_Free()) {
    prompts_.Show_Message(
        QStringLiteral("The program is being loaded: add the watch in a moment."));
    return;
  }
  // A result here is the text of an error. The field then keeps what was typed, so it can be
  // corrected; it is cleared once the cell is added.
  if (const auto error =
          watches_.Add_Index(Edit_Debug_Watch_Index->text().toStdString(), machine_)) {
    prompts_.Show_Message(QString::fromStdString(*error));
    return;
  }
  Edit_Debug_Watch_Index->clear();
  Fill_Watch_Table();
}

void Debug_Page::Button_Debug_Watch_Add_OffsetClick() {
  if (!runs_.Machine_Free()) {
    prompts_.Show_Message(
        QStringLiteral("The program is being loaded: add the watch in a moment."));
    return;
  }
  // The offset counts in the zone whose number was stored with the chosen item, so 0 means the
  // first cell of that zone.
  if (const auto error =
          watches_.Add_Zone_Offset(ComboBox_Debug_Watch_Zona->currentData().toInt(),
                                   Edit_Debug_Watch_Offset->text().toStdString(), machine_)) {
    prompts_.Show_Message(QString::fromStdString(*error));
    return;
  }
  Edit_Debug_Watch_Offset->clear();
  Fill_Watch_Table();
}

// Gives the cell's index in memory, not its row. When no row fits it shows the message itself, so
// the callers just stop on an empty result.
std::optional<uint32_t> Debug_Page::Chosen_Watch() {
  const int row = Table_Debug_Watch->currentRow();
  const auto& list = watches_.Watches();
  // currentRow is -1 when no cell is current. That is tested before the cast, which would turn it
  // into a huge number.
  if (row < 0 || static_cast<size_t>(row) >= list.size()) {
    prompts_.Show_Message(QStringLiteral("Choose a watched cell first."));
    return std::nullopt;
  }
  return list[static_cast<size_t>(row)].index;
}

void Debug_Page::Who_Wrote_Click() {
  // For cell 42 the name handed over with the index is "cell 42".
  if (const auto cell = Chosen_Watch())
    runs_.Who_Wrote(*cell, QStringLiteral("cell %1").arg(*cell));
}

void Debug_Page::Break_On_Change_Click() {
  const auto cell = Chosen_Watch();
  if (!cell) return;
  runs_.Break_On_Change(*cell, QStringLiteral("cell %1").arg(*cell));
  Fill_Watch_Table();
}

void Debug_Page::Button_Debug_Watch_RemoveClick() {
  const int row = Table_Debug_Watch->currentRow();
  // The test for a negative row comes before the cast to size_t. Remove answers false when it took
  // nothing out, and both cases lead to the same message.
  if (row < 0 || !watches_.Remove(static_cast<size_t>(row))) {
    prompts_.Show_Message(QStringLiteral("Choose a watched cell to remove."));
    return;
  }
  Fill_Watch_Table();
}

}  // namespace vorlek
