// Drives the real window in tests, as a user would, through its controls by object name. The
// window's seams answer its messages, questions and file dialogs, so no modal box ever blocks.
#pragma once

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "machine/engine.h"
#include "window/form_marvik.h"

constexpr int Wait_Ms = 30000;  // bounds every wait; never reached unless something is broken

class Window_Driver : public QObject {
 protected:
  using Answer = TForm_Marvik::Answer;
  using File_Choice = TForm_Marvik::File_Choice;

  std::unique_ptr<TForm_Marvik> w;
  QStringList messages;              // every message the window showed
  QStringList questions;             // every question it asked
  std::vector<Answer> defaults;      // the default button of each question
  QStringList infos;                 // every information box, as "title: text"
  std::deque<Answer> answers;        // the next answers; when none is left, Discard (or Cancel)
  std::deque<QString> chosen_files;  // the next file names "chosen" in a file dialog
  // The next numbers typed into a number question; nullopt (and, once none is left, every answer)
  // cancels it.
  std::deque<std::optional<int>> numbers;
  struct Number_Question {
    QString title, label;
    int value, min, max;
  };
  std::vector<Number_Question> number_questions;  // every number question asked
  QString old_dir;

  // A window as main() makes it, with its seams answered by this driver.
  std::unique_ptr<TForm_Marvik> Make_Window() {
    auto form = std::make_unique<TForm_Marvik>();
    form->prompts.Show_Message = [this](const QString& text) { messages << text; };
    form->prompts.Show_Info = [this](const QString& title, const QString& text) {
      infos << title + QStringLiteral(": ") + text;
    };
    form->prompts.Ask = [this](const QString& text, const std::vector<Answer>& buttons,
                               Answer default_button) {
      questions << text;
      defaults.push_back(default_button);
      Answer a = Answer::Discard;
      if (!answers.empty()) {
        a = answers.front();
        answers.pop_front();
      }
      for (Answer b : buttons)
        if (b == a) return a;
      return buttons.back();
    };
    form->prompts.Choose_File = [this](File_Choice, const QString&) {
      if (chosen_files.empty()) return QString();
      QString f = chosen_files.front();
      chosen_files.pop_front();
      return f;
    };
    form->prompts.Ask_Number = [this](const QString& title, const QString& label, int value,
                                      int min, int max) -> std::optional<int> {
      number_questions.push_back({title, label, value, min, max});
      if (numbers.empty()) return {};
      const std::optional<int> n = numbers.front();
      numbers.pop_front();
      return n;
    };
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) qFatal("the window was never shown");
    return form;
  }

  void Start_Window() {
    messages.clear();
    questions.clear();
    infos.clear();
    answers.clear();
    chosen_files.clear();
    numbers.clear();
    number_questions.clear();
    old_dir = QDir::currentPath();
    w = Make_Window();
  }
  void Stop_Window() {
    answers.clear();  // a question at close is answered Discard
    w.reset();
    QDir::setCurrent(old_dir);
  }

  template <class T>
  T* Find(const char* name) {
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no control %s", name);
    return found;
  }
  QPlainTextEdit* Memo(const char* name) { return Find<QPlainTextEdit>(name); }
  QLabel* Label(const char* name) { return Find<QLabel>(name); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  QTabWidget* Pages() { return Find<QTabWidget>("PageControl1"); }
  QString Current_Page() { return Pages()->currentWidget()->objectName(); }
  uint32_t Cell(uint32_t i) { return kvelta::Load_Cell(w->machine.Ar[i]); }
  uint32_t Video_Start() { return w->machine.Zona_Start[kvelta::Zona_Video]; }

  void Show_Page(const char* page) { Pages()->setCurrentWidget(Find<QWidget>(page)); }
  void Click(QWidget* control) { QTest::mouseClick(control, Qt::LeftButton); }

  // Types a program and presses Run as a user would; returns once Run has returned.
  void Press_Run(const QString& program) {
    Show_Page("TabSheet_Code");
    Memo("Memo_Code")->setPlainText(program);
    Click(Button("Button_Run"));
  }
  // Runs a program to its end.
  void Run_To_End(const QString& program) {
    const uint64_t before = w->Engine()->Runs_Finished();
    Press_Run(program);
    // The run request stays raised until the worker has finished this program.
    // The window has heard of the end too (the end-of-run picture comes before that notice).
    QTRY_VERIFY_WITH_TIMEOUT(!w->Engine()->Run_Requested() && w->Engine()->Idle() &&
                                 w->Shown_Run_State() == vorlek::Run_State::Idle,
                             Wait_Ms);
    QVERIFY(w->Engine()->Runs_Finished() > before);
  }
  // Handles every event posted before the call: a check after it sees what a queued click or
  // notice would have done, without waiting on the clock.
  void Drain_Events() {
    bool reached = false;
    QMetaObject::invokeMethod(
        w.get(), [&reached] { reached = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(reached, Wait_Ms);
  }
  void Set_Field(const QString& text) { Find<QLineEdit>("Edit_ExploreRAM_Index")->setText(text); }
  QString Field() { return Find<QLineEdit>("Edit_ExploreRAM_Index")->text(); }
  QString Text(const char* label) { return Label(label)->text(); }
};
