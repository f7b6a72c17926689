// The window, offscreen: Run clicked with a 2 MB program on the Code page, until the worker has
// begun the program's first step; a paint-heavy program in the window against the hand-over
// of pictures through a round trip to the window thread; the editor's gutter and Replace All
// on a 2 MB text of 50,000 lines; and a 100 MB program opened, kept in the recovery file and run,
// with the longest time the window thread was away from its events.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "machine/engine.h"
#include "machine/video.h"
#include "program_text/run_prep.h"
#include "window/code_editor.h"
#include "window/find_panel.h"
#include "window/form_marvik.h"

namespace {

// A picture streamed as hex digits, 480 lines of 3840, with a comment per line: about 2 MB.
QString Program_2MB() {
  std::string t;
  std::mt19937 rng(17);
  const char* hex = "0123456789ABCDEF";
  t += "Z2 ; the picture\n";
  while (t.size() < (2u << 20)) {
    for (int i = 0; i < 3840; ++i) t += hex[rng() % 16];
    t += " ; one row\n";
  }
  return QString::fromStdString(t);
}

// Stops the window's run and waits until the window has heard of its end, as the user would.
void Stop_And_Wait(TForm_Marvik& form) {
  form.Stop_Click();
  while (form.Shown_Run_State() != vorlek::Run_State::Idle)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

void Window_Run_To_First_Step(benchmark::State& state) {
  TForm_Marvik form;
  form.prompts.Show_Message = [](const QString& text) {
    throw std::runtime_error(text.toStdString());
  };
  form.show();
  form.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Code"))->setPlainText(Program_2MB());
  QApplication::processEvents();
  // The first step's refresh copies MouseX into system variable 2, which the reset zeroed.
  form.machine.MouseX.store(1);
  for (auto _ : state) {
    state.PauseTiming();
    Stop_And_Wait(form);
    form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))
        ->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("TabSheet_Code")));
    QApplication::processEvents();
    // The last run's copy of MouseX goes: the load of a big text comes after the click.
    if (form.machine.Ar.size() > form.machine.Zona_Start[kvelta::Zona_System])
      kvelta::Store_Cell(
          form.machine.Ar.data()[form.machine.Zona_Start[kvelta::Zona_System] + kvelta::Sys_MouseX],
          0);
    state.ResumeTiming();

    form.Button_RunClick();
    // A text this big is taken and prepared between the window's events: they are handled while
    // waiting, the window thread asleep between them (a wake every millisecond to look).
    QTimer wake;
    wake.start(1);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (form.machine.Ar.size() <= form.machine.Zona_Start[kvelta::Zona_System] ||
           kvelta::Load_Cell(form.machine.Ar.data()[form.machine.Zona_Start[kvelta::Zona_System] +
                                                    kvelta::Sys_MouseX]) != 1) {
      if (std::chrono::steady_clock::now() > until) {
        state.SkipWithError("the first step never ran");
        break;
      }
      QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
  }
  Stop_And_Wait(form);
}
BENCHMARK(Window_Run_To_First_Step)->Unit(benchmark::kMillisecond)->UseRealTime();

// A cycle that paints every fourth step, "s i Y S": 10 million passes in the window, long enough
// for the picture to be drawn many times over; the round trip runs its first 8000 steps.
const char* const Paint_Loop = "Z1 1x ggg 989680x Z2\ns i Y S\n";

struct Paint_Counter : QObject {
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return false;
  }
};

// The hand-over of pictures as it was before the worker captured them itself: at every "Y" the
// worker waits while the window thread copies the video zone into the picture and asks for a
// repaint.
class Round_Trip_Host final : public kvelta::Host {
 public:
  Round_Trip_Host(kvelta::Machine& m, vorlek::Video_View* view) : m_(m), view_(view) {}
  bool Run_And_Wait(kvelta::Host_Routine routine) override {
    std::unique_lock lk(mu_);
    done_ = false;
    QMetaObject::invokeMethod(
        view_,
        [this, routine] {
          if (routine == kvelta::Host_Routine::Paint_Video) {
            kvelta::Copy_Video(m_, reinterpret_cast<uint32_t*>(view_->Picture().bits()));
            view_->update();
          } else {
            m_.Clear_Video();
          }
          {
            std::lock_guard lk(mu_);
            done_ = true;
          }
          cv_.notify_one();
        },
        Qt::QueuedConnection);
    cv_.wait(lk, [&] { return done_; });
    return true;
  }
  void Pause(uint32_t) override {}

 private:
  kvelta::Machine& m_;
  vorlek::Video_View* view_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
};

// Steps per second of the paint loop run by the window (Run pressed, the Video page shown, until
// the window reports the end), and of the same loop's first 8000 steps with the round trip, in
// the same iteration; frames_drawn counts the picture's repaints during the window's run.
void Window_Paint_Loop(benchmark::State& state) {
  TForm_Marvik form;
  form.prompts.Show_Message = [](const QString& text) {
    throw std::runtime_error(text.toStdString());
  };
  form.show();
  auto* view = form.findChild<vorlek::Video_View*>(QStringLiteral("Image_Video"));
  Paint_Counter paints;
  view->installEventFilter(&paints);
  double window_rate = 0, trip_rate = 0;
  int drawn = 0;
  for (auto _ : state) {
    form.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Code"))
        ->setPlainText(QString::fromLatin1(Paint_Loop));
    QApplication::processEvents();
    const int painted_before = paints.count;
    const auto started = std::chrono::steady_clock::now();
    form.Button_RunClick();
    const auto until = started + std::chrono::seconds(60);
    while (form.Shown_Run_State() != vorlek::Run_State::Idle || !form.Engine()->Idle()) {
      if (std::chrono::steady_clock::now() > until) {
        state.SkipWithError("the paint loop never ended");
        return;
      }
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const double window_s = form.Engine()->Last_Seconds();
    window_rate += form.Engine()->Last_Result().steps / window_s;
    drawn += paints.count - painted_before;

    // The same loop with the old hand-over, on a machine of its own.
    kvelta::Machine m;
    kvelta::Filter_And_Load(m, Paint_Loop, ';');
    Round_Trip_Host host(m, view);
    std::atomic<bool> stop{false};
    QEventLoop loop;
    kvelta::Run_Result r;
    const auto trip_started = std::chrono::steady_clock::now();
    std::thread worker([&] {
      r = kvelta::Run_Program(m, kvelta::Standard_Dispatch(), stop, host, 8000);
      QMetaObject::invokeMethod(
          &loop, [&] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    const double trip_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - trip_started).count();
    trip_rate += r.steps / trip_s;
    state.SetIterationTime(window_s + trip_s);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["window_Msteps_per_s"] = window_rate / n / 1e6;
  state.counters["round_trip_Msteps_per_s"] = trip_rate / n / 1e6;
  state.counters["window_over_round_trip"] = trip_rate > 0 ? window_rate / trip_rate : 0;
  state.counters["frames_drawn"] = drawn / n;
}
BENCHMARK(Window_Paint_Loop)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// One repaint of the Video page's picture, a full 640 x 480 bitmap, at the window's own size.
void Window_Picture_Repaint(benchmark::State& state) {
  TForm_Marvik form;
  form.show();
  form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))
      ->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("TabSheet_Video")));
  auto* view = form.findChild<vorlek::Video_View*>(QStringLiteral("Image_Video"));
  view->Picture() = QImage(640, 480, QImage::Format_RGBX8888);
  view->Picture().fill(QColor(20, 120, 220));
  QApplication::processEvents();
  for (auto _ : state) view->repaint();
  state.counters["width"] = view->width();
}
BENCHMARK(Window_Picture_Repaint)->Unit(benchmark::kMicrosecond);

// 50,000 lines of about 42 characters: 2 MB.
QString Lines_2MB() {
  QString t;
  t.reserve(2200000);
  for (int i = 0; i < 50000; ++i)
    t +=
        QStringLiteral("Z2 %1 FF00FF 00FF00 ; line of a picture\n").arg(i, 5, 10, QLatin1Char('0'));
  return t;
}

// One repaint of the Code page's gutter with line numbers on, scrolled to the top, the middle and
// the end of the text in turn: it draws only the lines in sight, whatever the text's length.
void Window_Gutter_Paint(benchmark::State& state) {
  TForm_Marvik form;
  form.show();
  auto* code = form.findChild<vorlek::Code_Editor*>(QStringLiteral("Memo_Code"));
  code->setPlainText(Lines_2MB());
  code->Set_Line_Numbers(true);
  QApplication::processEvents();
  QScrollBar* bar = code->verticalScrollBar();
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bar->setValue(bar->maximum() * (step++ % 3) / 2);
    QApplication::processEvents();
    state.ResumeTiming();
    code->Gutter()->repaint();
  }
  state.counters["lines"] = code->blockCount();
}
BENCHMARK(Window_Gutter_Paint)->Unit(benchmark::kMicrosecond);

// Replace All over the 2 MB text, 50,000 matches, as one step of the editor's undo.
void Window_Replace_All(benchmark::State& state) {
  TForm_Marvik form;
  form.show();
  auto* code = form.findChild<vorlek::Code_Editor*>(QStringLiteral("Memo_Code"));
  auto* panel = form.findChild<vorlek::Find_Panel*>(QStringLiteral("Find_Panel"));
  panel->findChild<QLineEdit*>(QStringLiteral("Edit_Find"))->setText(QStringLiteral("FF00FF"));
  panel->findChild<QLineEdit*>(QStringLiteral("Edit_Replace"))->setText(QStringLiteral("0000FF"));
  const QString text = Lines_2MB();
  int replaced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    code->setPlainText(text);
    QApplication::processEvents();
    state.ResumeTiming();
    replaced = panel->Replace_All();
  }
  if (replaced != 50000) state.SkipWithError("not every match was replaced");
}
BENCHMARK(Window_Replace_All)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 2 MB program of 50,000 lines with everything the editor colours: cycles, zone commands,
// numbers, paint and comments.
QString Program_50k_Lines() {
  QString t;
  t.reserve(2200000);
  for (int i = 0; i < 50000; ++i)
    t += QStringLiteral("s Z2 %1 FF00FF g i w Y W S ; row of a picture\n")
             .arg(i, 5, 10, QLatin1Char('0'));
  return t;
}

// The key "i" pressed and released in the editor, as the keyboard delivers it.
void Type_Key(QWidget* editor) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_I, Qt::NoModifier, QStringLiteral("i"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_I, Qt::NoModifier, QStringLiteral("i"));
  QApplication::sendEvent(editor, &press);
  QApplication::sendEvent(editor, &release);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// One keystroke in the middle of the 2 MB program, with the events it causes handled: the
// colouring of its line, the marks, the caret's line. The analysis of the whole text waits for a
// pause in typing and runs on a worker; its wall time after one is a counter.
void Window_Type_Key_2MB(benchmark::State& state) {
  TForm_Marvik form;
  form.show();
  form.Help().Set_Colouring(state.range(0) != 0);
  auto* code = form.findChild<vorlek::Code_Editor*>(QStringLiteral("Memo_Code"));
  code->setPlainText(Program_50k_Lines());
  QTextCursor caret(code->document());
  caret.setPosition(code->document()->characterCount() / 2);
  code->setTextCursor(caret);
  code->setFocus();
  // Typing on a text coloured throughout: the colouring of a new text in pieces is done.
  while (form.Help().Colouring_Pending()) QApplication::processEvents();
  std::vector<double> keys;
  QElapsedTimer clock;
  for (auto _ : state) {
    clock.start();
    Type_Key(code);
    QApplication::processEvents();
    const double s = clock.nsecsElapsed() * 1e-9;
    state.SetIterationTime(s);
    keys.push_back(s * 1e3);
  }
  state.counters["median_key_ms"] = Median(keys);
  // Typing pauses: the marks of the whole text come back.
  clock.start();
  Type_Key(code);
  while (!form.Help().Analysis_Current())
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  state.counters["analysis_after_pause_ms"] = clock.nsecsElapsed() * 1e-6;
}
BENCHMARK(Window_Type_Key_2MB)
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

// Opening the 2 MB program (its text into the Code page, every event handled) with colouring on
// and off, back to back in every iteration so that a slow spell of the machine falls on both.
void Window_Open_2MB(benchmark::State& state) {
  TForm_Marvik form;
  form.show();
  auto* code = form.findChild<vorlek::Code_Editor*>(QStringLiteral("Memo_Code"));
  const QString text = Program_50k_Lines();
  double on = 0, off = 0;
  QElapsedTimer clock;
  for (auto _ : state) {
    for (const bool colour : {true, false}) {
      form.Help().Set_Colouring(colour);
      code->clear();
      QApplication::processEvents();
      clock.start();
      code->setPlainText(text);
      QApplication::processEvents();
      (colour ? on : off) += clock.nsecsElapsed() * 1e-9;
    }
    state.SetIterationTime(on + off);
  }
  state.counters["on_ms"] = on * 1e3 / state.iterations();
  state.counters["off_ms"] = off * 1e3 / state.iterations();
  state.counters["on_over_off"] = on / off;
}
BENCHMARK(Window_Open_2MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The longest gap between two ticks of a 10 ms timer on the window thread while it runs: how long
// the window was deaf to the user.
class Gap_Meter {
 public:
  Gap_Meter() {
    tick_.setInterval(10);
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, clock_.nsecsElapsed() * 1e-6);
      clock_.start();
    });
    clock_.start();
    tick_.start();
  }
  double Longest_Ms() {
    longest_ = std::max(longest_, clock_.nsecsElapsed() * 1e-6);
    return longest_;
  }

 private:
  QTimer tick_;
  QElapsedTimer clock_;
  double longest_ = 0;
};

// The process's memory in MB: now (VmRSS) or at its peak (VmHWM).
double Memory_Mb(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(status, line))
    if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024;
  return 0;
}
void Reset_Peak_Memory() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

// Handles the window's events until `done`, or fails after `seconds`.
template <class Done>
bool Events_Until(Done done, int seconds = 600) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // The window thread sleeps between events as a real window's does: processEvents with a time
  // limit never waits, and a spinning window thread takes a core from the worker it measures.
  QTimer wake;
  wake.start(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// An example program repeated to 100 MB: opened in the window (the time, the longest gap in the
// window's events and the memory at its peak over the file's size), kept in the recovery file
// (the longest gap) and run (the time from the click to the window's end of the run, against
// `kvelta run` of the same file, one after the other).
void Window_Big_Program_100MB(benchmark::State& state) {
  QFile example(QStringLiteral(VORLEK_EXAMPLES "/rectangle.kv"));
  if (!example.open(QIODevice::ReadOnly)) {
    state.SkipWithError("no example program");
    return;
  }
  const QByteArray one = example.readAll();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("big.kv"));
  {
    QFile big(path);
    if (!big.open(QIODevice::WriteOnly)) {
      state.SkipWithError("no room for the program");
      return;
    }
    for (qint64 n = 0; n < 100'000'000; n += one.size()) big.write(one);
  }
  const double file_mb = QFileInfo(path).size() / 1048576.0;
  for (auto _ : state) {
    TForm_Marvik form;
    form.prompts.Show_Message = [](const QString& text) {
      throw std::runtime_error(text.toStdString());
    };
    form.prompts.Ask = [](const QString&, const std::vector<vorlek::Prompts::Answer>&,
                          vorlek::Prompts::Answer) { return vorlek::Prompts::Answer::Open; };
    form.show();
    QApplication::processEvents();
    auto* code = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Code"));

    // Open.
    const double before_mb = Memory_Mb("VmRSS");
    Reset_Peak_Memory();
    QElapsedTimer clock;
    double open_s = 0, open_gap = 0;
    {
      Gap_Meter gaps;
      clock.start();
      form.Document().Open_File(path);
      if (!Events_Until([&] { return !form.Document().Opening(); })) {
        state.SkipWithError("the open never ended");
        return;
      }
      open_s = clock.nsecsElapsed() * 1e-9;
      open_gap = gaps.Longest_Ms();
    }
    const double open_peak = Memory_Mb("VmHWM") - before_mb;
    if (code->document()->characterCount() < 90'000'000) {
      state.SkipWithError("the program is not in the page");
      return;
    }
    // Colouring in pieces and the help's analysis settle first.
    Events_Until([&] { return !form.Help().Colouring_Pending() && form.Help().Analysis_Current(); },
                 120);
    QApplication::processEvents();
    // The peak once the page is coloured and the help has read the text, and what stays.
    const double settled_peak = Memory_Mb("VmHWM") - before_mb;
    const double settled_now = Memory_Mb("VmRSS") - before_mb;

    // The recovery file.
    double save_s = 0, save_gap = 0;
    {
      code->document()->setModified(true);
      Gap_Meter gaps;
      clock.start();
      form.Recovery().Write_Recovery();
      if (!Events_Until([&] { return !form.Recovery().Writing(); })) {
        state.SkipWithError("the recovery file was never written");
        return;
      }
      save_s = clock.nsecsElapsed() * 1e-9;
      save_gap = gaps.Longest_Ms();
    }

    // Run, then the same file through kvelta.
    auto* pages = form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
    auto* debug_page = form.findChild<QWidget*>(QStringLiteral("TabSheet_Debug"));
    double run_s = 0, run_gap = 0, start_s = 0, start_gap = 0, kvelta_s = 0;
    {
      Gap_Meter gaps;
      std::optional<Gap_Meter> start_gaps(std::in_place);
      const uint64_t finished = form.Engine()->Runs_Finished();
      clock.start();
      form.Button_RunClick();
      // Under way: the engine has the program (the text taken, prepared and loaded).
      if (!Events_Until([&] {
            return form.Engine()->Run_Requested() || form.Engine()->Runs_Finished() > finished;
          })) {
        state.SkipWithError("the run never started");
        return;
      }
      start_s = clock.nsecsElapsed() * 1e-9;
      start_gap = start_gaps->Longest_Ms();
      start_gaps.reset();
      if (!Events_Until([&] {
            return form.Engine()->Runs_Finished() > finished && form.Engine()->Idle() &&
                   form.Shown_Run_State() == vorlek::Run_State::Idle;
          })) {
        state.SkipWithError("the run never ended");
        return;
      }
      run_s = clock.nsecsElapsed() * 1e-9;
      run_gap = gaps.Longest_Ms();
    }
    // Run again with the Debug page in sight: its live read-out asks for places in the big text.
    double debug_gap = 0;
    {
      Gap_Meter gaps;
      const uint64_t finished = form.Engine()->Runs_Finished();
      form.Button_RunClick();
      pages->setCurrentWidget(debug_page);
      if (!Events_Until([&] {
            return form.Engine()->Runs_Finished() > finished && form.Engine()->Idle() &&
                   form.Shown_Run_State() == vorlek::Run_State::Idle;
          })) {
        state.SkipWithError("the run never ended");
        return;
      }
      debug_gap = gaps.Longest_Ms();
    }
    // Run to Cursor near the end (the run needs the text's map before it starts), then Stop.
    double to_caret_gap = 0;
    {
      QTextCursor caret(code->document());
      caret.movePosition(QTextCursor::End);
      caret.movePosition(QTextCursor::StartOfBlock);
      caret.movePosition(QTextCursor::PreviousBlock);
      code->setTextCursor(caret);
      Gap_Meter gaps;
      form.Run_To_Cursor_Click();
      if (!Events_Until([&] { return form.Shown_Run_State() == vorlek::Run_State::Paused; })) {
        state.SkipWithError("Run to Cursor never paused");
        return;
      }
      form.Stop_Click();
      if (!Events_Until([&] {
            return form.Engine()->Idle() && form.Shown_Run_State() == vorlek::Run_State::Idle;
          })) {
        state.SkipWithError("the stop never ended the run");
        return;
      }
      to_caret_gap = gaps.Longest_Ms();
    }
    QProcess kvelta;
    clock.start();
    kvelta.start(QStringLiteral(KVELTA_BIN), {QStringLiteral("run"), path});
    if (!kvelta.waitForFinished(600'000) || kvelta.exitCode() != 0) {
      state.SkipWithError("kvelta run failed");
      return;
    }
    kvelta_s = clock.nsecsElapsed() * 1e-9;
    state.SetIterationTime(open_s + save_s + run_s);
    state.counters["file_MB"] = file_mb;
    state.counters["open_s"] = open_s;
    state.counters["open_longest_gap_ms"] = open_gap;
    state.counters["open_peak_over_file"] = open_peak / file_mb;
    state.counters["settled_peak_over_file"] = settled_peak / file_mb;
    state.counters["settled_rss_over_file"] = settled_now / file_mb;
    state.counters["autosave_s"] = save_s;
    state.counters["autosave_longest_gap_ms"] = save_gap;
    state.counters["run_s"] = run_s;
    state.counters["run_longest_gap_ms"] = run_gap;
    state.counters["run_start_s"] = start_s;
    state.counters["run_start_longest_gap_ms"] = start_gap;
    state.counters["run_to_cursor_longest_gap_ms"] = to_caret_gap;
    state.counters["run_debug_page_longest_gap_ms"] = debug_gap;
    state.counters["kvelta_run_s"] = kvelta_s;
    state.counters["run_over_kvelta"] = run_s / kvelta_s;
    form.Document().Watch().Follow({});
    code->document()->setModified(false);
    form.Recovery().Remove_Recovery();
  }
}
BENCHMARK(Window_Big_Program_100MB)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
