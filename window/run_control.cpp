// Run control: Stop, Pause and Continue, Step, Run to Cursor and the breakpoints, the worker's
// notices of a pause and of a run's end, and the status line that says what the machine does.
//
// The window keeps the state the worker last reported: a request puts it to Running, and only
// the notices (checked against the engine, since one may arrive after a newer Run) put it to
// Paused or Idle.
#include <QAction>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>

#include "program_text/run_prep.h"
#include "window/form_marvik.h"

using vorlek::Run_State;

void TForm_Marvik::Stop_Click() {
  if (in_run_ || closing_ || !engine_ || run_state_ == Run_State::Idle) return;
  pending_run_to_.reset();
  // The run ends before its next step, a pause or a "V" wait cut short. A request the worker had
  // not taken yet is withdrawn, and no notice will come for it; a run that has just ended will
  // still send its own.
  if (engine_->Stop_Run()) {
    Show_Idle();
    return;
  }
  // Until the end is reported, a paused run is no longer shown paused: a Step or Continue sent
  // to it now must not take the place of the stop.
  run_state_ = Run_State::Running;
  code_marks_->Hide_Paused();
  Update_Run_Control();
}

void TForm_Marvik::Pause_Click() {
  if (in_run_ || closing_ || !engine_) return;
  if (run_state_ == Run_State::Running) {
    engine_->Request_Pause();  // the notice of the pause follows
  } else if (run_state_ == Run_State::Paused) {
    engine_->Request_Continue();
    run_state_ = Run_State::Running;
    code_marks_->Hide_Paused();
    Update_Run_Control();
  }
}

void TForm_Marvik::Step_Click(uint64_t steps) {
  if (in_run_ || closing_ || !engine_) return;
  if (run_state_ == Run_State::Idle) {
    Start_Run(Run_Start::Paused);
  } else if (run_state_ == Run_State::Paused) {
    // The mark stays where it is until the worker reports its next pause.
    engine_->Request_Step(steps);
    run_state_ = Run_State::Running;
    Update_Run_Control();
  }
}

void TForm_Marvik::Run_To_Cursor_Click() {
  if (in_run_ || closing_ || !engine_) return;
  if (run_state_ == Run_State::Idle) {
    Start_Run(Run_Start::To_Caret);
    return;
  }
  if (!Text_As_Run()) {
    Status_Message(
        QStringLiteral("The text has changed since Run: run it again to run to the caret."));
    return;
  }
  const auto position = Caret_Position(Run_Map());
  if (!position) return;
  engine_->Request_Run_To(*position);
  if (run_state_ == Run_State::Paused) {
    run_state_ = Run_State::Running;
    code_marks_->Hide_Paused();
    Update_Run_Control();
  }
}

std::optional<uint32_t> TForm_Marvik::Caret_Position(const kvelta::Source_Map& map) {
  const uint32_t p =
      map.Position_At_Or_After(code_marks_->Bytes().Byte_Of(Memo_Code->textCursor().position()));
  if (p < map.Size()) return p;
  Status_Message(QStringLiteral("No command at or after the caret."));
  return {};
}

void TForm_Marvik::Toggle_Breakpoint_Click() {
  if (in_run_ || closing_) return;
  // The caret's line: its block, or the part of it between typed line separators.
  const QTextCursor caret = Memo_Code->textCursor();
  const QTextBlock block = caret.block();
  const QString text = block.text();
  const qsizetype column = caret.position() - block.position();
  const qsizetype start = column == 0 ? 0 : text.lastIndexOf(QChar::LineSeparator, column - 1) + 1;
  qsizetype end = text.indexOf(QChar::LineSeparator, column);
  if (end < 0) end = text.size();
  const QStringView line = QStringView(text).mid(start, end - start);
  const QByteArray bytes = line.toUtf8();
  const auto hit = vorlek::Command_At_Or_After(
      std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())),
      vorlek::Editor_Bytes_Of(line.left(column - start)), kvelta::Comment_Char(*table_));
  if (!hit) {
    Status_Message(QStringLiteral("No command at or after the caret on its line."));
    return;
  }
  const int position =
      block.position() + static_cast<int>(start + vorlek::Editor_Index_Of(line, *hit));
  QString said = code_marks_->Toggle(position) ? QStringLiteral("Breakpoint set.")
                                               : QStringLiteral("Breakpoint removed.");
  if (run_state_ != Run_State::Idle) {
    if (Text_As_Run())
      engine_->Set_Breakpoints(Breakpoint_Positions(Run_Map()));
    else
      said += QStringLiteral(" The text has changed since Run: it counts from the next Run.");
  }
  Status_Message(said);
}

std::vector<uint32_t> TForm_Marvik::Breakpoint_Positions(const kvelta::Source_Map& map) {
  std::vector<uint32_t> positions;
  int dropped = 0;
  for (int at : code_marks_->Breakpoints()) {
    const size_t byte = code_marks_->Bytes().Byte_Of(at);
    const uint32_t p = map.Position_At_Or_After(byte);
    if (p < map.Size() && map.Byte_Of(p) == byte) {
      positions.push_back(p);
    } else {
      code_marks_->Remove_Breakpoint(at);
      ++dropped;
    }
  }
  if (dropped > 0)
    Status_Message(QStringLiteral("%1 breakpoint(s) no longer on a command removed.").arg(dropped));
  return positions;
}

bool TForm_Marvik::Text_As_Run() {
  if (run_text_.isNull()) return false;
  if (!run_text_edited_) return true;
  // Edited and perhaps edited back: compared once, and then known the same until the next edit.
  if (vorlek::Editor_Text(Memo_Code) != run_text_) return false;
  run_text_edited_ = false;
  return true;
}

const kvelta::Source_Map& TForm_Marvik::Run_Map() {
  if (!run_map_)
    run_map_.emplace(std::string_view(run_text_.constData(), static_cast<size_t>(run_text_.size())),
                     kvelta::Comment_Char(*table_));
  return *run_map_;
}

void TForm_Marvik::On_Run_Paused() {
  if (closing_ || !engine_ || engine_->State() != kvelta::Engine::Worker_State::Paused) return;
  if (pending_run_to_) {
    const uint32_t to = *pending_run_to_;
    pending_run_to_.reset();
    if (engine_->Paused_At() != to) {
      engine_->Request_Run_To(to);
      return;
    }
  }
  run_state_ = Run_State::Paused;
  // The worker waits and the memory holds still: the picture shows the video zone as it stands.
  Paint_Video();
  Show_Paused_Place();
  Refresh_Debug_Page();
  Update_Run_Control();
}

void TForm_Marvik::On_Run_Ended(uint64_t run) {
  if (closing_ || !engine_) return;
  // A newer run has ended as well: its own notice follows, after its last picture, and only then
  // is the window idle. Last_Result is that newer run's, too.
  if (run != engine_->Runs_Finished()) return;
  if (engine_->Last_Result().end == kvelta::Run_End::Out_Of_Memory)
    prompts.Show_Message(QStringLiteral("Not enough memory to run the program."));
  if (!engine_->Idle() || engine_->Run_Requested()) return;  // a newer run is under way
  Show_Idle();
}

void TForm_Marvik::Show_Idle() {
  run_state_ = Run_State::Idle;
  pending_run_to_.reset();
  code_marks_->Hide_Paused();
  Refresh_Debug_Page();
  Update_Run_Control();
}

void TForm_Marvik::Show_Paused_Place() {
  const uint32_t at = engine_->Paused_At();
  if (!Text_As_Run() || at >= Run_Map().Size()) {
    code_marks_->Hide_Paused();
    return;
  }
  code_marks_->Show_Paused(code_marks_->Bytes().Position_Of(Run_Map().Byte_Of(at)));
}

void TForm_Marvik::Update_Run_Control() {
  const bool idle = run_state_ == Run_State::Idle;
  const bool paused = run_state_ == Run_State::Paused;
  Action_Stop->setEnabled(!idle);
  Action_Pause->setEnabled(!idle);
  Action_Pause->setText(paused ? QStringLiteral("C&ontinue") : QStringLiteral("&Pause"));
  Action_Step->setEnabled(idle || paused);
  Action_Step_100->setEnabled(idle || paused);
  Shortcut_Stop_Escape->setEnabled(!idle && PageControl1->currentWidget() == TabSheet_Video);

  vorlek::Run_Facts facts;
  facts.state = run_state_;
  if (engine_) {
    facts.ran = engine_->Runs_Finished() > 0;
    const kvelta::Run_Result last = engine_->Last_Result();
    facts.end = last.end;
    facts.steps = last.steps;
    facts.seconds = engine_->Last_Seconds();
    if (paused) {
      facts.paused_at = engine_->Paused_At();
      if (facts.paused_at < machine.Code_Ar.size())
        facts.character = static_cast<char>(machine.Code_Ar[facts.paused_at] & 0xFF);
      if (facts.paused_at < Run_Map().Size()) facts.place = Run_Map().Place_Of(facts.paused_at);
    }
  }
  Label_Status->setText(QString::fromStdString(vorlek::Status_Text(facts)));
}

void TForm_Marvik::Status_Message(const QString& text) {
  Status_Bar->showMessage(text, 8000);
}
