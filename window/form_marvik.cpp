#include "window/form_marvik.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTabWidget>
#include <optional>
#include <stdexcept>

#include "machine/video.h"
#include "program_text/code_id.h"
#include "program_text/filter.h"
#include "program_text/refusals.h"
#include "program_text/run_prep.h"
#include "window_model/readme_pages.h"

TForm_Marvik::TForm_Marvik(QWidget* parent) : QWidget(parent) {
  prompts.Show_Message = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
  };
  prompts.Ask = [this](const QString& text, const std::vector<Answer>& buttons,
                       Answer default_button) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), text,
                    QMessageBox::NoButton, this);
    std::vector<std::pair<QAbstractButton*, Answer>> made;
    for (Answer a : buttons) {
      QAbstractButton* b = nullptr;
      switch (a) {
        case Answer::Save:
          b = box.addButton(QMessageBox::Save);
          break;
        case Answer::Discard:
          b = box.addButton(QMessageBox::Discard);
          break;
        case Answer::Cancel:
          b = box.addButton(QMessageBox::Cancel);
          break;
        case Answer::Restore:
          b = box.addButton(QStringLiteral("&Restore"), QMessageBox::AcceptRole);
          break;
        case Answer::Open:
          b = box.addButton(QMessageBox::Open);
          break;
      }
      made.emplace_back(b, a);
      if (a == default_button) box.setDefaultButton(qobject_cast<QPushButton*>(b));
    }
    box.exec();
    for (const auto& [b, a] : made)
      if (box.clickedButton() == b) return a;
    return made.empty() ? Answer::Cancel : made.back().second;
  };
  prompts.Show_Info = [this](const QString& title, const QString& text) {
    QMessageBox::about(this, title, text);
  };
  prompts.Choose_File = [this](File_Choice kind, const QString& suggestion) {
    const QString programs =
        QStringLiteral("Kvelta programs (*.kv);;Kvelta Code Id (*.kvid);;All files (*)");
    switch (kind) {
      case File_Choice::Open_Program:
        return QFileDialog::getOpenFileName(this, QStringLiteral("Open"), suggestion, programs);
      case File_Choice::Save_Program:
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), suggestion, programs);
      case File_Choice::Save_Picture:
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save Picture As"), suggestion,
                                            QStringLiteral("PNG pictures (*.png)"));
    }
    return QString();
  };
  Build_Controls();
  Guarded([this] { FormCreate(); });
}

TForm_Marvik::~TForm_Marvik() {
  // The worker must be gone before the controls its routines touch.
  if (engine_) engine_->Shutdown();
}

void TForm_Marvik::FormCreate() {
  QCoreApplication::setApplicationName(QStringLiteral("Vorlek"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vorlek"));
  setWindowTitle(QGuiApplication::applicationDisplayName());

  // The zone tables and the memory were set up with the machine.
  machine.Zona_Pointer = kvelta::Zona_User;

  table_ = &kvelta::Standard_Table();
  Write_Readme_Pages();

  dispatch_ = std::make_unique<kvelta::Dispatch>(*table_);
  engine_ = std::make_unique<kvelta::Engine>(machine, *dispatch_, *this);
  engine_->Start();
  Refresh_Debug_Page();
  Update_Run_Control();
}

void TForm_Marvik::Write_Readme_Pages() {
  auto page = [this](int n) { return vorlek::Readme_Page(n, *table_); };
  Clear_Readme();
  for (const std::string& line : page(1)) line.empty() ? Empty_Readme() : Print_Readme(line);
  Clear_Readme2();
  for (const std::string& line : page(2)) line.empty() ? Empty_Readme2() : Print_Readme2(line);
  Clear_Readme3();
  for (const std::string& line : page(3)) line.empty() ? Empty_Readme3() : Print_Readme3(line);
}

// ---- The document ----

void TForm_Marvik::Start(const QStringList& files) {
  if (!files.isEmpty()) Guarded([&] { document_->Open_File(files.front()); });
  Guarded([&] { Offer_Recovery(); });
}

void TForm_Marvik::Offer_Recovery() {
  auto offer = recovery_->Offer_Restore(
      [this] { return document_->Maybe_Save(QStringLiteral("restoring the unsaved one")); });
  if (!offer) return;
  document_->Restore(offer->record);
  recovery_->Write_Recovery();  // this window's own copy, before the old one goes
  Focus_Document();
  vorlek::Recovery_Keeper::Restored(*offer);
}

void TForm_Marvik::Focus_Document() {
  PageControl1->setCurrentWidget(document_->Is_Code_Id() ? TabSheet_CodeId : TabSheet_Code);
  document_->Editor()->setFocus(Qt::OtherFocusReason);
}

// ---- Run ----

void TForm_Marvik::Show_Warning(QLabel* text, QLabel* label, std::string_view message) {
  text->show();
  label->setText(QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size())));
  label->show();
}

void TForm_Marvik::Hide_Warning(QLabel* text, QLabel* label) {
  label->hide();
  text->hide();
}

void TForm_Marvik::Button_RunClick() {
  Start_Run(Run_Start::Run);
}

void TForm_Marvik::Start_Run(Run_Start how) {
  if (in_run_ || closing_ || !engine_) return;
  struct Flag_Guard {
    bool& flag;
    explicit Flag_Guard(bool& f) : flag(f) { flag = true; }
    ~Flag_Guard() { flag = false; }
  } guard(in_run_);

  // One conversion of the whole text, taken now: the program is the text as it was at the press.
  const QByteArray text = vorlek::Editor_Text(Memo_Code);
  const std::string_view code_text(text.constData(), static_cast<size_t>(text.size()));
  const int comment = kvelta::Comment_Char(*table_);
  if (!kvelta::Has_Code(code_text, comment)) {
    Show_Warning(Text_Code_Warning, Label_Code_Warning, kvelta::Empty_Code_Text);
    return;
  }
  // The breakpoints, and the caret's position for Run to Cursor, in the program about to run. The
  // map is built only for them; the editor holds this very text until the events below.
  std::optional<kvelta::Source_Map> map;
  std::vector<uint32_t> breakpoints;
  std::optional<uint32_t> run_to;
  if (how == Run_Start::To_Caret || code_marks_->Has_Breakpoints()) {
    map.emplace(code_text, comment);
    if (how == Run_Start::To_Caret && !(run_to = Caret_Position(*map))) return;
    breakpoints = Breakpoint_Positions(*map);
  }

  engine_->Stop_Run();
  Hide_Warning(Text_Code_Warning, Label_Code_Warning);
  Button_Screenshot->setEnabled(true);
  Action_Screenshot->setEnabled(true);
  Action_Save_Picture->setEnabled(true);
  recovery_->Write_Recovery();  // a program about to run is kept first
  run_text_ = text;
  run_text_edited_ = false;
  run_map_ = std::move(map);
  pending_run_to_ = run_to;
  code_marks_->Hide_Paused();
  // The debugger's starts stay on the page shown, where the paused character is marked.
  if (how == Run_Start::Run) {
    PageControl1->setCurrentWidget(TabSheet_Video);
    QCoreApplication::processEvents();  // the Video page is drawn before the reset
    if (closing_) return;
  }

  engine_->Wait_Idle();
  if (closing_) return;
  Size_Picture();
  // Filtered straight into the code zone now that the previous run no longer reads the memory.
  kvelta::Filter_And_Load(machine, code_text, comment);
  TabSheet_ExploreRAM->Code_Loaded();
  engine_->Set_Breakpoints(std::move(breakpoints));
  engine_->Request_Run(how != Run_Start::Run);
  run_state_ = vorlek::Run_State::Running;
  Update_Run_Control();
}

void TForm_Marvik::closeEvent(QCloseEvent* event) {
  // Cancel keeps the window, and the run, going.
  if (!closing_ && !document_->Maybe_Save(QStringLiteral("closing"))) {
    event->ignore();
    return;
  }
  closing_ = true;
  if (engine_) engine_->Shutdown();
  recovery_->Remove_Recovery();
  event->accept();
}

// ---- Conversions ----

void TForm_Marvik::Button_toCodeIdClick() {
  Convert(Memo_Code, Text_Code_Warning, Label_Code_Warning, kvelta::Empty_Code_Text,
          TabSheet_CodeId, id_lines_, kvelta::Code_To_Code_Id);
}

void TForm_Marvik::Button_toCodeClick() {
  Convert(Memo_CodeId, Text_CodeId_Warning, Label_CodeId_Warning, kvelta::Empty_Code_Id_Text,
          TabSheet_Code, code_lines_, kvelta::Code_Id_To_Code);
}

void TForm_Marvik::Convert(QPlainTextEdit* source, QLabel* warning_text, QLabel* warning_label,
                           std::string_view empty_message, QWidget* target_page,
                           vorlek::Line_View& target, Converter convert) {
  const std::vector<std::string> lines = vorlek::Editor_Lines(source);
  if (kvelta::Is_Empty_Source(lines)) {
    Show_Warning(warning_text, warning_label, empty_message);
    return;
  }
  Hide_Warning(warning_text, warning_label);
  PageControl1->setCurrentWidget(target_page);
  QCoreApplication::processEvents();  // the target page is drawn before the work
  target.Clear();
  target.Print_Lines(convert(lines, *table_));
  // The converted text is a change of that page, unsaved like a typed one.
  (target_page == TabSheet_Code ? Memo_Code : Memo_CodeId)->document()->setModified(true);
}

// ---- Video ----

void TForm_Marvik::Size_Picture() {
  QImage& picture = Image_Video->Picture();
  if (picture.width() == static_cast<int>(kvelta::VideoW) &&
      picture.height() == static_cast<int>(kvelta::VideoH))
    return;  // an existing bitmap keeps its contents
  picture = QImage(kvelta::VideoW, kvelta::VideoH, QImage::Format_RGBX8888);
  if (picture.isNull()) throw std::bad_alloc();
  picture.fill(Qt::black);
}

void TForm_Marvik::Paint_Video() {
  Size_Picture();
  QImage& picture = Image_Video->Picture();
  kvelta::Copy_Video(machine, reinterpret_cast<uint32_t*>(picture.bits()));
  Image_Video->update();
  frame_to_draw_ = true;
}

void TForm_Marvik::Take_Frame() {
  if (!engine_) return;
  Size_Picture();
  if (!engine_->Take_Frame(reinterpret_cast<uint32_t*>(Image_Video->Picture().bits()))) return;
  frame_clock_.start();
  Image_Video->update();
  frame_to_draw_ = true;
}

void TForm_Marvik::Picture_Drawn() {
  if (!frame_to_draw_ || !engine_) return;
  frame_to_draw_ = false;
  const qint64 left = frame_clock_.isValid() ? Frame_Interval_Ms - frame_clock_.elapsed() : 0;
  if (left > 0)
    frame_pace_.start(static_cast<int>(left));
  else
    engine_->Frame_Shown();
}

void TForm_Marvik::Image_VideoMouseMove(int X, int Y) {
  machine.MouseX.store(X, std::memory_order_relaxed);
  machine.MouseY.store(Y, std::memory_order_relaxed);
}

void TForm_Marvik::CheckBox_ShowMouseChange() {
  Image_Video->setCursor(CheckBox_ShowMouse->isChecked() ? Qt::ArrowCursor : Qt::BlankCursor);
}

namespace {

// Written beside the target and renamed over it, so a failed save leaves no broken file. Returns
// the system's reason of a failure, or nothing.
std::optional<QString> Save_Png(const QImage& picture, const QString& path) {
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit()) return {};
  return file.errorString().isEmpty() ? QStringLiteral("the picture could not be written")
                                      : file.errorString();
}

}  // namespace

void TForm_Marvik::Button_ScreenshotClick() {
  // The menu's key reaches here too, but only once there is a picture, as for the button.
  if (!Button_Screenshot->isEnabled()) return;
  const QString name = QStringLiteral("screenshot.png");
  if (Save_Png(Image_Video->Picture(), name))
    throw std::runtime_error("Unable to create file \"" + name.toStdString() + "\"");
}

void TForm_Marvik::Save_Picture_As() {
  if (!Button_Screenshot->isEnabled()) return;
  QString path = prompts.Choose_File(
      File_Choice::Save_Picture, QDir::current().absoluteFilePath(QStringLiteral("picture.png")));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  if (const auto error = Save_Png(Image_Video->Picture(), path))
    prompts.Show_Message(
        QStringLiteral("Unable to save the picture as \"%1\": %2").arg(path, *error));
}

void TForm_Marvik::Frame_Ready() {
  // Queued to the window thread; the context object drops it if the window is gone.
  QMetaObject::invokeMethod(
      this, [this] { Guarded([this] { Take_Frame(); }); }, Qt::QueuedConnection);
}

void TForm_Marvik::Run_Ended(const kvelta::Run_Snapshot& ended) {
  // Called on the worker: the report goes to the window thread, which reads how the run ended.
  const uint64_t run = ended.runs_finished;
  QMetaObject::invokeMethod(
      this, [this, run] { Guarded([this, run] { On_Run_Ended(run); }); }, Qt::QueuedConnection);
}

void TForm_Marvik::Run_Paused(const kvelta::Run_Snapshot&) {
  // Likewise; the window thread asks the engine where it paused.
  QMetaObject::invokeMethod(
      this, [this] { Guarded([this] { On_Run_Paused(); }); }, Qt::QueuedConnection);
}
