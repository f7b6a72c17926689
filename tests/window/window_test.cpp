// The real window, driven through its controls by object name. Runs offscreen.
#include <unistd.h>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "vorlek/version.h"
#include "window/editor_text.h"
#include "window/form_marvik.h"
#include "window_driver.h"
#include "window_model/readme_pages.h"

namespace {

// An endless run: the cycle's END has no BEGIN, so each pass restarts the program, which writes
// the counter back to 0 before the END counts again. Cell 0 counts the passes.
const char* const Endless_Program = "Z1 1x 0x 0x 0x FFFFFFx Z0 i S";
// A pause of FFFFFF ms (4.6 hours): system variable 9 set, then "V" at position 17.
const char* const Pause_Program = "Z3 ggggggggg FFFFFF V";
constexpr uint32_t Pause_Position = 17;

// Counts the paint events a control receives.
class Paint_Counter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

}  // namespace

class Window_Test : public Window_Driver {
  Q_OBJECT

 private slots:
  void init() { Start_Window(); }
  void cleanup() { Stop_Window(); }

  // ---- Layout and start state ----

  void WindowAndPages() {
    QCOMPARE(w->objectName(), QString("Form_Marvik"));
    QCOMPARE(w->windowTitle(), QString("Vorlek"));
    QCOMPARE(QCoreApplication::applicationName(), QString("Vorlek"));
    // Between the menu bar and the status line, the pages' client area is 739 x 605.
    const int menu = Find<QWidget>("Menu_Bar")->height();
    const int status = Find<QWidget>("Status_Bar")->height();
    QVERIFY(menu > 0);
    QVERIFY(status > 0);
    QCOMPARE(w->size(), QSize(739, 605 + menu + status));
    const Qt::WindowFlags flags = w->windowFlags();
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowMinimizeButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);

    QTabWidget* pages = Pages();
    QCOMPARE(pages->geometry(), QRect(0, menu, 739, 605));
    QCOMPARE(Find<QWidget>("Status_Bar")->geometry(), QRect(0, menu + 605, 739, status));
    // The seven pages in their places, and the Debug page after them.
    const char* names[] = {"TabSheet_Video",      "TabSheet_Code",    "TabSheet_Readme",
                           "TabSheet_CodeId",     "TabSheet_Readme2", "TabSheet_Readme3",
                           "TabSheet_ExploreRAM", "TabSheet_Debug"};
    const char* captions[] = {"Video",    "Code",     "Readme",      "Code Id",
                              "Readme 2", "Readme 3", "Explore RAM", "Debug"};
    QCOMPARE(pages->count(), 8);
    for (int i = 0; i < 8; ++i) {
      QCOMPARE(pages->widget(i)->objectName(), QString(names[i]));
      QCOMPARE(pages->tabText(i), QString(captions[i]));
    }
    // Every tab is in sight: none is scrolled out past the window's edge.
    const QTabBar* tabs = pages->tabBar();
    QVERIFY2(tabs->tabRect(7).right() < tabs->width(),
             qPrintable(QString::number(tabs->tabRect(7).right())));
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));

    // The page control follows the window's size; the controls keep theirs.
    w->resize(900, 700);
    QTRY_COMPARE(pages->geometry(), QRect(0, menu, 900, 700 - menu - status));
    QCOMPARE(Button("Button_Run")->geometry(), QRect(10, 460, 200, 90));
  }

  void Controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixels");
    auto row = [](const char* n, QRect g, const char* c, const char* f, int px) {
      QTest::newRow(n) << QString(n) << g << QString::fromUtf8(c) << QString(f) << px;
    };
    row("Image_Video", {0, 0, 640, 480}, "", "Arial", 19);
    row("CheckBox_ShowMouse", {272, 504, 193, 26}, "Show mouse pointer", "Arial", 19);
    row("Button_Screenshot", {500, 480, 140, 70}, "Screenshot", "MS Sans Serif", 19);
    row("Memo_Code", {10, 10, 688, 450}, "", "MS Sans Serif", 19);
    row("Button_Run", {10, 460, 200, 90}, "Run", "MS Sans Serif", 19);
    row("Text_Code_Warning", {224, 472, 264, 22}, "Warning:", "Arial", 19);
    row("Label_Code_Warning", {224, 494, 264, 22}, "", "Arial", 19);
    row("Button_toCodeId", {498, 460, 200, 90}, "to Code Id", "MS Sans Serif", 19);
    row("Memo_Readme", {10, 10, 688, 542}, "", "MS Sans Serif", 19);
    row("Memo_CodeId", {10, 10, 688, 450}, "", "MS Sans Serif", 19);
    row("Button_toCode", {280, 460, 200, 90}, "to Code", "MS Sans Serif", 19);
    row("Text_CodeId_Warning", {10, 472, 264, 22}, "Warning:", "Arial", 19);
    row("Label_CodeId_Warning", {10, 494, 264, 22}, "", "Arial", 19);
    row("Memo_Readme2", {10, 10, 688, 542}, "", "MS Sans Serif", 19);
    row("Memo_Readme3", {10, 10, 688, 542}, "", "MS Sans Serif", 19);
    row("Text_ExploreRAM_Zona", {30, 40, 43, 22}, "Zona", "Arial", 19);
    row("Panel_ExploreRAM_User", {30, 64, 150, 60}, "User", "Arial", 19);
    row("Panel_ExploreRAM_Cycles", {30, 124, 150, 60}, "Cycles", "Arial", 19);
    row("Panel_ExploreRAM_Video", {30, 184, 150, 60}, "Video", "Arial", 19);
    row("Panel_ExploreRAM_System", {30, 244, 150, 60}, "System", "Arial", 19);
    row("Panel_ExploreRAM_Code", {30, 304, 150, 60}, "Code", "Arial", 19);
    row("Text_ExploreRAM_Index", {216, 40, 140, 22}, "Index", "Arial", 19);
    row("Edit_ExploreRAM_Index", {216, 64, 140, 30}, "", "Arial", 19);
    row("Text_ExploreRAM_Navigation", {216, 112, 140, 22}, "Navigation", "Arial", 19);
    row("Button_ExploreRAM_Show", {216, 136, 140, 60}, "Show", "Arial", 19);
    row("Button_ExploreRAM_Index_Minus1", {216, 196, 70, 60}, "<", "Arial", 40);
    row("Button_ExploreRAM_Index_Plus1", {286, 196, 70, 60}, ">", "Arial", 40);
    row("Button_ExploreRAM_Index_Minus10", {216, 256, 70, 60}, "<<", "Arial", 40);
    row("Button_ExploreRAM_Index_Plus10", {286, 256, 70, 60}, ">>", "Arial", 40);
    row("Text_ExploreRAM_Value", {368, 40, 170, 22}, "Value", "Arial", 19);
    row("Label_ExploreRAM_Value_HEX", {368, 64, 170, 30}, "HEX: 00000000", "Arial", 19);
    row("Label_ExploreRAM_Value_DEC", {368, 94, 170, 30}, "DEC: 0", "Arial", 19);
    row("Text_ExploreRAM_Description", {368, 168, 350, 22}, "Description", "Arial", 19);
    row("Label_ExploreRAM_Description", {368, 192, 350, 120}, "", "Arial", 19);
  }

  void Controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QString, family);
    QFETCH(int, pixels);
    QWidget* c = w->findChild<QWidget*>(name);
    QVERIFY(c);
    QCOMPARE(c->geometry(), geometry);
    QCOMPARE(c->font().family(), family);
    QCOMPARE(c->font().pixelSize(), pixels);
    if (auto* b = qobject_cast<QAbstractButton*>(c)) QCOMPARE(b->text(), caption);
    if (auto* l = qobject_cast<QLabel*>(c)) QCOMPARE(l->text(), caption);
  }

  void Editors() {
    struct Editor {
      const char* name;
      bool read_only;
    } editors[] = {{"Memo_Code", false},
                   {"Memo_CodeId", false},
                   {"Memo_Readme", true},
                   {"Memo_Readme2", true},
                   {"Memo_Readme3", true}};
    for (const Editor& e : editors) {
      QPlainTextEdit* m = Memo(e.name);
      QCOMPARE(m->isReadOnly(), e.read_only);
      QCOMPARE(m->lineWrapMode(),
               e.read_only ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
      QCOMPARE(m->palette().color(QPalette::Base), QColor(Qt::black));
      QCOMPARE(m->palette().color(QPalette::Text), QColor(Qt::white));
      QCOMPARE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
      QCOMPARE(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }
    // The substitution gives the Windows font names a font that exists here.
    QVERIFY(QFont::substitutes("MS Sans Serif").contains("Liberation Sans", Qt::CaseInsensitive));
    QVERIFY(QFont::substitutes("Arial").contains("Liberation Sans", Qt::CaseInsensitive));
  }

  void StartState() {
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QVERIFY(!Button("Button_Screenshot")->isEnabled());
    QVERIFY(Button("Button_Run")->isEnabled());
    for (const char* hidden :
         {"Text_Code_Warning", "Label_Code_Warning", "Text_CodeId_Warning", "Label_CodeId_Warning",
          "Text_ExploreRAM_Description", "Label_ExploreRAM_Description"})
      QVERIFY2(Label(hidden)->isHidden(), hidden);
    QVERIFY(!Find<QCheckBox>("CheckBox_ShowMouse")->isChecked());
    QVERIFY(w->Picture().isNull());
    QCOMPARE(w->machine.MouseX.load(), 0);
    QCOMPARE(w->machine.MouseY.load(), 0);
    QCOMPARE(w->machine.Zona_Pointer, 0);
    QVERIFY(w->Engine() && w->Engine()->Idle());
    QVERIFY(!w->Engine()->Run_Requested() && !w->Engine()->Stop_Requested());

    QCOMPARE(w->Explorer().Model().Zona_Explore, 0);
    QCOMPARE(Text("Label_ExploreRAM_Count"), QString("Count = 5898240"));
    QVERIFY(Label("Label_ExploreRAM_Count")->width() > 71);  // grew with its text
    QCOMPARE(Field(), QString("0"));
    QCOMPARE(Text("Label_ExploreRAM_Value_HEX"), QString("HEX: 00000000"));
    QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString("DEC: 0"));
    QCOMPARE(Text("Label_ExploreRAM_Value_ASCII"), QString("ASCII: \\x00"));
  }

  void ReadmePages() {
    const char* memos[] = {"Memo_Readme", "Memo_Readme2", "Memo_Readme3"};
    const int counts[] = {75, 40, 42};
    for (int page = 1; page <= 3; ++page) {
      QPlainTextEdit* m = Memo(memos[page - 1]);
      QCOMPARE(m->document()->blockCount(), counts[page - 1]);
      const std::vector<std::string> expected = vorlek::Readme_Page(page, w->Table());
      QCOMPARE(vorlek::Editor_Lines(m), expected);
    }
  }

  // ---- Video ----

  void PaintColours_data() {
    QTest::addColumn<uint32_t>("cell");
    QTest::addColumn<uint32_t>("value");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red") << 0u << 0x0000FFu << QPoint(0, 0) << QColor(255, 0, 0);
    QTest::newRow("green") << 1u << 0x00FF00u << QPoint(1, 0) << QColor(0, 255, 0);
    QTest::newRow("blue") << 2u << 0xFF0000u << QPoint(2, 0) << QColor(0, 0, 255);
    QTest::newRow("top byte ignored")
        << 3u << 0xFF123456u << QPoint(3, 0) << QColor(0x56, 0x34, 0x12);
    QTest::newRow("641 is column 1 row 1")
        << 641u << 0x123456u << QPoint(1, 1) << QColor(0x56, 0x34, 0x12);
    QTest::newRow("640 is column 0 row 1")
        << 640u << 0x00FF00u << QPoint(0, 1) << QColor(0, 255, 0);
    QTest::newRow("last pixel") << 307199u << 0x0080FFu << QPoint(639, 479) << QColor(255, 128, 0);
  }

  void PaintColours() {
    QFETCH(uint32_t, cell);
    QFETCH(uint32_t, value);
    QFETCH(QPoint, pixel);
    QFETCH(QColor, colour);
    w->machine.Ar[Video_Start() + cell] = value;
    w->Paint_Video();
    const QImage& p = w->Picture();
    QCOMPARE(p.size(), QSize(640, 480));
    QCOMPARE(p.pixelColor(pixel), colour);
    // Its neighbours stay black: the cell lands on exactly one pixel.
    const QPoint next = pixel.x() < 639 ? pixel + QPoint(1, 0) : pixel - QPoint(1, 0);
    QCOMPARE(p.pixelColor(next), QColor(Qt::black));
  }

  void PictureIsShownScaledToTheControl() {
    w->machine.Ar[Video_Start() + 5 * 640 + 7] = 0x00FF00;
    w->Paint_Video();
    Show_Page("TabSheet_Video");
    QImage shot = Find<QWidget>("Image_Video")->grab().toImage();
    QCOMPARE(shot.size(), QSize(640, 480));
    QCOMPARE(shot.pixelColor(7, 5), QColor(0, 255, 0));
    QCOMPARE(shot.pixelColor(8, 5), QColor(Qt::black));
  }

  void MousePosition() {
    Show_Page("TabSheet_Video");
    QWidget* image = Find<QWidget>("Image_Video");
    QTest::mouseMove(image, QPoint(100, 50));
    QTRY_COMPARE(w->machine.MouseX.load(), 100);
    QCOMPARE(w->machine.MouseY.load(), 50);
    // Off the picture the last values stay.
    QTest::mouseMove(Find<QWidget>("CheckBox_ShowMouse"), QPoint(5, 5));
    QTest::mouseMove(Button("Button_Screenshot"), QPoint(5, 5));
    QCOMPARE(w->machine.MouseX.load(), 100);
    QCOMPARE(w->machine.MouseY.load(), 50);
    // A drag beyond the picture reports signed positions, unclamped.
    QMouseEvent drag(QEvent::MouseMove, QPointF(-5, 700), image->mapToGlobal(QPointF(-5, 700)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &drag);
    QCOMPARE(w->machine.MouseX.load(), -5);
    QCOMPARE(w->machine.MouseY.load(), 700);
  }

  void PointerShapeFollowsCheckBox() {
    Show_Page("TabSheet_Video");
    QWidget* image = Find<QWidget>("Image_Video");
    auto* box = Find<QCheckBox>("CheckBox_ShowMouse");
    QCOMPARE(image->cursor().shape(), Qt::BlankCursor);
    Click(box);
    QVERIFY(box->isChecked());
    QCOMPARE(image->cursor().shape(), Qt::ArrowCursor);
    Click(box);
    QVERIFY(!box->isChecked());
    QCOMPARE(image->cursor().shape(), Qt::BlankCursor);
  }

  void ScreenshotSavesThePictureExactly() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    Run_To_End("g");
    QVERIFY(Button("Button_Screenshot")->isEnabled());

    for (uint32_t seed : {2654435761u, 40503u}) {
      for (uint32_t i = 0; i < kvelta::Video_Cells; ++i)
        w->machine.Ar[Video_Start() + i] = (i * seed) ^ (i >> 3);
      w->Paint_Video();
      Click(Button("Button_Screenshot"));
      QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
      QImage saved(QDir(dir.path()).filePath("screenshot.png"));
      QCOMPARE(saved.size(), QSize(640, 480));
      int wrong = 0;
      for (uint32_t i = 0; i < kvelta::Video_Cells; ++i) {
        const uint32_t c = (i * seed) ^ (i >> 3);
        const QRgb px = saved.pixel(i % 640, i / 640);
        if (qRed(px) != int(c & 0xFF) || qGreen(px) != int((c >> 8) & 0xFF) ||
            qBlue(px) != int((c >> 16) & 0xFF) || qAlpha(px) != 255)
          ++wrong;
      }
      QCOMPARE(wrong, 0);
      // The file is replaced; nothing else is left in the folder. The status line says where it
      // went, and that it replaced the first one.
      QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
               QStringList{"screenshot.png"});
      const QString said = Find<QStatusBar>("Status_Bar")->currentMessage();
      QVERIFY2(said.startsWith("Saved screenshot.png ") && said.endsWith(QDir::currentPath()),
               qPrintable(said));
      QCOMPARE(said.contains("replacing the earlier one"), seed == 40503u);
    }
  }

  void ScreenshotFailureIsReportedAndWritesNothing() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    Run_To_End("Z2 FF0000");
    // A folder in the file's place: creation fails for every user, root included.
    QVERIFY(QDir(dir.path()).mkdir("screenshot.png"));
    Click(Button("Button_Screenshot"));
    QCOMPARE(messages, QStringList{"Unable to create file \"screenshot.png\""});
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList{"screenshot.png"});
    QVERIFY(QFileInfo(QDir(dir.path()).filePath("screenshot.png")).isDir());

    // The window stays usable: once the way is free the next press saves.
    QVERIFY(QDir(dir.path()).rmdir("screenshot.png"));
    messages.clear();
    Click(Button("Button_Screenshot"));
    QVERIFY(messages.isEmpty());
    QCOMPARE(QImage("screenshot.png").pixelColor(0, 0), QColor(0, 0, 255));
  }

  void ScreenshotInAReadOnlyFolder() {
    if (geteuid() == 0) QSKIP("root writes into read-only folders");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir::setCurrent(dir.path()));
    Run_To_End("g");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    Click(Button("Button_Screenshot"));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(messages, QStringList{"Unable to create file \"screenshot.png\""});
    QVERIFY(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
  }

  // ---- Run ----

  void RunRefusesEmptyCode_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << "";
    QTest::newRow("blank lines") << "\n  \n\t\n";
    QTest::newRow("no command characters") << "_-+ .,!";
    QTest::newRow("comments only") << "; gg\n   ;Z2FF0000";
    QTest::newRow("Cyrillic") << QString::fromUtf8("Жёлтый ÄÖ ü");
  }

  void RunRefusesEmptyCode() {
    QFETCH(QString, text);
    Press_Run(text);
    QVERIFY(Label("Text_Code_Warning")->isVisible());
    QVERIFY(Label("Label_Code_Warning")->isVisible());
    QCOMPARE(Text("Label_Code_Warning"), QString("Empty code."));
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QVERIFY(!Button("Button_Screenshot")->isEnabled());
    QCOMPARE(w->machine.Ar.size(), size_t(kvelta::Fixed_Cells));
    QVERIFY(w->machine.Code_Ar.empty());
    QVERIFY(!w->Engine()->Run_Requested());
    QCOMPARE(w->Engine()->Runs_Finished(), uint64_t(0));
  }

  void RunPaintsTheProgram() {
    Memo("Memo_Code")->setPlainText("; blue first pixel\nZ2 FF0000 ;comment g\n");
    Click(Button("Button_Run"));
    QCOMPARE(Current_Page(), QString("TabSheet_Video"));
    QVERIFY(Button("Button_Screenshot")->isEnabled());
    // Loaded at once: zones 0..3 plus the filtered program "Z2FF0000".
    QCOMPARE(w->machine.Ar.size(), size_t(kvelta::Fixed_Cells + 8));
    QCOMPARE(w->machine.Zona_Size[kvelta::Zona_Code], 8u);
    QCOMPARE(w->machine.Ar[kvelta::Fixed_Cells], uint32_t('Z'));
    QCOMPARE(w->machine.Ar[kvelta::Fixed_Cells + 7], uint32_t('0'));
    QTRY_VERIFY_WITH_TIMEOUT(w->Engine()->Runs_Finished() == 1 && w->Engine()->Idle() &&
                                 w->Shown_Run_State() == vorlek::Run_State::Idle,
                             Wait_Ms);
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(0, 0, 255));
    QCOMPARE(w->Picture().pixelColor(1, 0), QColor(Qt::black));
    QCOMPARE(Cell(Video_Start()), 0xFF0000u);
    QVERIFY(!w->Engine()->Run_Requested() && !w->Engine()->Stop_Requested());
    QVERIFY(messages.isEmpty());
  }

  void PictureKeepsItsContentsUntilPainted() {
    Run_To_End("Z2 FF0000");
    // The next run clears the memory but draws nothing until it paints: a long pause holds it.
    Press_Run(Pause_Program);
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(0, 0, 255));
    QCOMPARE(Cell(Video_Start()), 0u);
  }

  void RunAfterRefusedRunHidesWarnings() {
    Press_Run("   ");
    QVERIFY(Label("Label_Code_Warning")->isVisible());
    Run_To_End("g");
    QVERIFY(Label("Text_Code_Warning")->isHidden());
    QVERIFY(Label("Label_Code_Warning")->isHidden());
  }

  void RefusedRunLeavesARunningProgramAlone() {
    Press_Run(Endless_Program);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 0, Wait_Ms);
    Press_Run(";nothing");
    QVERIFY(Label("Label_Code_Warning")->isVisible());
    const uint32_t seen = Cell(0);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > seen, Wait_Ms);  // still counting
    QCOMPARE(w->Engine()->Runs_Finished(), uint64_t(0));
  }

  void RunDuringAnEndlessRunIsNeverLost() {
    Press_Run(Endless_Program);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 1000, Wait_Ms);
    Run_To_End("Z2 00FF00");
    QCOMPARE(w->Engine()->Runs_Finished(), uint64_t(2));
    QCOMPARE(Cell(0), 0u);  // the new run started on zeroed memory
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(0, 255, 0));
    QCOMPARE(w->machine.Code_Ar.size(), size_t(8));
    QVERIFY(w->Engine()->Last_Result().end == kvelta::Run_End::Finished);
  }

  void RunDuringALongPauseIsNeverLost() {
    Press_Run(Pause_Program);
    const uint32_t pc = w->machine.Zona_Start[kvelta::Zona_System] + kvelta::Sys_pointer_Code;
    QTRY_VERIFY_WITH_TIMEOUT(Cell(pc) == Pause_Position, Wait_Ms);
    Run_To_End("Z2 0000FF");
    QCOMPARE(w->Engine()->Runs_Finished(), uint64_t(2));
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(255, 0, 0));
  }

  void RunClickWhileAStartWaitsReplacesIt() {
    // Run during a run waits for the old run's end without an event loop of its own. A second
    // click that comes meanwhile (here one waiting in the queue, with a new text) takes the place
    // of the start that waits: one run starts, of the newest text.
    Press_Run(Endless_Program);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 0, Wait_Ms);
    QMetaObject::invokeMethod(
        w.get(),
        [this] {
          Memo("Memo_Code")->setPlainText("g");
          Button("Button_Run")->click();
        },
        Qt::QueuedConnection);
    Press_Run("gg");
    QTRY_VERIFY_WITH_TIMEOUT(w->Engine()->Runs_Finished() >= 2 && w->Engine()->Idle() &&
                                 w->Shown_Run_State() == vorlek::Run_State::Idle,
                             Wait_Ms);
    // The endless run and one more: had each click started a run of its own, there would be three.
    Drain_Events();
    QCOMPARE(w->Engine()->Runs_Finished(), uint64_t(2));
    QVERIFY(!w->Engine()->Run_Requested());
    QCOMPARE(w->machine.pointer_RAM, 1u);  // "g", not "gg"
  }

  void CloseWhileAStartWaitsStartsNothing() {
    Press_Run(Endless_Program);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 0, Wait_Ms);
    const std::vector<uint32_t> running = w->machine.Code_Ar;
    // The close waiting in the queue comes before the endless run's end, for which Run waits.
    QMetaObject::invokeMethod(
        w.get(), [this] { w->close(); }, Qt::QueuedConnection);
    Press_Run("Z2 FF0000");
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), Wait_Ms);
    Drain_Events();
    QVERIFY(!w->Engine()->Run_Requested());
    QCOMPARE(w->machine.Code_Ar, running);  // the new program was never loaded
    QCOMPARE(w->machine.Ar.size(), size_t(kvelta::Fixed_Cells) + running.size());
    QCOMPARE(w->Engine()->Runs_Finished(), uint64_t(1));  // the endless run alone
  }

  void CloseDuringAnEndlessRun() {
    Press_Run(Endless_Program);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 0, Wait_Ms);
    QVERIFY(w->close());  // returns once the worker has ended
    QVERIFY(!w->Engine()->Run_Requested());
    // The endless run never ends by itself: the worker ended it before close returned.
    QVERIFY(w->Engine()->Idle());
    const uint32_t last = Cell(0);
    Drain_Events();
    QCOMPARE(Cell(0), last);  // the worker is gone
    // Later clicks start nothing.
    Button("Button_Run")->click();
    QVERIFY(!w->Engine()->Run_Requested());
  }

  void CloseDuringALongPause() {
    Press_Run(Pause_Program);
    const uint32_t pc = w->machine.Zona_Start[kvelta::Zona_System] + kvelta::Sys_pointer_Code;
    QTRY_VERIFY_WITH_TIMEOUT(Cell(pc) == Pause_Position, Wait_Ms);
    QVERIFY(w->close());
    QVERIFY(!w->Engine()->Run_Requested());
  }

  void DestroyingDuringARunEndsTheWorker() {
    const uint32_t pc = w->machine.Zona_Start[kvelta::Zona_System] + kvelta::Sys_pointer_Code;
    // Inside an endless cycle (its pass counter moving), then inside a 4.6-hour pause.
    const struct {
      const char* program;
      uint32_t cell, at_least;
    } cases[] = {{Endless_Program, 0, 1}, {Pause_Program, pc, Pause_Position}};
    for (const auto& c : cases) {
      Press_Run(c.program);
      QTRY_VERIFY_WITH_TIMEOUT(Cell(c.cell) >= c.at_least, Wait_Ms);
      // The destructor ends the worker before the controls go, at once: far below the bound
      // even on a loaded machine, and far below the run's or the pause's own length.
      QElapsedTimer clock;
      clock.start();
      w.reset();
      QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed()) + " ms"));
      init();
    }
  }

  void ClearScreenClearsTheZoneNotThePicture() {
    // "y" clears the video zone but not the picture; "Y" paints it.
    Run_To_End("Z2 FF0000 Y y");
    QCOMPARE(Cell(Video_Start()), 0u);
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(Qt::black));  // end-of-run paint
    Run_To_End("Z2 FF0000 Y y Z2 g 00FF00");
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(Qt::black));
    QCOMPARE(w->Picture().pixelColor(1, 0), QColor(0, 255, 0));
  }

  void WindowKeepsPaintingDuringALongRun() {
    Show_Page("TabSheet_Video");
    Paint_Counter paints;
    Find<QWidget>("Image_Video")->installEventFilter(&paints);
    // Paints in a loop: each pass writes a new colour into pixel 0 and paints.
    Press_Run("Z1 1x 0x 0x 0x FFFFFFx Z2 i Y S");
    QTRY_VERIFY_WITH_TIMEOUT(w->Picture().pixelColor(0, 0).red() > 10, Wait_Ms);
    const int seen = w->Picture().pixelColor(0, 0).red();
    QTRY_VERIFY_WITH_TIMEOUT(w->Picture().pixelColor(0, 0).red() != seen, Wait_Ms);
    // The control is redrawn by the event loop while the run goes on.
    const int before = paints.count;
    QTRY_VERIFY_WITH_TIMEOUT(paints.count > before + 3, Wait_Ms);
    QVERIFY(!w->Engine()->Idle());
  }

  // ---- Memory explorer ----

  void ExplorerPanelsLookSelected() {
    Show_Page("TabSheet_ExploreRAM");
    const char* panels[] = {"Panel_ExploreRAM_User", "Panel_ExploreRAM_Cycles",
                            "Panel_ExploreRAM_Video", "Panel_ExploreRAM_System",
                            "Panel_ExploreRAM_Code"};
    for (int selected = 4; selected >= 0; --selected) {
      Click(Label(panels[selected]));
      QCOMPARE(w->Explorer().Model().Zona_Explore, selected);
      for (int p = 0; p < 5; ++p) {
        auto* panel = Find<QFrame>(panels[p]);
        QCOMPARE(panel->property("tag").toInt(), p);
        QCOMPARE(panel->lineWidth(), 3);
        QCOMPARE(panel->frameShadow(), p == selected ? QFrame::Sunken : QFrame::Raised);
        QCOMPARE(panel->palette().color(QPalette::Window),
                 p == selected ? QColor(0, 0, 128) : w->palette().color(QPalette::Button));
        QCOMPARE(panel->palette().color(QPalette::WindowText),
                 p == selected ? QColor(Qt::white) : QColor(Qt::black));
      }
    }
  }

  void ExplorerCodeZoneBeforeFirstRun() {
    Show_Page("TabSheet_ExploreRAM");
    Click(Label("Panel_ExploreRAM_Code"));
    QCOMPARE(Text("Label_ExploreRAM_Count"), QString("Count = 0"));
    QCOMPARE(Field(), QString());
    QCOMPARE(Text("Label_ExploreRAM_Value_HEX"), QString("HEX: "));
    QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString("DEC: "));
    QCOMPARE(Text("Label_ExploreRAM_Value_ASCII"), QString("ASCII: "));
    Set_Field("5");
    for (const char* step : {"Button_ExploreRAM_Index_Minus1", "Button_ExploreRAM_Index_Plus1",
                             "Button_ExploreRAM_Index_Minus10", "Button_ExploreRAM_Index_Plus10"})
      Click(Button(step));
    QCOMPARE(Field(), QString("5"));  // not even read back
    QCOMPARE(w->Explorer().Model().Index_Explore[4], 0u);
    Click(Button("Button_ExploreRAM_Show"));
    QCOMPARE(w->Explorer().Model().Index_Explore[4], 5u);
    QCOMPARE(Field(), QString());
  }

  void ExplorerSteps_data() {
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("result");
    auto row = [](const char* name, const char* panel, const char* field, const char* button,
                  const char* result) {
      QTest::newRow(name) << QString(panel) << QString(field) << QString(button) << QString(result);
    };
    // clang-format off
    row("video first cell <",   "Panel_ExploreRAM_Video",  "0",          "Button_ExploreRAM_Index_Minus1",  "307199");
    row("user near end >>",     "Panel_ExploreRAM_User",   "5898235",    "Button_ExploreRAM_Index_Plus10",  "5");
    row("user largest index >", "Panel_ExploreRAM_User",   "2147483647", "Button_ExploreRAM_Index_Plus1",   "524288");
    row("system 150 >",         "Panel_ExploreRAM_System", "150",        "Button_ExploreRAM_Index_Plus1",   "51");
    row("system 1000 >",        "Panel_ExploreRAM_System", "1000",       "Button_ExploreRAM_Index_Plus1",   "1");
    row("code of 3 at 0 <<",    "Panel_ExploreRAM_Code",   "0",          "Button_ExploreRAM_Index_Minus10", "2");
    row("code of 3 at 1 <<",    "Panel_ExploreRAM_Code",   "1",          "Button_ExploreRAM_Index_Minus10", "0");
    row("cycles 305 >>",        "Panel_ExploreRAM_Cycles", "305",        "Button_ExploreRAM_Index_Plus10",  "5");
    // clang-format on
  }

  void ExplorerSteps() {
    QFETCH(QString, panel);
    QFETCH(QString, field);
    QFETCH(QString, button);
    QFETCH(QString, result);
    Run_To_End("ghi");  // a code zone of 3 cells
    Show_Page("TabSheet_ExploreRAM");
    Click(Label(qPrintable(panel)));
    Set_Field(field);
    Click(Button(qPrintable(button)));
    QCOMPARE(Field(), result);
    QVERIFY(messages.isEmpty());
  }

  void ExplorerShowReadsTheCell() {
    Show_Page("TabSheet_ExploreRAM");
    const uint32_t sys = w->machine.Zona_Start[kvelta::Zona_System];
    w->machine.Ar[sys + 50] = 4294967295u;
    Click(Label("Panel_ExploreRAM_System"));
    Set_Field("150");
    Click(Button("Button_ExploreRAM_Show"));
    QCOMPARE(Field(), QString("150"));
    QCOMPARE(Text("Label_ExploreRAM_Value_HEX"), QString("HEX: FFFFFFFF"));
    QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString("DEC: 4294967295"));
    QCOMPARE(Text("Label_ExploreRAM_Value_ASCII"), QString("ASCII: \\xFF"));

    w->machine.Ar[sys + 50] = 65;
    QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString("DEC: 4294967295"));  // a snapshot
    Click(Button("Button_ExploreRAM_Show"));
    QCOMPARE(Text("Label_ExploreRAM_Value_HEX"), QString("HEX: 00000041"));
    QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString("DEC: 65"));
    QCOMPARE(Text("Label_ExploreRAM_Value_ASCII"), QString("ASCII: A"));

    w->machine.Ar[sys + 50] = 0x12345641;
    Click(Button("Button_ExploreRAM_Show"));
    QCOMPARE(Text("Label_ExploreRAM_Value_HEX"), QString("HEX: 12345641"));
    QCOMPARE(Text("Label_ExploreRAM_Value_ASCII"), QString("ASCII: A"));
  }

  void ExplorerTypedField() {
    Show_Page("TabSheet_ExploreRAM");
    QLineEdit* edit = Find<QLineEdit>("Edit_ExploreRAM_Index");
    edit->clear();
    QTest::keyClicks(edit, "42");
    Click(Button("Button_ExploreRAM_Show"));
    QCOMPARE(w->Explorer().Model().Index_Explore[0], 42u);

    // Texts that are not decimal digits only are ignored and the index is written back.
    for (const char* text : {" 12", "+5", "-1", "0x10", "12a"}) {
      Set_Field(text);
      Click(Button("Button_ExploreRAM_Show"));
      QCOMPARE(Field(), QString("42"));
    }
    Set_Field("");  // counts as 0
    Click(Button("Button_ExploreRAM_Show"));
    QCOMPARE(Field(), QString("0"));
  }

  void ExplorerInvalidInteger() {
    Show_Page("TabSheet_ExploreRAM");
    w->machine.Ar[9] = 65;
    Set_Field("9");
    Click(Button("Button_ExploreRAM_Show"));
    QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString("DEC: 65"));
    w->machine.Ar[9] = 66;  // a refresh would show it

    for (const char* button : {"Button_ExploreRAM_Show", "Button_ExploreRAM_Index_Plus1",
                               "Button_ExploreRAM_Index_Minus10"}) {
      messages.clear();
      Set_Field("2147483648");
      Click(Button(button));
      QCOMPARE(messages, QStringList{"\"2147483648\" is an invalid integer"});
      QCOMPARE(Field(), QString("2147483648"));
      QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString("DEC: 65"));
      QCOMPARE(w->Explorer().Model().Index_Explore[0], 9u);
    }
    // 256 digits fail whatever their value; 255 still convert.
    messages.clear();
    const QString long_one = QString(255, '0') + "1";
    Set_Field(long_one);
    Click(Button("Button_ExploreRAM_Show"));
    QCOMPARE(messages, QStringList{"\"" + long_one + "\" is an invalid integer"});
    messages.clear();
    Set_Field(QString(254, '0') + "1");
    Click(Button("Button_ExploreRAM_Show"));
    QVERIFY(messages.isEmpty());
    QCOMPARE(Field(), QString("1"));
  }

  void ExplorerRemembersAnIndexPerZone() {
    Show_Page("TabSheet_ExploreRAM");
    Click(Label("Panel_ExploreRAM_System"));
    Set_Field("7");
    Click(Button("Button_ExploreRAM_Show"));
    Click(Label("Panel_ExploreRAM_User"));
    QCOMPARE(Field(), QString("0"));
    Click(Label("Panel_ExploreRAM_System"));
    QCOMPARE(Field(), QString("7"));

    // A typed index not yet applied is discarded by a panel click.
    Set_Field("42");
    Click(Label("Panel_ExploreRAM_Video"));
    QCOMPARE(Field(), QString("0"));
    Click(Label("Panel_ExploreRAM_System"));
    QCOMPARE(Field(), QString("7"));
  }

  void RunUpdatesOnlyTheCodeZoneCount() {
    Show_Page("TabSheet_ExploreRAM");
    w->machine.Ar[0] = 65;
    Click(Button("Button_ExploreRAM_Show"));
    Run_To_End("gggg");
    // Another zone shown: nothing of the page is refreshed, the cell's reset included.
    QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString("DEC: 65"));
    QCOMPARE(Text("Label_ExploreRAM_Count"), QString("Count = 5898240"));

    Show_Page("TabSheet_ExploreRAM");
    Click(Label("Panel_ExploreRAM_Code"));
    QCOMPARE(Text("Label_ExploreRAM_Count"), QString("Count = 4"));
    Press_Run("gg ; two");
    QCOMPARE(Text("Label_ExploreRAM_Count"), QString("Count = 2"));
    QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString("DEC: 103"));  // still the old read-out
  }

  // ---- Conversions ----

  void ConversionRefusesEmptySources() {
    Memo("Memo_CodeId")->setPlainText("kept");
    Memo("Memo_Code")->setPlainText("");
    Click(Button("Button_toCodeId"));
    QVERIFY(Label("Text_Code_Warning")->isVisible());
    QCOMPARE(Text("Label_Code_Warning"), QString("Empty code."));
    QVERIFY(Label("Label_Code_Warning")->isVisible());
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QCOMPARE(Memo("Memo_CodeId")->toPlainText(), QString("kept"));

    Show_Page("TabSheet_CodeId");
    Memo("Memo_Code")->setPlainText("kept too");
    Memo("Memo_CodeId")->setPlainText("");
    Click(Button("Button_toCode"));
    QVERIFY(Label("Text_CodeId_Warning")->isVisible());
    QCOMPARE(Text("Label_CodeId_Warning"), QString("Empty code id."));
    QVERIFY(Label("Label_CodeId_Warning")->isVisible());
    QCOMPARE(Current_Page(), QString("TabSheet_CodeId"));
    QCOMPARE(Memo("Memo_Code")->toPlainText(), QString("kept too"));
  }

  void ConversionRoundTrip() {
    const QString code = QString::fromUtf8("gh;gh\n\n a ;Привет\nZ2 ff\u00A0€");
    Memo("Memo_Code")->setPlainText("");
    Click(Button("Button_toCodeId"));  // refused first
    Memo("Memo_Code")->setPlainText(code);
    Click(Button("Button_toCodeId"));
    QCOMPARE(Current_Page(), QString("TabSheet_CodeId"));
    QVERIFY(Label("Text_Code_Warning")->isHidden());
    QVERIFY(Label("Label_Code_Warning")->isHidden());
    QPlainTextEdit* id = Memo("Memo_CodeId");
    QCOMPARE(id->document()->blockCount(), 4);
    QCOMPARE(id->document()->findBlockByNumber(0).text(),
             QString("__ID_POINTER_PLUS_1__ID_POINTER_MINUS_1;gh"));
    QCOMPARE(id->document()->findBlockByNumber(1).text(), QString());
    QCOMPARE(id->document()->findBlockByNumber(2).text(), QString::fromUtf8(" __ID_HEX_A ;Привет"));

    Memo("Memo_Code")->setPlainText("replaced");
    Click(Button("Button_toCode"));
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    const QString back = QString::fromUtf8("gh;gh\n\n A ;Привет\nZ2 FF\u00A0€");
    QCOMPARE(vorlek::Editor_Text(Memo("Memo_Code")), back.toUtf8());
  }

  void ConversionOfTwoEmptyLines() {
    Memo("Memo_Code")->setPlainText("\n");
    Click(Button("Button_toCodeId"));
    QCOMPARE(Current_Page(), QString("TabSheet_CodeId"));
    QCOMPARE(Memo("Memo_CodeId")->document()->blockCount(), 2);
    QCOMPARE(Memo("Memo_CodeId")->toPlainText(), QString("\n"));
  }

  void ConversionWarningHiddenByNextSuccess() {
    Show_Page("TabSheet_CodeId");
    Memo("Memo_CodeId")->setPlainText("");
    Click(Button("Button_toCode"));
    QVERIFY(Label("Label_CodeId_Warning")->isVisible());
    Memo("Memo_CodeId")->setPlainText("__ID_POINTER_PLUS_1 __ID_VALUE_PLUS_1");
    Click(Button("Button_toCode"));
    QCOMPARE(Memo("Memo_Code")->toPlainText(), QString("g i"));
    Show_Page("TabSheet_CodeId");
    QVERIFY(Label("Text_CodeId_Warning")->isHidden());
    QVERIFY(Label("Label_CodeId_Warning")->isHidden());
  }

  void AboutByKeyboardShowsTheVersionAndTheLicence() {
    // Alt+H opens Help, A chooses About: the box names the version and the MIT licence.
    QTest::keyClick(w.get(), Qt::Key_H, Qt::AltModifier);
    QMenu* help = Find<QMenu>("Menu_Help");
    QTRY_VERIFY_WITH_TIMEOUT(help->isVisible(), Wait_Ms);
    QTest::keyClick(help, Qt::Key_A);
    QTRY_COMPARE_WITH_TIMEOUT(infos.size(), 1, Wait_Ms);
    QVERIFY(infos[0].startsWith(QStringLiteral("About Vorlek: Vorlek ") + vorlek::Vorlek_Version));
    QVERIFY(infos[0].contains(QStringLiteral("MIT licence")));
    QVERIFY(messages.isEmpty());  // information, not an error
  }
};

QTEST_MAIN(Window_Test)
#include "window_test.moc"
