// The window, offscreen: Run clicked with a 2 MB program on the Code page, until the worker has
// begun the program's first step.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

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

void Window_Run_To_First_Step(benchmark::State& state) {
  TForm_Marvik form;
  form.Show_Message = [](const QString& text) { throw std::runtime_error(text.toStdString()); };
  form.show();
  form.findChild<QPlainTextEdit*>(QStringLiteral("Memo_Code"))->setPlainText(Program_2MB());
  QApplication::processEvents();
  // The first step's refresh copies MouseX into system variable 2, which the reset zeroed.
  form.machine.MouseX.store(1);
  for (auto _ : state) {
    state.PauseTiming();
    form.Engine()->Stop_Run();
    form.Engine()->Wait_Idle();
    form.findChild<QTabWidget*>(QStringLiteral("PageControl1"))
        ->setCurrentWidget(form.findChild<QWidget*>(QStringLiteral("TabSheet_Code")));
    QApplication::processEvents();
    state.ResumeTiming();

    form.Button_RunClick();
    const uint32_t* sys = form.machine.Ar.data() + form.machine.Zona_Start[kvelta::Zona_System];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kvelta::Load_Cell(sys[kvelta::Sys_MouseX]) != 1) {
      if (std::chrono::steady_clock::now() > until) {
        state.SkipWithError("the first step never ran");
        break;
      }
      std::this_thread::yield();
    }
  }
  form.Engine()->Stop_Run();
  form.Engine()->Wait_Idle();
}
BENCHMARK(Window_Run_To_First_Step)->Unit(benchmark::kMillisecond)->UseRealTime();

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
