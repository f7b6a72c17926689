#include "window/form_marvik.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <stdexcept>

#include "machine/video.h"
#include "program_text/code_id.h"
#include "program_text/filter.h"
#include "program_text/run_prep.h"
#include "window/readme_pages.h"

namespace {

constexpr int Font_Height = 19;

QFont Pixel_Font(const char* family, int pixels) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixels);
  return font;
}

// A control on a page at its place, named after its member.
template <class W, class... Args>
W* Make(QWidget* page, const char* name, QRect geometry, Args&&... args) {
  W* w = new W(std::forward<Args>(args)..., page);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(geometry);
  return w;
}

QPlainTextEdit* Make_Memo(QWidget* page, const char* name, QRect geometry, bool read_only) {
  auto* memo = Make<QPlainTextEdit>(page, name, geometry);
  QPalette pal = memo->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Base, Qt::black);
    pal.setColor(group, QPalette::Text, Qt::white);
  }
  memo->setPalette(pal);
  memo->setFont(Pixel_Font("MS Sans Serif", Font_Height));
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setReadOnly(read_only);
  // The documentation pages wrap; program texts keep one line per line.
  memo->setLineWrapMode(read_only ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  return memo;
}

QPushButton* Make_Button(QWidget* page, const char* name, QRect geometry, const char* caption,
                         const QFont& font) {
  auto* button = Make<QPushButton>(page, name, geometry, QString::fromLatin1(caption));
  button->setFont(font);
  return button;
}

QLabel* Make_Label(QWidget* page, const char* name, QRect geometry, const char* caption,
                   bool visible = true) {
  auto* label = Make<QLabel>(page, name, geometry, QString::fromLatin1(caption));
  label->setVisible(visible);
  return label;
}

QWidget* Make_Page(QTabWidget* pages, const char* name, const char* caption) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  pages->addTab(page, QString::fromLatin1(caption));
  return page;
}

}  // namespace

TForm_Marvik::TForm_Marvik(QWidget* parent) : QWidget(parent) {
  Show_Message = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
  };
  Build_Controls();
  Guarded([this] { FormCreate(); });
}

TForm_Marvik::~TForm_Marvik() {
  // The worker must be gone before the controls its routines touch.
  if (engine_) engine_->Shutdown();
}

template <class Handler>
void TForm_Marvik::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    Show_Message(QString::fromUtf8(e.what()));
  } catch (...) {
    Show_Message(QStringLiteral("Unknown error"));
  }
}

void TForm_Marvik::Build_Controls() {
  // The named fonts are Windows fonts; Liberation Sans has Arial's metrics and Cyrillic.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));

  setObjectName(QStringLiteral("Form_Marvik"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(Pixel_Font("Arial", Font_Height));
  resize(739, 605);
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect desk = screen->availableGeometry();
    move(desk.center() - QPoint(width() / 2, height() / 2));
  }

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(PageControl1);

  TabSheet_Video = Make_Page(PageControl1, "TabSheet_Video", "Video");
  TabSheet_Code = Make_Page(PageControl1, "TabSheet_Code", "Code");
  TabSheet_Readme = Make_Page(PageControl1, "TabSheet_Readme", "Readme");
  TabSheet_CodeId = Make_Page(PageControl1, "TabSheet_CodeId", "Code Id");
  TabSheet_Readme2 = Make_Page(PageControl1, "TabSheet_Readme2", "Readme 2");
  TabSheet_Readme3 = Make_Page(PageControl1, "TabSheet_Readme3", "Readme 3");
  TabSheet_ExploreRAM = Make_Page(PageControl1, "TabSheet_ExploreRAM", "Explore RAM");

  const QFont sans = Pixel_Font("MS Sans Serif", Font_Height);

  // Video.
  Image_Video = Make<vorlek::Video_View>(TabSheet_Video, "Image_Video", {0, 0, 640, 480});
  Image_Video->setCursor(Qt::BlankCursor);
  Image_Video->On_Mouse_Move = [this](int x, int y) { Image_VideoMouseMove(x, y); };
  CheckBox_ShowMouse = Make<QCheckBox>(TabSheet_Video, "CheckBox_ShowMouse", {272, 504, 193, 26},
                                       QStringLiteral("Show mouse pointer"));
  connect(CheckBox_ShowMouse, &QCheckBox::toggled, this,
          [this] { Guarded([this] { CheckBox_ShowMouseChange(); }); });
  Button_Screenshot =
      Make_Button(TabSheet_Video, "Button_Screenshot", {500, 480, 140, 70}, "Screenshot", sans);
  Button_Screenshot->setEnabled(false);
  connect(Button_Screenshot, &QPushButton::clicked, this,
          [this] { Guarded([this] { Button_ScreenshotClick(); }); });

  // Code.
  Memo_Code = Make_Memo(TabSheet_Code, "Memo_Code", {10, 10, 688, 450}, false);
  Button_Run = Make_Button(TabSheet_Code, "Button_Run", {10, 460, 200, 90}, "Run", sans);
  connect(Button_Run, &QPushButton::clicked, this,
          [this] { Guarded([this] { Button_RunClick(); }); });
  Text_Code_Warning =
      Make_Label(TabSheet_Code, "Text_Code_Warning", {224, 472, 264, 22}, "Warning:", false);
  Label_Code_Warning =
      Make_Label(TabSheet_Code, "Label_Code_Warning", {224, 494, 264, 22}, "", false);
  Button_toCodeId =
      Make_Button(TabSheet_Code, "Button_toCodeId", {498, 460, 200, 90}, "to Code Id", sans);
  connect(Button_toCodeId, &QPushButton::clicked, this,
          [this] { Guarded([this] { Button_toCodeIdClick(); }); });

  // Readme pages and Code Id.
  Memo_Readme = Make_Memo(TabSheet_Readme, "Memo_Readme", {10, 10, 688, 542}, true);
  Memo_CodeId = Make_Memo(TabSheet_CodeId, "Memo_CodeId", {10, 10, 688, 450}, false);
  Button_toCode =
      Make_Button(TabSheet_CodeId, "Button_toCode", {280, 460, 200, 90}, "to Code", sans);
  connect(Button_toCode, &QPushButton::clicked, this,
          [this] { Guarded([this] { Button_toCodeClick(); }); });
  Text_CodeId_Warning =
      Make_Label(TabSheet_CodeId, "Text_CodeId_Warning", {10, 472, 264, 22}, "Warning:", false);
  Label_CodeId_Warning =
      Make_Label(TabSheet_CodeId, "Label_CodeId_Warning", {10, 494, 264, 22}, "", false);
  Memo_Readme2 = Make_Memo(TabSheet_Readme2, "Memo_Readme2", {10, 10, 688, 542}, true);
  Memo_Readme3 = Make_Memo(TabSheet_Readme3, "Memo_Readme3", {10, 10, 688, 542}, true);

  code_lines_ = vorlek::Line_View(Memo_Code);
  id_lines_ = vorlek::Line_View(Memo_CodeId);
  readme_lines_ = {vorlek::Line_View(Memo_Readme), vorlek::Line_View(Memo_Readme2),
                   vorlek::Line_View(Memo_Readme3)};

  Build_Explorer_Page();
  PageControl1->setCurrentWidget(TabSheet_Code);
}

void TForm_Marvik::Build_Explorer_Page() {
  QWidget* page = TabSheet_ExploreRAM;
  Label_ExploreRAM_Count = Make_Label(page, "Label_ExploreRAM_Count", {30, 16, 71, 22}, "Count = ");
  Text_ExploreRAM_Zona = Make_Label(page, "Text_ExploreRAM_Zona", {30, 40, 43, 22}, "Zona");

  struct Panel_Place {
    vorlek::Click_Panel** member;
    const char* name;
    const char* caption;
  };
  const Panel_Place places[kvelta::Zona_Count] = {
      {&Panel_ExploreRAM_User, "Panel_ExploreRAM_User", "User"},
      {&Panel_ExploreRAM_Cycles, "Panel_ExploreRAM_Cycles", "Cycles"},
      {&Panel_ExploreRAM_Video, "Panel_ExploreRAM_Video", "Video"},
      {&Panel_ExploreRAM_System, "Panel_ExploreRAM_System", "System"},
      {&Panel_ExploreRAM_Code, "Panel_ExploreRAM_Code", "Code"},
  };
  for (int tag = 0; tag < static_cast<int>(kvelta::Zona_Count); ++tag) {
    auto* panel = Make<vorlek::Click_Panel>(page, places[tag].name, {30, 64 + 60 * tag, 150, 60},
                                            QString::fromLatin1(places[tag].caption));
    panel->setProperty("tag", tag);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setLineWidth(3);
    panel->setAutoFillBackground(true);
    panel->On_Click = [this, panel] {
      Guarded([this, panel] { Panel_ExploreRAM_CyclesClick(panel); });
    };
    *places[tag].member = panel;
    panels_[tag] = panel;
  }

  Text_ExploreRAM_Index = Make_Label(page, "Text_ExploreRAM_Index", {216, 40, 140, 22}, "Index");
  Edit_ExploreRAM_Index = Make<QLineEdit>(page, "Edit_ExploreRAM_Index", {216, 64, 140, 30});
  Text_ExploreRAM_Navigation =
      Make_Label(page, "Text_ExploreRAM_Navigation", {216, 112, 140, 22}, "Navigation");
  Button_ExploreRAM_Show =
      Make_Button(page, "Button_ExploreRAM_Show", {216, 136, 140, 60}, "Show", font());
  connect(Button_ExploreRAM_Show, &QPushButton::clicked, this,
          [this] { Guarded([this] { Button_ExploreRAM_ShowClick(); }); });

  const QFont big = Pixel_Font("Arial", 40);
  struct Step_Button {
    QPushButton** member;
    const char* name;
    QRect place;
    const char* caption;
    void (TForm_Marvik::*click)();
  };
  const Step_Button steps[] = {
      {&Button_ExploreRAM_Index_Minus1,
       "Button_ExploreRAM_Index_Minus1",
       {216, 196, 70, 60},
       "<",
       &TForm_Marvik::Button_ExploreRAM_Index_Minus1Click},
      {&Button_ExploreRAM_Index_Plus1,
       "Button_ExploreRAM_Index_Plus1",
       {286, 196, 70, 60},
       ">",
       &TForm_Marvik::Button_ExploreRAM_Index_Plus1Click},
      {&Button_ExploreRAM_Index_Minus10,
       "Button_ExploreRAM_Index_Minus10",
       {216, 256, 70, 60},
       "<<",
       &TForm_Marvik::Button_ExploreRAM_Index_Minus10Click},
      {&Button_ExploreRAM_Index_Plus10,
       "Button_ExploreRAM_Index_Plus10",
       {286, 256, 70, 60},
       ">>",
       &TForm_Marvik::Button_ExploreRAM_Index_Plus10Click},
  };
  for (const Step_Button& s : steps) {
    *s.member = Make_Button(page, s.name, s.place, s.caption, big);
    connect(*s.member, &QPushButton::clicked, this,
            [this, click = s.click] { Guarded([this, click] { (this->*click)(); }); });
  }

  Text_ExploreRAM_Value = Make_Label(page, "Text_ExploreRAM_Value", {368, 40, 170, 22}, "Value");
  Label_ExploreRAM_Value_HEX =
      Make_Label(page, "Label_ExploreRAM_Value_HEX", {368, 64, 170, 30}, "HEX: ");
  Label_ExploreRAM_Value_DEC =
      Make_Label(page, "Label_ExploreRAM_Value_DEC", {368, 94, 170, 30}, "DEC: ");
  Label_ExploreRAM_Value_ASCII =
      Make_Label(page, "Label_ExploreRAM_Value_ASCII", {368, 124, 170, 30}, "ASCII: ");
  for (QLabel* l :
       {Label_ExploreRAM_Value_HEX, Label_ExploreRAM_Value_DEC, Label_ExploreRAM_Value_ASCII})
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Text_ExploreRAM_Description =
      Make_Label(page, "Text_ExploreRAM_Description", {368, 168, 350, 22}, "Description", false);
  Label_ExploreRAM_Description =
      Make_Label(page, "Label_ExploreRAM_Description", {368, 192, 350, 120}, "", false);
  Label_ExploreRAM_Description->setWordWrap(true);
}

void TForm_Marvik::FormCreate() {
  QCoreApplication::setApplicationName(QStringLiteral("Vorlek"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vorlek"));
  setWindowTitle(QGuiApplication::applicationDisplayName());

  Color_Panel_Selected = QColor(0, 0, 128);
  Color_Font_Selected = QColor(255, 255, 255);
  Color_Panel = palette().color(QPalette::Button);
  Color_Font = QColor(0, 0, 0);
  for (uint32_t& index : explorer.Index_Explore) index = 0;

  // The zone tables and the memory were set up with the machine.
  machine.Zona_Pointer = kvelta::Zona_User;
  Panel_ExploreRAM_CyclesClick(Panel_ExploreRAM_User);

  table_ = &kvelta::Standard_Table();
  Write_Readme_Pages();

  dispatch_ = std::make_unique<kvelta::Dispatch>(*table_);
  engine_ = std::make_unique<kvelta::Engine>(machine, *dispatch_, *this);
  engine_->Start();
}

void TForm_Marvik::Write_Readme_Pages() {
  auto page = [this](int n) { return vorlek::Readme_Page(n, machine, *table_); };
  Clear_Readme();
  for (const std::string& line : page(1)) line.empty() ? Empty_Readme() : Print_Readme(line);
  Clear_Readme2();
  for (const std::string& line : page(2)) line.empty() ? Empty_Readme2() : Print_Readme2(line);
  Clear_Readme3();
  for (const std::string& line : page(3)) line.empty() ? Empty_Readme3() : Print_Readme3(line);
}

// ---- Run ----

void TForm_Marvik::Show_Warning(QLabel* text, QLabel* label, const char* message) {
  text->show();
  label->setText(QString::fromLatin1(message));
  label->show();
}

void TForm_Marvik::Hide_Warning(QLabel* text, QLabel* label) {
  label->hide();
  text->hide();
}

void TForm_Marvik::Button_RunClick() {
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
    Show_Warning(Text_Code_Warning, Label_Code_Warning, "Empty code.");
    return;
  }

  engine_->Stop_Run();
  Hide_Warning(Text_Code_Warning, Label_Code_Warning);
  Button_Screenshot->setEnabled(true);
  PageControl1->setCurrentWidget(TabSheet_Video);
  QCoreApplication::processEvents();  // the Video page is drawn before the reset
  if (closing_) return;

  engine_->Wait_Idle();
  if (closing_) return;
  Size_Picture();
  // Filtered straight into the code zone now that the previous run no longer reads the memory.
  kvelta::Filter_And_Load(machine, code_text, comment);
  if (explorer.Zona_Explore == kvelta::Zona_Code) Show_ExploreRAM_Count();
  engine_->Request_Run();
}

void TForm_Marvik::closeEvent(QCloseEvent* event) {
  closing_ = true;
  if (engine_) engine_->Shutdown();
  event->accept();
}

// ---- Conversions ----

void TForm_Marvik::Button_toCodeIdClick() {
  Convert(Memo_Code, Text_Code_Warning, Label_Code_Warning, "Empty code.", TabSheet_CodeId,
          id_lines_, kvelta::Code_To_Code_Id);
}

void TForm_Marvik::Button_toCodeClick() {
  Convert(Memo_CodeId, Text_CodeId_Warning, Label_CodeId_Warning, "Empty code id.", TabSheet_Code,
          code_lines_, kvelta::Code_Id_To_Code);
}

void TForm_Marvik::Convert(QPlainTextEdit* source, QLabel* warning_text, QLabel* warning_label,
                           const char* empty_message, QWidget* target_page,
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
}

void TForm_Marvik::Image_VideoMouseMove(int X, int Y) {
  machine.MouseX.store(X, std::memory_order_relaxed);
  machine.MouseY.store(Y, std::memory_order_relaxed);
}

void TForm_Marvik::CheckBox_ShowMouseChange() {
  Image_Video->setCursor(CheckBox_ShowMouse->isChecked() ? Qt::ArrowCursor : Qt::BlankCursor);
}

void TForm_Marvik::Button_ScreenshotClick() {
  const QString name = QStringLiteral("screenshot.png");
  // Written beside the target and renamed over it, so a failed save leaves no broken file.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly) || !Image_Video->Picture().save(&file, "PNG") ||
      !file.commit())
    throw std::runtime_error("Unable to create file \"" + name.toStdString() + "\"");
}

void TForm_Marvik::Routine_Posted() {
  // Queued to the window thread; the context object drops it if the window is gone.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (engine_) Guarded([this] { engine_->Serve_Routine(); });
      },
      Qt::QueuedConnection);
}

void TForm_Marvik::Execute_Routine(kvelta::Host_Routine routine) {
  switch (routine) {
    case kvelta::Host_Routine::Paint_Video:
      Paint_Video();
      break;
    case kvelta::Host_Routine::Clear_Video:
      machine.Clear_Video();
      break;
  }
}

// ---- Memory explorer ----

void TForm_Marvik::Panel_ExploreRAM_CyclesClick(QWidget* panel) {
  explorer.Select_Zone(panel->property("tag").toInt());
  Repaint_Panel_ExploreRAM_Zona();
  Show_ExploreRAM_Count();
  Do_ExploreRAM();
}

void TForm_Marvik::Repaint_Panel_ExploreRAM_Zona() {
  for (vorlek::Click_Panel* panel : panels_) {
    const Panel_Looks looks =
        Set_Panel_Colors(explorer.Zona_Explore == panel->property("tag").toInt());
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, looks.background);
    pal.setColor(QPalette::WindowText, looks.font);
    panel->setPalette(pal);
    panel->setFrameShadow(looks.bevel);
  }
}

Panel_Looks TForm_Marvik::Set_Panel_Colors(bool selected) const {
  if (selected) return {Color_Panel_Selected, Color_Font_Selected, QFrame::Sunken};
  return {Color_Panel, Color_Font, QFrame::Raised};
}

void TForm_Marvik::Show_ExploreRAM_Count() {
  Label_ExploreRAM_Count->setText(QString::fromStdString(explorer.Count_Text()));
  // The count line grows with its text.
  Label_ExploreRAM_Count->resize(Label_ExploreRAM_Count->sizeHint().width(),
                                 Label_ExploreRAM_Count->height());
}

void TForm_Marvik::Do_ExploreRAM() {
  const vorlek::Explorer_Readout r = explorer.Readout();
  Edit_ExploreRAM_Index->setText(QString::fromStdString(r.index));
  Label_ExploreRAM_Value_HEX->setText(QString::fromStdString(r.hex));
  Label_ExploreRAM_Value_DEC->setText(QString::fromStdString(r.dec));
  Label_ExploreRAM_Value_ASCII->setText(QString::fromStdString(r.ascii));
}

void TForm_Marvik::Get_ExploreRAM_Edit() {
  explorer.Get_Edit(Edit_ExploreRAM_Index->text().toStdString());
}

void TForm_Marvik::Button_ExploreRAM_ShowClick() {
  Get_ExploreRAM_Edit();
  Do_ExploreRAM();
}

void TForm_Marvik::Change_ExploreRAM(int64_t step) {
  if (explorer.Change(Edit_ExploreRAM_Index->text().toStdString(), step)) Do_ExploreRAM();
}
