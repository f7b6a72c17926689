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
      notices_(std::make_unique<Worker_Notices>(*this)) {
  // An edit may part the Code page's text from the one that runs.
  connect(code_->document(), &QTextDocument::contentsChange, this,
          [this] { run_text_edited_ = true; });
  frame_pace_.setSingleShot(true);
  connect(&frame_pace_, &QTimer::timeout, this, [this] {
    if (Working()) engine_->Frame_Shown();
  });
}

Run_Control::~Run_Control() {
  inbox_->open = false;
  Cancel_Preparation();
}

kvelta::Front_End& Run_Control::Notices() {
  return *notices_;
}

void Run_Control::Start_Worker(const kvelta::Command_Table& table) {
  if (phase_ != Phase::Not_Started) return;
  table_ = &table;
  dispatch_ = std::make_unique<kvelta::Dispatch>(table);
  engine_ = std::make_unique<kvelta::Engine>(machine_, *dispatch_, *notices_);
  engine_->Start();
  phase_ = Phase::Working;
}

void Run_Control::Shut_Down() {
  if (phase_ == Phase::Shut) return;
  phase_ = Phase::Shut;
  pending_start_.reset();
  Cancel_Preparation();
  frame_pace_.stop();
  if (engine_) engine_->Shutdown();
}

// ---- Run ----

void Run_Control::Run(Start how) {
  if (!Working()) return;
  // The text as it is at the press: the program is that text, whatever is typed afterwards.
  QString raw = code_->document()->toRawText();
  const int comment = kvelta::Comment_Char(*table_);
  // The breakpoints, and the caret's position for Run to Cursor, in the program about to run. The
  // map is built only for them, and then with the text at once.
  const bool need_map = how == Start::To_Caret || marks_.Has_Breakpoints();
  const bool big = !need_map && raw.size() >= big_text_;
  QByteArray text;
  if (big) {
    if (!Raw_Has_Code(raw, comment)) {
      emit Empty_Code();
      return;
    }
  } else {
    text = Editor_Text_Of(std::move(raw));
    if (!kvelta::Has_Code(View(text), comment)) {
      emit Empty_Code();
      return;
    }
  }
  std::optional<kvelta::Source_Map> map;
  std::vector<uint32_t> breakpoints;
  std::optional<uint32_t> run_to;
  if (need_map) {
    map.emplace(View(text), comment);
    if (how == Start::To_Caret && !(run_to = Caret_Position(*map))) return;
    breakpoints = Breakpoint_Positions(*map);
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
  Cancel_Preparation();    // a start still being prepared gives way to this one
  run_text_ = text;        // null until a big text is prepared
  run_text_edited_ = false;
  run_map_ = std::move(map);
  pending_run_to_ = run_to;
  marks_.Hide_Paused();
  // A start already waiting gives way to this one: the newest text runs.
  pending_start_ = Pending_Start{std::move(breakpoints), how != Start::Run, !big, {}};
  if (big) {
    Prepare(std::move(raw));
    emit Status_Message(QStringLiteral("Preparing the program..."));
  }
  if (idle && pending_start_->prepared) {
    Begin();
  } else {
    stop_sent_ = !idle;
    Set_State(Run_State::Running);
  }
}

void Run_Control::Prepare(QString raw) {
  prep_stop_ = New_Stop_Flag();
  const uint64_t number = ++prep_number_;
  Start_Job(
      inbox_,
      [raw = std::move(raw), comment = kvelta::Comment_Char(*table_), stop = prep_stop_]() mutable {
        Prepared p;
        p.text = Editor_Text_Of(std::move(raw));
        p.program = Filtered_Bytes(View(p.text), comment, *stop);
        p.stopped = stop->load();
        return p;
      },
      [this, number](Prepared p) {
        Guarded(prompts_, [&] { On_Prepared(number, std::move(p)); });
      });
}

void Run_Control::On_Prepared(uint64_t number, Prepared prepared) {
  if (number != prep_number_ || prepared.stopped || !Working() || !Preparing()) return;
  prep_stop_.reset();
  run_text_ = std::move(prepared.text);
  pending_start_->program = std::move(prepared.program);
  pending_start_->prepared = true;
  // Else the old run's end brings the start.
  if (!Run_In_Flight()) Begin();
}

void Run_Control::Cancel_Preparation() {
  if (prep_stop_) prep_stop_->store(true);
  prep_stop_.reset();
  ++prep_number_;
}

void Run_Control::Begin() {
  Pending_Start start = std::move(*pending_start_);
  pending_start_.reset();
  try {
    Size_Picture();
    // Filtered straight into the code zone: the worker is idle and reads no memory. A program
    // filtered already holds command characters only.
    if (start.program)
      kvelta::Filter_And_Load(machine_, *start.program, -1);
    else
      kvelta::Filter_And_Load(machine_, View(run_text_), kvelta::Comment_Char(*table_));
    emit Loaded();
  } catch (...) {
    Show_Idle();  // nothing was asked of the worker
    throw;
  }
  engine_->Set_Breakpoints(std::move(start.breakpoints));
  Set_Last_Stop({});
  engine_->Request_Run(start.paused);
  ++runs_asked_;
  stop_sent_ = false;
  Set_State(Run_State::Running);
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
  if (stop && stop->position < Run_Map().Size()) stop->place = Run_Map().Place_Of(stop->position);
  if (!pending_start_) Set_Last_Stop(stop);
  if (ended.last.end == kvelta::Run_End::Out_Of_Memory)
    prompts_.Show_Message(QStringLiteral("Not enough memory to run the program."));
  if (!Working()) return;  // closed while the message showed
  // The worker is idle: a start that waited for it goes ahead now, or once it is prepared.
  if (!pending_start_)
    Show_Idle();
  else if (pending_start_->prepared)
    Begin();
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
  if (paused.paused_at < Run_Map().Size()) facts_.place = Run_Map().Place_Of(paused.paused_at);
  facts_.state = Run_State::Paused;
  if (Text_As_Run()) {
    const std::vector<uint32_t> set = Breakpoint_Positions(Run_Map());
    if (std::binary_search(set.begin(), set.end(), paused.paused_at))
      Set_Last_Stop(Stop_Place{Stop_Kind::Breakpoint, paused.paused_at, facts_.place});
  }
  // The worker waits and the memory holds still: the picture shows the video zone as it stands.
  Paint_Video();
  Show_Paused_Place();
  emit Paused(paused.paused_at);
  emit State_Changed(facts_);
}

void Run_Control::Show_Idle() {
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
  const kvelta::Source_Map& map = Run_Map();
  if (map.Size() == 0) return {};
  const uint32_t at = std::min<uint32_t>(last_stop_->position, map.Size() - 1);
  return marks_.Bytes().Position_Of(map.Byte_Of(at));
}

void Run_Control::Set_State(Run_State state) {
  facts_.state = state;
  emit State_Changed(facts_);
}

void Run_Control::Show_Paused_Place() {
  const uint32_t at = facts_.paused_at;
  if (!Text_As_Run() || at >= Run_Map().Size()) {
    marks_.Hide_Paused();
    return;
  }
  marks_.Show_Paused(marks_.Bytes().Position_Of(Run_Map().Byte_Of(at)));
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
  const auto position = Caret_Position(Run_Map());
  if (!position) return;
  engine_->Request_Run_To(*position);
  if (facts_.state == Run_State::Paused) {
    marks_.Hide_Paused();
    Set_State(Run_State::Running);
  }
}

std::optional<uint32_t> Run_Control::Caret_Position(const kvelta::Source_Map& map) {
  const uint32_t p =
      map.Position_At_Or_After(marks_.Bytes().Byte_Of(code_->textCursor().position()));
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
    if (Text_As_Run()) {
      std::vector<uint32_t> positions = Breakpoint_Positions(Run_Map());
      if (pending_start_)
        pending_start_->breakpoints = std::move(positions);
      else
        engine_->Set_Breakpoints(std::move(positions));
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
    const size_t byte = marks_.Bytes().Byte_Of(at);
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
  if (!run_text_edited_) return true;
  // Edited and perhaps edited back: compared once, and then known the same until the next edit.
  if (Editor_Text(code_) != run_text_) return false;
  run_text_edited_ = false;
  return true;
}

const kvelta::Source_Map& Run_Control::Run_Map() {
  if (!run_map_) run_map_.emplace(View(run_text_), kvelta::Comment_Char(*table_));
  return *run_map_;
}

std::optional<kvelta::Source_Place> Run_Control::Place_Of(uint32_t position) {
  // The map is built only for a position inside the program: a run that finished needs none.
  if (run_text_.isNull() || !table_ || position >= machine_.Code_Ar.size() ||
      position >= Run_Map().Size())
    return {};
  return Run_Map().Place_Of(position);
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
