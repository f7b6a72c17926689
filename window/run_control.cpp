#include "window/run_control.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <new>
#include <string_view>
#include <utility>

#include "machine/command_table.h"
#include "machine/dispatch.h"
#include "machine/engine.h"
#include "machine/machine.h"
#include "machine/recorder.h"
#include "machine/video.h"
#include "program_text/filter.h"
#include "program_text/run_prep.h"
#include "window/code_marks.h"
#include "window/editor_text.h"
#include "window/guarded.h"
#include "window/prompts.h"
#include "window/text_jobs.h"
#include "window_model/command_lookup.h"

namespace vorlek {

namespace {

std::string_view View(const QByteArray& bytes) {
  return std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

// The worker's notices, queued to the window thread with the snapshot they carry. The context
// object drops one that arrives after the run control is gone.
class Run_Control::Worker_Notices final : public kvelta::Front_End {
 public:
  explicit Worker_Notices(Run_Control& runs) : runs_(runs) {}

  void Frame_Ready() override {
    Run_Control* r = &runs_;
    QMetaObject::invokeMethod(
        r, [r] { Guarded(r->prompts_, [r] { r->Take_Frame(); }); }, Qt::QueuedConnection);
  }
  void Run_Ended(const kvelta::Run_Snapshot& ended) override {
    Run_Control* r = &runs_;
    QMetaObject::invokeMethod(
        r, [r, ended] { Guarded(r->prompts_, [r, &ended] { r->On_Ended(ended); }); },
        Qt::QueuedConnection);
  }
  void Run_Paused(const kvelta::Run_Snapshot& paused) override {
    Run_Control* r = &runs_;
    QMetaObject::invokeMethod(
        r, [r, paused] { Guarded(r->prompts_, [r, &paused] { r->On_Paused(paused); }); },
        Qt::QueuedConnection);
  }

 private:
  Run_Control& runs_;
};

Run_Control::Run_Control(kvelta::Machine& machine, QPlainTextEdit* code, Code_Marks& marks,
                         QImage& picture, Prompts& prompts)
    : machine_(machine),
      code_(code),
      marks_(marks),
      picture_(picture),
      prompts_(prompts),
      gather_(std::make_unique<Text_Gather>(code->document())),
      notices_(std::make_unique<Worker_Notices>(*this)) {
  connect(gather_.get(), &Text_Gather::Gathered, this,
          [this](const QString& raw) { Guarded(prompts_, [&] { Prepare(raw); }); });
  frame_pace_.setSingleShot(true);
  connect(&frame_pace_, &QTimer::timeout, this, [this] {
    if (Working()) engine_->Frame_Shown();
  });
}

Run_Control::~Run_Control() {
  inbox_->open = false;
  Cancel_Preparation();
  Join_Loader();
}

kvelta::Front_End& Run_Control::Notices() {
  return *notices_;
}

void Run_Control::Start_Worker(const kvelta::Command_Table& table) {
  if (phase_ != Phase::Not_Started) return;
  table_ = &table;
  dispatch_ = std::make_unique<kvelta::Dispatch>(table);
  engine_ = std::make_unique<kvelta::Engine>(machine_, *dispatch_, *notices_);
  engine_->Set_Record_History(record_history_);
  engine_->Set_Profile(heat_map_);
  engine_->Start();
  phase_ = Phase::Working;
}

void Run_Control::Shut_Down() {
  if (phase_ == Phase::Shut) return;
  phase_ = Phase::Shut;
  pending_start_.reset();
  Cancel_Preparation();
  // A load cannot be cut short; it ends before the machine may go.
  Join_Loader();
  frame_pace_.stop();
  if (engine_) engine_->Shutdown();
}

// ---- Run ----

void Run_Control::Run(Start how) {
  if (!Working()) return;
  // A big text is taken a slice at a time: the program is the text as it stands when the last
  // slice is taken. A small one is the text at the press, whatever is typed afterwards.
  const bool big = code_->document()->characterCount() - 1 >= big_text_;
  QByteArray text;
  std::optional<kvelta::Source_Map> map;
  std::vector<uint32_t> breakpoints;
  std::optional<uint32_t> run_to;
  if (!big) {
    run_offsets_.reset();  // the marks' bytes come from the page
    text = Editor_Text(code_);
    const int comment = kvelta::Comment_Char(*table_);
    if (!kvelta::Has_Code(View(text), comment)) {
      emit Empty_Code();
      return;
    }
    // The breakpoints, and the caret's position for Run to Cursor, in the program about to run.
    // The map is built only for them.
    if (how == Start::To_Caret || marks_.Has_Breakpoints()) {
      map.emplace(View(text), comment);
      if (how == Start::To_Caret && !(run_to = Caret_Position(*map))) return;
      breakpoints = Breakpoint_Positions(*map);
    }
  }

  // The run in flight is told to end; a request the worker had not taken yet is withdrawn, and no
  // notice will come for it.
  bool idle = !Run_In_Flight();
  if (!idle && engine_->Stop_Run()) {
    --runs_asked_;
    idle = true;
  }
  emit About_To_Run(how == Start::Run);
  if (!Working()) return;  // the window was closed meanwhile
  Cancel_Preparation();    // a start still being prepared or loaded gives way to this one
  run_text_ = text;        // null until a big text is prepared
  run_revision_ = code_->document()->revision();
  run_map_ = std::move(map);
  run_offsets_.reset();
  ++map_number_;
  map_asked_ = false;
  pending_run_to_ = run_to;
  marks_.Hide_Paused();
  // A start already waiting gives way to this one: the newest text runs.
  pending_start_ = Pending_Start{std::move(breakpoints), how != Start::Run, !big, {}, how};
  if (big) {
    gather_->Start();
    emit Status_Message(QStringLiteral("Preparing the program..."));
  }
  if (idle && pending_start_->prepared && !loading_) {
    Begin();
  } else {
    stop_sent_ = !idle;
    Set_State(Run_State::Running);
  }
}

void Run_Control::Prepare(QString raw) {
  if (!Working() || !pending_start_ || pending_start_->prepared) return;
  gathered_revision_ = code_->document()->revision();
  const Start how = pending_start_->how;
  // The marks and the caret as they stand with the text taken; their bytes are counted on the
  // worker.
  std::vector<int> marks;
  if (marks_.Has_Breakpoints()) marks = marks_.Breakpoints();
  const std::optional<int> caret =
      how == Start::To_Caret ? std::optional<int>(code_->textCursor().position()) : std::nullopt;
  prep_stop_ = New_Stop_Flag();
  const uint64_t number = ++prep_number_;
  Start_Job(
      inbox_,
      [raw = std::move(raw), marks = std::move(marks), caret,
       comment = kvelta::Comment_Char(*table_), stop = prep_stop_]() mutable {
        Prepared p;
        // Each mark's byte: the bytes of the text before it (a document position is an index of
        // its raw text). Marks come in ascending order.
        std::vector<size_t> mark_bytes;
        size_t byte = 0;
        qsizetype at = 0;
        for (int m : marks) {
          m = std::clamp<int>(m, static_cast<int>(at), static_cast<int>(raw.size()));
          byte += Editor_Bytes_Of(QStringView(raw).mid(at, m - at));
          at = m;
          mark_bytes.push_back(byte);
        }
        std::optional<size_t> caret_byte;
        if (caret) caret_byte = Editor_Bytes_Of(QStringView(raw).left(std::max(*caret, 0)));
        p.text = Editor_Text_Of(std::move(raw));
        const std::string_view text = View(p.text);
        if (!kvelta::Has_Code(text, comment)) {
          p.empty = true;
          return p;
        }
        p.program = Filtered_Bytes(text, comment, *stop);
        p.stopped = stop->load();
        if (p.stopped || (marks.empty() && !caret)) return p;
        const kvelta::Source_Map& map = p.map.emplace(text, comment);
        p.offsets.emplace(p.text);
        for (size_t k = 0; k < marks.size(); ++k) {
          const uint32_t q = map.Position_At_Or_After(mark_bytes[k]);
          if (q < map.Size() && map.Byte_Of(q) == mark_bytes[k])
            p.breakpoints.push_back(q);
          else
            p.dropped.push_back(marks[k]);
        }
        if (caret_byte) {
          const uint32_t q = map.Position_At_Or_After(*caret_byte);
          if (q < map.Size()) p.run_to = q;
        }
        return p;
      },
      [this, number](Prepared p) {
        Guarded(prompts_, [&] { On_Prepared(number, std::move(p)); });
      });
}

void Run_Control::On_Prepared(uint64_t number, Prepared prepared) {
  if (number != prep_number_ || prepared.stopped || !Working() || !pending_start_ ||
      pending_start_->prepared)
    return;
  prep_stop_.reset();
  const bool unchanged = code_->document()->revision() == gathered_revision_;
  // The marks were read with the text: those off a command go, unless an edit since moved them.
  if (unchanged && !prepared.dropped.empty()) {
    for (int at : prepared.dropped) marks_.Remove_Breakpoint(at);
    emit Status_Message(QStringLiteral("%1 breakpoint(s) no longer on a command removed.")
                            .arg(prepared.dropped.size()));
  }
  const bool no_caret = pending_start_->how == Start::To_Caret && !prepared.run_to;
  if (prepared.empty || no_caret) {
    pending_start_.reset();
    if (prepared.empty)
      emit Empty_Code();
    else
      emit Status_Message(QStringLiteral("No command at or after the caret."));
    // The run that was told to end brings the idle state with its end.
    if (!Run_In_Flight() && !loading_) Show_Idle();
    return;
  }
  run_text_ = std::move(prepared.text);
  run_revision_ = gathered_revision_;
  run_map_ = std::move(prepared.map);
  run_offsets_ = std::move(prepared.offsets);
  pending_run_to_ = prepared.run_to;
  pending_start_->breakpoints = std::move(prepared.breakpoints);
  pending_start_->program = std::move(prepared.program);
  pending_start_->prepared = true;
  Try_Begin();  // else the old run's end, or the old load's, brings the start
}

void Run_Control::Cancel_Preparation() {
  gather_->Stop();
  if (prep_stop_) prep_stop_->store(true);
  prep_stop_.reset();
  ++prep_number_;
  if (loading_) {
    ++load_number_;  // the load ends, but its program does not run
    loading_start_.reset();
  }
}

void Run_Control::Try_Begin() {
  if (Working() && pending_start_ && pending_start_->prepared && !Run_In_Flight() && !loading_)
    Begin();
}

void Run_Control::Begin() {
  Pending_Start start = std::move(*pending_start_);
  pending_start_.reset();
  try {
    Size_Picture();
  } catch (...) {
    Show_Idle();  // nothing was asked of the worker
    throw;
  }
  if (start.program) {
    // A big program is loaded off the window thread. The engine's worker is idle and reads no
    // memory, and the window reads none until the load is over.
    loading_ = true;
    const uint64_t number = ++load_number_;
    std::string program = std::move(*start.program);
    start.program.reset();
    loading_start_ = std::move(start);
    loader_ = std::thread([this, number, program = std::move(program), gate = load_gate_] {
      if (gate) gate();
      std::exception_ptr error;
      try {
        // A program filtered already holds command characters only.
        kvelta::Filter_And_Load(machine_, program, -1);
      } catch (...) {
        error = std::current_exception();
      }
      QMetaObject::invokeMethod(
          this, [this, number, error] { Guarded(prompts_, [&] { On_Loaded(number, error); }); },
          Qt::QueuedConnection);
    });
    return;
  }
  try {
    // Filtered straight into the code zone: the worker is idle and reads no memory.
    kvelta::Filter_And_Load(machine_, View(run_text_), kvelta::Comment_Char(*table_));
  } catch (...) {
    Show_Idle();
    throw;
  }
  Request(std::move(start));
}

void Run_Control::Request(Pending_Start start) {
  emit Loaded();
  engine_->Set_Breakpoints(std::move(start.breakpoints));
  Set_Last_Stop({});
  engine_->Request_Run(start.paused);
  ++runs_asked_;
  stop_sent_ = false;
  Set_State(Run_State::Running);
}

void Run_Control::On_Loaded(uint64_t number, std::exception_ptr error) {
  Join_Loader();
  loading_ = false;
  if (!Working()) return;
  if (number != load_number_) {
    // Withdrawn: a newer start that waited for the machine goes ahead; else the window is idle
    // already, and its pages may read the machine again.
    if (pending_start_)
      Try_Begin();
    else if (!Run_In_Flight())
      Show_Idle();
    return;
  }
  std::optional<Pending_Start> start = std::move(loading_start_);
  loading_start_.reset();
  if (error || !start) {
    Show_Idle();
    if (error) std::rethrow_exception(error);
    return;
  }
  Request(std::move(*start));
}

void Run_Control::Join_Loader() {
  if (loader_.joinable()) loader_.join();
}

// ---- The worker's notices ----

void Run_Control::On_Ended(const kvelta::Run_Snapshot& ended) {
  // Only the end of the run asked for last counts: a newer run sends its own notice after its last
  // picture, and only then is the window idle.
  if (!Working() || !Run_In_Flight() || ended.runs_finished != runs_asked_) return;
  runs_ended_ = ended.runs_finished;
  facts_.ran = ended.runs_finished > 0;
  facts_.end = ended.last.end;
  facts_.steps = ended.last.steps;
  facts_.seconds = ended.last_seconds;
  // Where it stopped short, unless a newer start takes its place at once.
  std::optional<Stop_Place> stop;
  if (ended.last.end == kvelta::Run_End::Stopped)
    stop = Stop_Place{
        stop_sent_ ? Stop_Kind::By_User : Stop_Kind::Cycle_Without_End, ended.last_at, {}};
  else if (ended.last.end == kvelta::Run_End::Out_Of_Memory)
    stop = Stop_Place{Stop_Kind::Out_Of_Memory, 0, {}};
  if (stop && !pending_start_) {
    // A big text's place comes when its map is built (Places_Known).
    const kvelta::Source_Map* map = Map_Now();
    if (map && stop->position < map->Size()) stop->place = map->Place_Of(stop->position);
  }
  if (!pending_start_) Set_Last_Stop(stop);
  if (ended.last.end == kvelta::Run_End::Out_Of_Memory)
    prompts_.Show_Message(QStringLiteral("Not enough memory to run the program."));
  if (!Working()) return;  // closed while the message showed
  // The worker is idle: a start that waited for it goes ahead now, or once it is prepared.
  if (!pending_start_) {
    Show_Idle();
    Show_Heat();
  } else {
    Try_Begin();
  }
}

void Run_Control::On_Paused(const kvelta::Run_Snapshot& paused) {
  // A pause of the run in flight, unless that run was told to end since.
  if (!Working() || stop_sent_ || paused.state != kvelta::Worker_State::Paused ||
      !Run_In_Flight() || paused.runs_finished + 1 != runs_asked_)
    return;
  // A Run to Cursor sent while the notice was on its way has taken the worker out of that pause;
  // the machine is read only while the worker holds still in it.
  const kvelta::Run_Snapshot now = engine_->Snapshot();
  if (now.state != kvelta::Worker_State::Paused || now.runs_finished != paused.runs_finished ||
      now.paused_steps != paused.paused_steps || now.paused_at != paused.paused_at)
    return;
  if (pending_run_to_) {
    const uint32_t to = *pending_run_to_;
    pending_run_to_.reset();
    if (paused.paused_at != to) {
      engine_->Request_Run_To(to);
      return;
    }
  }
  facts_.paused_at = paused.paused_at;
  facts_.paused_steps = paused.paused_steps;
  facts_.character = paused.paused_at < machine_.Code_Ar.size()
                         ? static_cast<char>(machine_.Code_Ar[paused.paused_at] & 0xFF)
                         : 0;
  facts_.place.reset();
  const kvelta::Source_Map* map = Map_Now();
  if (map && paused.paused_at < map->Size()) facts_.place = map->Place_Of(paused.paused_at);
  facts_.state = Run_State::Paused;
  // A run with breakpoints has its map from the start.
  if (map && Text_As_Run()) {
    const std::vector<uint32_t> set = Breakpoint_Positions(*map);
    if (std::binary_search(set.begin(), set.end(), paused.paused_at))
      Set_Last_Stop(Stop_Place{Stop_Kind::Breakpoint, paused.paused_at, facts_.place});
  }
  // The worker waits and the memory holds still: the picture shows the video zone as it stands.
  Paint_Video();
  Show_Paused_Place();
  Show_Heat();
  if (const auto hit = engine_->Data_Break_Hit()) {
    pause_message_ = QStringLiteral("Cell %1 changed from %2 to %3 at step %4.")
                         .arg(hit->cell)
                         .arg(hit->from)
                         .arg(hit->to)
                         .arg(hit->step);
    emit Status_Message(pause_message_);
  } else if (const auto reach = engine_->History_Reach()) {
    pause_message_ = QStringLiteral("Paused after step %1; the history reaches back to step %2.")
                         .arg(paused.paused_steps)
                         .arg(reach->first);
    emit Status_Message(pause_message_);
  }
  emit Paused(paused.paused_at);
  emit State_Changed(facts_);
}

void Run_Control::Withdraw_Pause_Message() {
  if (pause_message_.isEmpty()) return;
  emit Status_Withdrawn(pause_message_);
  pause_message_.clear();
}

void Run_Control::Show_Idle() {
  Withdraw_Pause_Message();
  facts_.state = Run_State::Idle;
  pending_run_to_.reset();
  stop_sent_ = false;
  marks_.Hide_Paused();
  emit Ended();
  emit State_Changed(facts_);
}

void Run_Control::Set_Last_Stop(std::optional<Stop_Place> stop) {
  if (!stop && !last_stop_) return;
  last_stop_ = std::move(stop);
  emit Last_Stop_Changed();
}

std::optional<int> Run_Control::Last_Stop_Position() {
  if (!last_stop_ || !Text_As_Run()) return {};
  const kvelta::Source_Map* map = Map_Now();
  if (!map || map->Size() == 0) return {};
  const uint32_t at = std::min<uint32_t>(last_stop_->position, map->Size() - 1);
  return Position_Of(map->Byte_Of(at));
}

void Run_Control::Set_State(Run_State state) {
  if (state != Run_State::Paused) Withdraw_Pause_Message();
  facts_.state = state;
  emit State_Changed(facts_);
}

void Run_Control::Show_Paused_Place() {
  const uint32_t at = facts_.paused_at;
  const kvelta::Source_Map* map = Text_As_Run() ? Map_Now() : nullptr;
  if (!map || at >= map->Size()) {
    marks_.Hide_Paused();
    return;
  }
  marks_.Show_Paused(Position_Of(map->Byte_Of(at)));
}

// ---- Stop, Pause, Step, Run to Cursor ----

void Run_Control::Stop() {
  if (!Working() || facts_.state == Run_State::Idle) return;
  pending_run_to_.reset();
  pending_start_.reset();  // a start waiting for the old run's end is dropped with it
  Cancel_Preparation();
  if (!Run_In_Flight()) {  // only a preparation was under way: nothing ran
    Show_Idle();
    return;
  }
  // The run ends before its next step, a pause or a "V" wait cut short. A request the worker had
  // not taken yet is withdrawn, and no notice will come for it; a run that has just ended will
  // still send its own.
  if (engine_->Stop_Run()) {
    --runs_asked_;
    Show_Idle();
    return;
  }
  // Until the end is reported, a paused run is no longer shown paused: a Step or Continue sent
  // to it now must not take the place of the stop.
  stop_sent_ = true;
  marks_.Hide_Paused();
  Set_State(Run_State::Running);
}

void Run_Control::Pause() {
  if (!Working() || Preparing()) return;
  if (facts_.state == Run_State::Running) {
    engine_->Request_Pause();  // the notice of the pause follows
  } else if (facts_.state == Run_State::Paused) {
    engine_->Request_Continue();
    marks_.Hide_Paused();
    Set_State(Run_State::Running);
  }
}

void Run_Control::Step(uint64_t steps) {
  if (!Working()) return;
  if (facts_.state == Run_State::Idle) {
    Run(Start::Paused);
  } else if (facts_.state == Run_State::Paused) {
    // The mark stays where it is until the worker reports its next pause.
    engine_->Request_Step(steps);
    Set_State(Run_State::Running);
  }
}

void Run_Control::Run_To_Cursor() {
  if (!Working()) return;
  if (facts_.state == Run_State::Idle) {
    Run(Start::To_Caret);
    return;
  }
  if (!Text_As_Run()) {
    emit Status_Message(
        QStringLiteral("The text has changed since Run: run it again to run to the caret."));
    return;
  }
  const kvelta::Source_Map* map = Map_Now();
  if (!map) {
    emit Status_Message(QStringLiteral(
        "The program's places are still being worked out: press Run to Cursor again in a moment."));
    return;
  }
  const auto position = Caret_Position(*map);
  if (!position) return;
  engine_->Request_Run_To(*position);
  if (facts_.state == Run_State::Paused) {
    marks_.Hide_Paused();
    Set_State(Run_State::Running);
  }
}

void Run_Control::Step_Back(uint64_t steps) {
  if (!Working() || facts_.state != Run_State::Paused) return;
  if (!engine_->History_Reach()) {
    emit Status_Message(QStringLiteral(
        "This run keeps no history: turn on Run > Record History, or start it with Step."));
    return;
  }
  engine_->Request_Step_Back(steps);
  Set_State(Run_State::Running);
}

void Run_Control::Reverse_Continue() {
  if (!Working() || facts_.state != Run_State::Paused) return;
  if (!engine_->History_Reach()) {
    emit Status_Message(QStringLiteral(
        "This run keeps no history: turn on Run > Record History, or start it with Step."));
    return;
  }
  engine_->Request_Reverse_Continue();
  Set_State(Run_State::Running);
}

void Run_Control::Set_Record_History(bool on) {
  record_history_ = on;
  if (engine_) engine_->Set_Record_History(on);
}

void Run_Control::Who_Wrote(uint32_t cell, const QString& what) {
  if (!Working()) return;
  const auto writes = engine_->Writes_Of(cell, 1);
  if (!writes) {
    emit Status_Message(
        facts_.state == Run_State::Running
            ? QStringLiteral("Pause the run to ask who wrote %1.").arg(what)
            : QStringLiteral("The last run kept no history to tell who wrote %1.").arg(what));
    return;
  }
  if (writes->empty()) {
    const auto reach = engine_->History_Reach();
    emit Status_Message(QStringLiteral("%1 was not changed within the history (steps %2 to %3).")
                            .arg(what)
                            .arg(reach ? reach->first + 1 : 0)
                            .arg(reach ? reach->second : 0));
    return;
  }
  const kvelta::Write_Record& w = writes->front();
  QString text = QStringLiteral("%1 last written at step %2 by position %3")
                     .arg(what)
                     .arg(w.step)
                     .arg(w.position);
  if (const auto place = Place_Of(w.position))
    text += QStringLiteral(" (line %1, column %2)").arg(place->line).arg(place->column);
  emit Status_Message(text);
  const kvelta::Source_Map* map = Text_As_Run() ? Map_Now() : nullptr;
  if (map && w.position < map->Size()) emit Go_To(Position_Of(map->Byte_Of(w.position)));
}

bool Run_Control::Toggle_Data_Break(uint32_t cell) {
  auto it = std::find(data_breaks_.begin(), data_breaks_.end(), cell);
  const bool on = it == data_breaks_.end();
  if (on)
    data_breaks_.push_back(cell);
  else
    data_breaks_.erase(it);
  if (engine_) {
    std::vector<kvelta::Data_Break> breaks;
    for (uint32_t c : data_breaks_) breaks.push_back({c, 1, std::nullopt});
    engine_->Set_Data_Breaks(std::move(breaks));
  }
  return on;
}

void Run_Control::Break_On_Change(uint32_t cell, const QString& what) {
  // The machine sets these before every step; what a program writes there lasts one step.
  if (kvelta::Is_Refreshed_Cell(cell) && !Data_Break_At(cell)) {
    emit Status_Message(
        QStringLiteral("%1 is a system variable the machine sets before every step: a change of "
                       "it cannot pause the run.")
            .arg(what.left(1).toUpper() + what.mid(1)));
    return;
  }
  const bool on = Toggle_Data_Break(cell);
  emit Status_Message(on ? QStringLiteral("A change of %1 will pause the run.").arg(what)
                         : QStringLiteral("A change of %1 no longer pauses the run.").arg(what));
}

bool Run_Control::Data_Break_At(uint32_t cell) const {
  return std::find(data_breaks_.begin(), data_breaks_.end(), cell) != data_breaks_.end();
}

void Run_Control::Set_Heat_Map(bool on) {
  heat_map_ = on;
  if (engine_) engine_->Set_Profile(on);
  if (on) {
    Show_Heat();
  } else {
    marks_.Set_Heat({});
    emit Heat_Picture(QImage());
  }
}

void Run_Control::Show_Heat() {
  if (!heat_map_ || !Working()) return;
  const auto counts = engine_->Position_Counts();
  const kvelta::Source_Map* map = Text_As_Run() ? Map_Now() : nullptr;
  if (!counts || !map) return;
  // Steps by line of the text.
  std::vector<uint64_t> lines;
  const std::vector<kvelta::Source_Place> places = map->Places();
  for (size_t p = 0; p < counts->size() && p < places.size(); ++p) {
    const uint32_t line = places[p].line;
    if (line == 0) continue;
    if (lines.size() < line) lines.resize(line, 0);
    lines[line - 1] += (*counts)[p];
  }
  std::vector<uint32_t> hot;
  for (uint32_t l = 0; l < lines.size(); ++l)
    if (lines[l]) hot.push_back(l);
  std::stable_sort(hot.begin(), hot.end(),
                   [&](uint32_t a, uint32_t b) { return lines[a] > lines[b]; });
  // A few thousand tinted lines are as many as anyone reads; more would slow the editor.
  if (hot.size() > 5000) hot.resize(5000);
  QList<QTextEdit::ExtraSelection> tint;
  const double most = hot.empty() ? 1.0 : static_cast<double>(lines[hot.front()]);
  QTextDocument* doc = code_->document();
  for (uint32_t l : hot) {
    const QTextBlock block = doc->findBlockByNumber(static_cast<int>(l));
    if (!block.isValid()) continue;
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(block);
    s.format.setProperty(QTextFormat::FullWidthSelection, true);
    const double share = static_cast<double>(lines[l]) / most;
    s.format.setBackground(QColor(255, 90, 0, 30 + static_cast<int>(150 * share)));
    tint << s;
  }
  marks_.Set_Heat(std::move(tint));
  QStringList named;
  for (size_t i = 0; i < hot.size() && i < 10; ++i)
    named << QStringLiteral("%1 (%2)").arg(hot[i] + 1).arg(lines[hot[i]]);
  emit Status_Message(named.isEmpty() ? QStringLiteral("Heat map: no step ran.")
                                      : QStringLiteral("Hottest lines (steps): ") +
                                            named.join(QStringLiteral(", ")));
  // The picture: each written pixel tinted by its writes against the most written one.
  if (const auto pixels = engine_->Pixel_Counts()) {
    QImage overlay(kvelta::VideoW, kvelta::VideoH, QImage::Format_ARGB32);
    overlay.fill(Qt::transparent);
    const uint64_t top = pixels->empty() ? 0 : *std::max_element(pixels->begin(), pixels->end());
    for (uint32_t i = 0; top && i < pixels->size(); ++i) {
      if (!(*pixels)[i]) continue;
      const int alpha = 60 + static_cast<int>(160.0 * static_cast<double>((*pixels)[i]) /
                                              static_cast<double>(top));
      overlay.setPixelColor(static_cast<int>(i % kvelta::VideoW),
                            static_cast<int>(i / kvelta::VideoW), QColor(255, 0, 0, alpha));
    }
    emit Heat_Picture(overlay);
  }
}

std::optional<uint32_t> Run_Control::Caret_Position(const kvelta::Source_Map& map) {
  const uint32_t p = map.Position_At_Or_After(Byte_Of(code_->textCursor().position()));
  if (p < map.Size()) return p;
  emit Status_Message(QStringLiteral("No command at or after the caret."));
  return {};
}

// ---- Breakpoints ----

void Run_Control::Toggle_Breakpoint() {
  if (!Working()) return;
  // The caret's line: its block, or the part of it between typed line separators.
  const QTextCursor caret = code_->textCursor();
  const QTextBlock block = caret.block();
  const QString text = block.text();
  const qsizetype column = caret.position() - block.position();
  const qsizetype start = column == 0 ? 0 : text.lastIndexOf(QChar::LineSeparator, column - 1) + 1;
  qsizetype end = text.indexOf(QChar::LineSeparator, column);
  if (end < 0) end = text.size();
  const QStringView line = QStringView(text).mid(start, end - start);
  const QByteArray bytes = line.toUtf8();
  const auto hit = Command_At_Or_After(View(bytes), Editor_Bytes_Of(line.left(column - start)),
                                       kvelta::Comment_Char(*table_));
  if (!hit) {
    emit Status_Message(QStringLiteral("No command at or after the caret on its line."));
    return;
  }
  const int position = block.position() + static_cast<int>(start + Editor_Index_Of(line, *hit));
  QString said = marks_.Toggle(position) ? QStringLiteral("Breakpoint set.")
                                         : QStringLiteral("Breakpoint removed.");
  if (facts_.state != Run_State::Idle) {
    const kvelta::Source_Map* map = Text_As_Run() ? Map_Now() : nullptr;
    if (map) {
      std::vector<uint32_t> positions = Breakpoint_Positions(*map);
      if (pending_start_)
        pending_start_->breakpoints = std::move(positions);
      else
        engine_->Set_Breakpoints(std::move(positions));
    } else if (Text_As_Run()) {
      // A big text's map is on its way; the breakpoints are handed over when it comes.
      said += QStringLiteral(" It counts once the program's places are worked out.");
    } else {
      said += QStringLiteral(" The text has changed since Run: it counts from the next Run.");
    }
  }
  emit Status_Message(said);
}

std::vector<uint32_t> Run_Control::Breakpoint_Positions(const kvelta::Source_Map& map) {
  std::vector<uint32_t> positions;
  int dropped = 0;
  for (int at : marks_.Breakpoints()) {
    const size_t byte = Byte_Of(at);
    const uint32_t p = map.Position_At_Or_After(byte);
    if (p < map.Size() && map.Byte_Of(p) == byte) {
      positions.push_back(p);
    } else {
      marks_.Remove_Breakpoint(at);
      ++dropped;
    }
  }
  if (dropped > 0)
    emit Status_Message(
        QStringLiteral("%1 breakpoint(s) no longer on a command removed.").arg(dropped));
  return positions;
}

// ---- The text that runs ----

bool Run_Control::Text_As_Run() {
  if (run_text_.isNull()) return false;
  const QTextDocument* doc = code_->document();
  if (doc->revision() == run_revision_) return true;
  // Edited and perhaps edited back: compared once, and then known the same until the next edit.
  // A big text is not taken again on the window thread: after an edit it counts as changed.
  if (doc->characterCount() - 1 >= big_text_ || Editor_Text(code_) != run_text_) return false;
  run_revision_ = doc->revision();
  return true;
}

const kvelta::Source_Map* Run_Control::Map_Now() {
  if (run_map_) return &*run_map_;
  if (run_text_.isNull() || !table_) return nullptr;
  if (run_text_.size() < big_text_) {
    run_map_.emplace(View(run_text_), kvelta::Comment_Char(*table_));
    return &*run_map_;
  }
  if (!map_asked_) {
    map_asked_ = true;
    const uint64_t number = map_number_;
    // The text is shared with the job, not copied.
    Start_Job(
        inbox_,
        [text = run_text_, comment = kvelta::Comment_Char(*table_)] {
          return std::make_shared<Places>(
              Places{kvelta::Source_Map(View(text), comment), Text_Offsets(text)});
        },
        [this, number](std::shared_ptr<Places> places) {
          Guarded(prompts_, [&] { On_Map(number, std::move(places)); });
        });
  }
  return nullptr;
}

void Run_Control::On_Map(uint64_t number, std::shared_ptr<Places> places) {
  if (number != map_number_ || run_map_ || !Working()) return;
  run_map_ = std::move(places->map);
  run_offsets_ = std::move(places->offsets);
  // What was told without places is told again with them.
  if (last_stop_ && !last_stop_->place && last_stop_->position < run_map_->Size()) {
    last_stop_->place = run_map_->Place_Of(last_stop_->position);
    emit Last_Stop_Changed();
  }
  if (facts_.state == Run_State::Paused) {
    if (facts_.paused_at < run_map_->Size()) facts_.place = run_map_->Place_Of(facts_.paused_at);
    Show_Paused_Place();
    emit State_Changed(facts_);
  }
  // Breakpoints set while the map was on its way.
  if (facts_.state != Run_State::Idle && marks_.Has_Breakpoints() && Text_As_Run()) {
    std::vector<uint32_t> positions = Breakpoint_Positions(*run_map_);
    if (pending_start_)
      pending_start_->breakpoints = std::move(positions);
    else
      engine_->Set_Breakpoints(std::move(positions));
  }
  emit Places_Known();
}

size_t Run_Control::Byte_Of(int position) {
  return run_offsets_ ? run_offsets_->Byte_Of(position) : marks_.Bytes().Byte_Of(position);
}

int Run_Control::Position_Of(size_t byte) {
  return run_offsets_ ? run_offsets_->Position_Of(byte) : marks_.Bytes().Position_Of(byte);
}

std::optional<kvelta::Source_Place> Run_Control::Place_Of(uint32_t position) {
  // The map is built only for a position inside the program: a run that finished needs none.
  if (run_text_.isNull() || !table_ || loading_ || position >= machine_.Code_Ar.size()) return {};
  const kvelta::Source_Map* map = Map_Now();
  if (!map || position >= map->Size()) return {};
  return map->Place_Of(position);
}

// ---- The picture ----

void Run_Control::Size_Picture() {
  if (picture_.width() == static_cast<int>(kvelta::VideoW) &&
      picture_.height() == static_cast<int>(kvelta::VideoH))
    return;  // an existing bitmap keeps its contents
  picture_ = QImage(kvelta::VideoW, kvelta::VideoH, QImage::Format_RGBX8888);
  if (picture_.isNull()) throw std::bad_alloc();
  picture_.fill(Qt::black);
}

void Run_Control::Paint_Video() {
  Size_Picture();
  kvelta::Copy_Video(machine_, reinterpret_cast<uint32_t*>(picture_.bits()));
  frame_to_draw_ = true;
  emit Picture_Ready();
}

void Run_Control::Take_Frame() {
  if (!Working()) return;
  Size_Picture();
  if (!engine_->Take_Frame(reinterpret_cast<uint32_t*>(picture_.bits()))) return;
  frame_clock_.start();
  frame_to_draw_ = true;
  emit Picture_Ready();
}

void Run_Control::Picture_Drawn() {
  if (!frame_to_draw_ || !Working()) return;
  frame_to_draw_ = false;
  const qint64 left = frame_clock_.isValid() ? Frame_Interval_Ms - frame_clock_.elapsed() : 0;
  if (left > 0)
    frame_pace_.start(static_cast<int>(left));
  else
    engine_->Frame_Shown();
}

}  // namespace vorlek
