// Run control: the engine's one front end in the window. It owns the worker (the engine and its
// dispatch), the state the worker last reported, the text that runs with its source map, the
// breakpoints handed to the engine and the pacing of the pictures; the window forwards its Run
// menu here and wires the signals to its controls.
//
// The worker's notices come on the worker thread with a snapshot of its state taken under the
// engine's lock, and are queued to the window thread with it. A notice that arrives after a newer
// Run is known stale by its run number against the runs asked for here.
//
// Run while a program runs never waits for the worker: it raises the stop and keeps the start it
// wants; the old run's end notice (the worker idle) brings the reset, the load and the request.
// A big text is taken from the Code page a slice at a time between the window's events, then
// converted, filtered (and mapped, for breakpoints or the caret) on a worker meanwhile, and loaded
// into the machine on a thread of its own while the engine's worker is idle (Stop drops any of
// these); the start waits for all of them. While the load runs, nothing of the window reads the
// machine (Machine_Free).
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "program_text/source_map.h"
#include "window/editor_text.h"
#include "window/text_jobs.h"
#include "window_model/run_status.h"

class QImage;
class QPlainTextEdit;

namespace kvelta {
class Command_Table;
class Engine;
class Front_End;
struct Dispatch;
struct Machine;
struct Run_Snapshot;
}  // namespace kvelta

namespace vorlek {

class Code_Marks;
struct Prompts;

class Run_Control : public QObject {
  Q_OBJECT

 public:
  // Run, or the debugger's two starts: paused before the first character (Step from idle), or
  // running to the caret's position (Run to Cursor from idle).
  enum class Start { Run, Paused, To_Caret };

  // code: the Code page, whose text runs and whose marks hold the breakpoints and the paused
  // character; picture: the bitmap the pictures of the runs go into.
  Run_Control(kvelta::Machine& machine, QPlainTextEdit* code, Code_Marks& marks, QImage& picture,
              Prompts& prompts);
  ~Run_Control() override;  // the worker ends first

  // The worker is made and started; until then, and after Shut_Down, nothing runs.
  void Start_Worker(const kvelta::Command_Table& table);
  void Shut_Down();  // ends the worker at once; no run starts any more
  bool Shut() const { return phase_ == Phase::Shut; }

  void Run(Start how = Start::Run);
  void Stop();
  void Pause();  // pauses a running program, continues a paused one
  void Step(uint64_t steps);
  void Run_To_Cursor();
  void Toggle_Breakpoint();
  // Back through the run's history, while paused: `steps` steps, or to the previous breakpoint.
  void Step_Back(uint64_t steps);
  void Reverse_Continue();
  void Set_Record_History(bool on);
  // Who last changed a cell, on the status line; the Code page's caret goes to that step's
  // place when the page holds the text that ran. `what` names the cell ("pixel (3, 4)").
  void Who_Wrote(uint32_t cell, const QString& what);
  // Data breakpoints: a change of the cell pauses the run. Toggles; true when now set.
  bool Toggle_Data_Break(uint32_t cell);
  // Break on Change for `cell`, named `what` ("cell 5", "pixel (3, 0)") in the status line: on or
  // off again; refused, and said why, for the system variables the machine sets every step.
  void Break_On_Change(uint32_t cell, const QString& what);
  bool Data_Break_At(uint32_t cell) const;
  // The heat map: runs from now on count how often each position runs and each pixel is
  // written; at every pause and end the Code page's lines are tinted by their steps, the ten
  // hottest named on the status line, and the picture by its writes (Heat_Picture).
  void Set_Heat_Map(bool on);
  bool Heat_Map() const { return heat_map_; }

  // The picture: the video zone copied in now (the worker must hold still), and the word of the
  // view that it has drawn the picture, after which the next one may come.
  void Paint_Video();
  void Picture_Drawn();

  // Texts of at least this many characters are taken, prepared and loaded off the window thread,
  // and their source map is built on a worker when first asked for.
  void Set_Big_Text(qsizetype chars) { big_text_ = chars; }
  bool Preparing() const { return (pending_start_ && !pending_start_->prepared) || loading_; }
  bool Gathering() const { return gather_->Busy(); }  // a big text is taken from the page
  // Whether the window may read the machine: not while a program is being loaded into it.
  bool Machine_Free() const { return !loading_; }
  // Called on the loading thread before each load of a big program: a test holds a load there.
  void Set_Load_Gate(std::function<void()> gate) { load_gate_ = std::move(gate); }

  Run_State State() const { return facts_.state; }
  const Run_Facts& Facts() const { return facts_; }  // from the worker's last report
  // The place in the text that ran of a position of the program it loaded, if it has one there
  // and its map is built (a big text's is built on a worker at the first question).
  std::optional<kvelta::Source_Place> Place_Of(uint32_t position);
  const kvelta::Command_Table* Table() const { return table_; }
  // Where the last run stopped short of its end (a cycle without END, a breakpoint, Stop, no
  // memory); cleared when the next run starts or one runs to its end.
  const std::optional<Stop_Place>& Last_Stop() const { return last_stop_; }
  // Its position in the Code page, while the page holds the text that ran.
  std::optional<int> Last_Stop_Position();
  kvelta::Engine* Engine() { return engine_.get(); }
  // Where the worker's notices arrive; tests hand late ones in here.
  kvelta::Front_End& Notices();

 signals:
  void Empty_Code();                 // Run found no command to run
  void About_To_Run(bool to_video);  // a start is taken; Run shows the Video page
  void Loaded();                     // the program is in the code zone
  void State_Changed(const vorlek::Run_Facts& facts);
  void Paused(uint32_t position);  // the worker holds still before that position
  void Ended();                    // the worker is idle, its last run over
  void Picture_Ready();            // a new picture is in the bitmap
  void Status_Message(const QString& text);
  // A message that told of a pause is out of date: the run went on or ended.
  void Status_Withdrawn(const QString& text);
  void Last_Stop_Changed();
  void Go_To(int position);                  // put the Code page's caret there and show it
  void Heat_Picture(const QImage& overlay);  // the picture's tint; null: none
  void Places_Known();  // a big text's map is built: the places of positions can be told now

 private:
  class Worker_Notices;
  enum class Phase { Not_Started, Working, Shut };
  // A start that waits for the worker to become idle.
  struct Pending_Start {
    std::vector<uint32_t> breakpoints;
    bool paused = false;
    bool prepared = true;                // the text is in run_text_ (and program, if filtered)
    std::optional<std::string> program;  // the filtered program, if prepared on a worker
    Start how = Start::Run;
  };
  // A big text's preparation on a worker: the editor's positions of the breakpoints and the caret
  // go in; their program positions come out, with the marks no longer on a command.
  struct Prepared {
    QByteArray text;
    std::string program;
    std::optional<kvelta::Source_Map> map;  // when breakpoints or the caret need it
    std::optional<Text_Offsets> offsets;    // with the map
    std::vector<uint32_t> breakpoints;
    std::vector<int> dropped;  // breakpoints' editor positions not on a command
    std::optional<uint32_t> run_to;
    bool empty = false;
    bool stopped = false;
  };

  bool Working() const { return phase_ == Phase::Working; }
  bool Run_In_Flight() const { return runs_asked_ > runs_ended_; }
  void Try_Begin();  // the start waiting, if it is prepared and the machine is free
  void Begin();      // the worker is idle: reset, load and the run request
  void Request(Pending_Start start);  // the program is loaded: the run request
  void Prepare(QString raw);          // the gathered text converted and filtered on a worker
  void On_Prepared(uint64_t number, Prepared prepared);
  void On_Loaded(uint64_t number, std::exception_ptr error);
  void Cancel_Preparation();
  void Join_Loader();
  // The map of the text that ran if it is built; a small text's is built now, a big text's on a
  // worker (nothing until then: Places_Known says when).
  const kvelta::Source_Map* Map_Now();
  struct Places {
    kvelta::Source_Map map;
    Text_Offsets offsets;
  };
  void On_Map(uint64_t number, std::shared_ptr<Places> places);
  // Document positions of the Code page and bytes of the text that ran, which it must hold: from
  // a big text's offsets (built with its map, off the window thread), else from the page.
  size_t Byte_Of(int position);
  int Position_Of(size_t byte);
  void On_Ended(const kvelta::Run_Snapshot& ended);
  void On_Paused(const kvelta::Run_Snapshot& paused);
  void Show_Idle();
  void Show_Paused_Place();
  void Set_Last_Stop(std::optional<Stop_Place> stop);
  void Set_State(Run_State state);
  void Withdraw_Pause_Message();
  void Take_Frame();
  void Size_Picture();
  // Whether the Code page holds the text of the run (or the last one) as it was read at Run.
  bool Text_As_Run();
  // The breakpoints as positions of the program whose map this is; the editor's text must be the
  // map's. Marks no longer on a command character (a comment typed before them) are dropped.
  std::vector<uint32_t> Breakpoint_Positions(const kvelta::Source_Map& map);
  // The first position at or after the caret, in the program of `map` (whose text the editor
  // holds); nothing, with a word on the status line, when there is none.
  std::optional<uint32_t> Caret_Position(const kvelta::Source_Map& map);

  std::vector<uint32_t> data_breaks_;  // cells whose change pauses the run
  bool record_history_ = false;        // plain runs keep a history too
  bool heat_map_ = false;
  void Show_Heat();  // from the last run's profile, if it has one
  kvelta::Machine& machine_;
  QPlainTextEdit* code_;
  Code_Marks& marks_;
  QImage& picture_;
  Prompts& prompts_;
  const kvelta::Command_Table* table_ = nullptr;
  Phase phase_ = Phase::Not_Started;

  QByteArray run_text_;   // the Code page's text as the last Run read it
  int run_revision_ = 0;  // the Code page's revision then
  std::optional<kvelta::Source_Map> run_map_;
  std::optional<Text_Offsets> run_offsets_;  // of a big text, with its map
  uint64_t map_number_ = 0;                 // of run_text_; a map built for an older one is dropped
  bool map_asked_ = false;                  // a worker builds the map of run_text_
  std::optional<uint32_t> pending_run_to_;  // Run to Cursor from idle: where, once paused
  std::optional<Pending_Start> pending_start_;
  bool stop_sent_ = false;  // the run in flight was told to end: its pauses no longer count
  // Runs requested from the worker and not withdrawn, and the number of the last whose end was
  // taken; the worker numbers its runs the same way, so a notice's number tells whose it is.
  uint64_t runs_asked_ = 0;
  uint64_t runs_ended_ = 0;
  Run_Facts facts_;
  QString pause_message_;  // the status message of the pause shown, while it is shown
  std::optional<Stop_Place> last_stop_;

  // The pictures of a run are taken when they come and asked for at most once a display frame,
  // after the last one has been drawn: a picture nobody sees is never captured.
  static constexpr int Frame_Interval_Ms = 16;
  QElapsedTimer frame_clock_;  // since the last picture was taken
  QTimer frame_pace_;          // the wish for the next picture, when it came too soon
  bool frame_to_draw_ = false;

  qsizetype big_text_ = Default_Big_Text;
  Stop_Flag prep_stop_;       // the preparation under way
  uint64_t prep_number_ = 0;  // of the last preparation; an older one's result is dropped
  std::unique_ptr<Text_Gather> gather_;  // a big text taken from the Code page for a start
  int gathered_revision_ = 0;            // the Code page's revision when the text was taken
  // The load of a prepared program into the machine, on a thread of its own; a load that Stop or a
  // newer Run withdrew still ends (the machine is left whole) but does not run.
  std::thread loader_;
  bool loading_ = false;
  uint64_t load_number_ = 0;
  std::optional<Pending_Start> loading_start_;
  std::function<void()> load_gate_;
  std::shared_ptr<Job_Inbox> inbox_ = std::make_shared<Job_Inbox>();

  std::unique_ptr<Worker_Notices> notices_;
  std::unique_ptr<kvelta::Dispatch> dispatch_;
  // Last member: destroyed first, so the worker ends while everything it uses still exists.
  std::unique_ptr<kvelta::Engine> engine_;
};

}  // namespace vorlek
