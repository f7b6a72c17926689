// The window's layout: the controls at their fixed places, or following the window's size with
// View > Fit to Window; the picture at whole factors, crisp, with the pointer read in its pixels;
// the picture alone on the screen; the program editors' fixed-pitch font. Runs offscreen, also
// at a fractional scale of the screen (see CMakeLists.txt).
#include <QAction>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <map>

#include "window/form_marvik.h"
#include "window/video_view.h"
#include "window_driver.h"

namespace {

// Every named control of every page, and where it is.
std::map<QString, QRect> Places(QWidget* pages) {
  std::map<QString, QRect> places;
  for (QWidget* c : pages->findChildren<QWidget*>()) {
    const QString name = c->objectName();
    if (name.isEmpty() || name.startsWith("qt_") || name.startsWith("TabSheet_")) continue;
    places[c->parentWidget()->objectName() + "/" + name] = c->geometry();
  }
  return places;
}

// The first control whose place differs, or an empty string.
QString Moved(const std::map<QString, QRect>& now, const std::map<QString, QRect>& before) {
  if (now.size() != before.size())
    return QString("%1 controls, were %2").arg(now.size()).arg(before.size());
  for (const auto& [name, place] : before) {
    const QRect at = now.count(name) ? now.at(name) : QRect();
    if (at != place)
      return QString("%1 at %2,%3 %4x%5, was %6,%7 %8x%9")
          .arg(name)
          .arg(at.x())
          .arg(at.y())
          .arg(at.width())
          .arg(at.height())
          .arg(place.x())
          .arg(place.y())
          .arg(place.width())
          .arg(place.height());
  }
  return {};
}

}  // namespace

class Layout_Test : public Window_Driver {
  Q_OBJECT

  QAction* Action(const char* name) { return Find<QAction>(name); }
  vorlek::Video_View* View() { return Find<vorlek::Video_View>("Image_Video"); }
  QWidget* Full_Window() { return Find<QWidget>("Full_Screen_Picture"); }
  // The extra room the page control has over its size at the fixed layout.
  QSize Extra() {
    return Pages()->size() -
           QSize(vorlek::Fit_Layout::Fixed_Pages_Width, vorlek::Fit_Layout::Fixed_Pages_Height);
  }
  // Alt+V opens View; the letter chooses the item.
  void View_Menu_Key(Qt::Key letter) {
    QTest::keyClick(w.get(), Qt::Key_V, Qt::AltModifier);
    QMenu* view = Find<QMenu>("Menu_View");
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), Wait_Ms);
    QTest::keyClick(view, letter);
    QTRY_VERIFY_WITH_TIMEOUT(!view->isVisible(), Wait_Ms);
  }
  void Resize_Window(int width, int height) {
    w->resize(width, height);
    QTRY_COMPARE_WITH_TIMEOUT(w->size(), QSize(width, height), Wait_Ms);
    Drain_Events();
  }
  // A picture whose every pixel differs from its neighbours, painted as a run paints it.
  void Paint_Pattern() {
    for (uint32_t y = 0; y < 480; ++y)
      for (uint32_t x = 0; x < 640; ++x)
        w->machine.Ar[Video_Start() + y * 640 + x] =
            (x & 0xFF) | (y & 0xFF) << 8 | ((x >> 8) * 4 + (y >> 8) + 1) << 16;
    w->Paint_Video();
  }
  // The picture as the view shows it: each of its pixels a square of `scale` device pixels at
  // (x0, y0) of the grab, every one of them the picture pixel's colour. Returns the first wrong
  // device pixel, or an empty string.
  QString Check_Shown(const QImage& shot, int scale, int x0, int y0) {
    const QImage& p = w->Picture();
    if (shot.width() < x0 + 640 * scale || shot.height() < y0 + 480 * scale)
      return QString("grab of %1x%2 too small").arg(shot.width()).arg(shot.height());
    for (int y = 0; y < 480 * scale; ++y)
      for (int x = 0; x < 640 * scale; ++x)
        if ((shot.pixel(x0 + x, y0 + y) & 0xFFFFFF) != (p.pixel(x / scale, y / scale) & 0xFFFFFF))
          return QString("device pixel %1,%2").arg(x).arg(y);
    return {};
  }
  // The pointer at `at` in the view, moved there through its window: the machine is told the
  // picture pixel that the view shows under the pointer's device pixel (every pixel of the
  // pattern has a colour of its own). Returns what went wrong, or an empty string.
  QString Check_Pointer(QWidget* view, QPoint at) {
    // The whole window, so that the view sits at its place among the screen's pixels.
    const QImage shot = view->window()->grab().toImage();
    const qreal ratio = view->devicePixelRatioF();
    const QPoint in_window = view->mapTo(view->window(), at);
    w->machine.MouseX.store(-1000);
    QTest::mouseMove(view->window()->windowHandle(), in_window);
    if (!QTest::qWaitFor([&] { return w->machine.MouseX.load() != -1000; }, Wait_Ms))
      return "no move arrived";
    const int x = w->machine.MouseX.load(), y = w->machine.MouseY.load();
    const QRgb shown =
        shot.pixel(int(in_window.x() * ratio), int(in_window.y() * ratio)) & 0xFFFFFF;
    if (x < 0 || y < 0 || x > 639 || y > 479 || (w->Picture().pixel(x, y) & 0xFFFFFF) != shown)
      return QString("at %1,%2 the machine read %3,%4").arg(at.x()).arg(at.y()).arg(x).arg(y);
    return {};
  }

 private slots:
  void init() {
    QSettings settings("vorlek", "vorlek");
    settings.remove("view/fit_to_window");
    settings.remove("view/monospace_font");
    Start_Window();
  }
  void cleanup() { Stop_Window(); }

  void OffByDefaultAndReachedByKeys() {
    for (const char* name :
         {"Action_Fit_To_Window", "Action_Full_Screen_Picture", "Action_Monospace_Font"}) {
      QVERIFY2(Action(name)->isCheckable(), name);
      QVERIFY2(!Action(name)->isChecked(), name);
      QVERIFY2(Find<QMenu>("Menu_View")->actions().contains(Action(name)), name);
    }
    QCOMPARE(Action("Action_Full_Screen_Picture")->shortcut(), QKeySequence(Qt::Key_F11));
    QCOMPARE(View()->Fitting(), vorlek::Video_View::Fit::To_Control);
    View_Menu_Key(Qt::Key_F);
    QVERIFY(Action("Action_Fit_To_Window")->isChecked());
    View_Menu_Key(Qt::Key_M);
    QVERIFY(Action("Action_Monospace_Font")->isChecked());
    View_Menu_Key(Qt::Key_F);
    QVERIFY(!Action("Action_Fit_To_Window")->isChecked());
  }

  // At the window's own size nothing moves, whether the controls follow it or not; grown and
  // back, every control is where it was.
  void FixedLayoutKeptAtItsSizeAndRestored() {
    const QSize fixed = w->size();
    const std::map<QString, QRect> before = Places(Pages());
    QVERIFY(before.count("TabSheet_Video/Image_Video") &&
            before.count("TabSheet_Debug/Table_Debug_Watch") &&
            before.count("TabSheet_ExploreRAM/Panel_ExploreRAM_Code"));
    QCOMPARE(before.at("TabSheet_Code/Memo_Code"), QRect(10, 10, 688, 450));
    Action("Action_Fit_To_Window")->trigger();
    QVERIFY(Action("Action_Fit_To_Window")->isChecked());
    QVERIFY2(Moved(Places(Pages()), before).isEmpty(), qPrintable(Moved(Places(Pages()), before)));
    Resize_Window(1200, 950);
    QVERIFY(!Moved(Places(Pages()), before).isEmpty());
    Action("Action_Fit_To_Window")->trigger();
    QVERIFY2(Moved(Places(Pages()), before).isEmpty(), qPrintable(Moved(Places(Pages()), before)));
    QCOMPARE(View()->Fitting(), vorlek::Video_View::Fit::To_Control);
    for (const char* memo :
         {"Memo_Code", "Memo_CodeId", "Memo_Readme", "Memo_Readme2", "Memo_Readme3"})
      QCOMPARE(Memo(memo)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Off, a grown window leaves the controls alone.
    Resize_Window(1300, 1000);
    QVERIFY2(Moved(Places(Pages()), before).isEmpty(), qPrintable(Moved(Places(Pages()), before)));
    Resize_Window(fixed.width(), fixed.height());
    QVERIFY2(Moved(Places(Pages()), before).isEmpty(), qPrintable(Moved(Places(Pages()), before)));
  }

  void EditorsDebugPageAndPictureFollowTheWindow() {
    Action("Action_Fit_To_Window")->trigger();
    Resize_Window(1200, 950);
    const QSize extra = Extra();
    QVERIFY2(extra.width() > 400 && extra.height() > 250,
             qPrintable(QString("%1x%2").arg(extra.width()).arg(extra.height())));
    const int dw = extra.width(), dh = extra.height();
    struct Place {
      const char* name;
      QRect expected;
    } places[] = {
        {"Memo_Code", {10, 10, 688 + dw, 450 + dh}},
        {"Button_Run", {10, 460 + dh, 200, 90}},
        {"Label_Code_Warning", {224, 494 + dh, 264, 22}},
        {"Button_toCodeId", {498 + dw, 460 + dh, 200, 90}},
        {"Memo_CodeId", {10, 10, 688 + dw, 450 + dh}},
        {"Button_toCode", {280 + dw / 2, 460 + dh, 200, 90}},
        {"Memo_Readme", {10, 10, 688 + dw, 542 + dh}},
        {"Memo_Readme2", {10, 10, 688 + dw, 542 + dh}},
        {"Memo_Readme3", {10, 10, 688 + dw, 542 + dh}},
        {"Image_Video", {0, 0, 640 + dw, 480 + dh}},
        {"CheckBox_ShowMouse", {272 + dw / 2, 504 + dh, 193, 26}},
        {"Button_Screenshot", {500 + dw / 2, 480 + dh, 140, 70}},
        {"Table_Debug_Cycles", {10, 222, 711 + dw, 156}},
        {"Table_Debug_Watch", {10, 426, 711 + dw, 134 + dh}},
        {"Label_Debug_Last_Run", {135, 140, 586 + dw, 52}},
        // The explorer is not among them.
        {"Button_ExploreRAM_Show", {216, 136, 140, 60}},
    };
    for (const Place& p : places) {
      Show_Page(qPrintable(Find<QWidget>(p.name)->parentWidget()->objectName()));
      QCOMPARE(Find<QWidget>(p.name)->geometry(), p.expected);
    }
    // Long lines of a program can be scrolled to, past the gutter.
    Show_Page("TabSheet_Code");
    auto* code = Find<vorlek::Code_Editor>("Memo_Code");
    QCOMPARE(code->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    code->Set_Line_Numbers(true);
    code->setPlainText(QString(2000, 'g') + "\ng\n");
    QScrollBar* bar = code->horizontalScrollBar();
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible() && bar->maximum() > 0, Wait_Ms);
    const QRect gutter = code->Gutter()->geometry();
    const QRect bar_place(bar->mapTo(code, QPoint(0, 0)), bar->size());
    QVERIFY2(
        !gutter.intersects(bar_place),
        qPrintable(
            QString("gutter bottom %1, bar top %2").arg(gutter.bottom()).arg(bar_place.top())));
    QCOMPARE(gutter.height(), code->viewport()->height());
  }

  void PictureDrawnAtWholeFactorsAndCrisp() {
    Paint_Pattern();
    Show_Page("TabSheet_Video");
    Action("Action_Fit_To_Window")->trigger();
    struct Size {
      int width, height;
    } sizes[] = {{1200, 950}, {1500, 1250}, {739 + 1300, 1600}};
    int last_scale = 0;
    for (const Size& s : sizes) {
      Resize_Window(s.width, s.height);
      vorlek::Video_View* view = View();
      const qreal ratio = view->devicePixelRatioF();
      const vorlek::Picture_Place place = view->Place();
      // The largest whole factor that fits the view's device pixels.
      QCOMPARE(place.scale, std::max(1, std::min(int(view->width() * ratio) / 640,
                                                 int(view->height() * ratio) / 480)));
      QVERIFY(place.scale >= last_scale);
      last_scale = place.scale;
      // In the middle of the view; the grab starts at a whole device pixel.
      const vorlek::Picture_Place in_grab =
          vorlek::Place_Picture(int(view->width() * ratio), int(view->height() * ratio), true);
      QCOMPARE(in_grab.scale, place.scale);
      QVERIFY(in_grab.x > 0 && in_grab.y > 0);
      const QImage shot = view->grab().toImage();
      const QString wrong = Check_Shown(shot, place.scale, in_grab.x, in_grab.y);
      QVERIFY2(wrong.isEmpty(), qPrintable(QString("at %1x: %2").arg(place.scale).arg(wrong)));
    }
    QVERIFY2(last_scale >= 2, qPrintable(QString::number(last_scale)));
  }

  void PointerReadInThePicturesPixelsAt2x() {
    Show_Page("TabSheet_Video");
    Action("Action_Fit_To_Window")->trigger();
    Resize_Window(1500, 1250);
    vorlek::Video_View* view = View();
    Paint_Pattern();
    {
      // Points of the picture: its first pixels, its middle and its last.
      const vorlek::Picture_Place place = view->Place();
      const qreal ratio = view->devicePixelRatioF();
      const QPointF top_left = QPointF(place.x, place.y) / ratio;
      const QPointF size = QPointF(640, 480) * place.scale / ratio;
      for (QPointF at :
           {top_left + QPointF(1, 1), top_left + size / 2, top_left + size - QPointF(2, 2)}) {
        const QString pointer = Check_Pointer(view, at.toPoint());
        QVERIFY2(pointer.isEmpty(), qPrintable(pointer));
      }
    }
    if (view->devicePixelRatioF() != 1) QSKIP("the table below is for an unscaled screen");
    const vorlek::Picture_Place place = view->Place();
    QCOMPARE(place.scale, 2);
    QVERIFY(place.x >= 10);
    const QPoint at(place.x, place.y);  // the picture's top left
    struct Move {
      QPoint at;
      int x, y;
    } moves[] = {
        {{200, 100}, 100, 50}, {{201, 101}, 100, 50},   {{202, 101}, 101, 50},
        {{1, 0}, 0, 0},        {{1279, 959}, 639, 479},
    };
    for (const Move& m : moves) {
      QTest::mouseMove(view, at + m.at);
      QTRY_COMPARE(w->machine.MouseX.load(), m.x);
      QCOMPARE(w->machine.MouseY.load(), m.y);
    }
    // Beside the picture, in the view's spare room, the last position stays; a drag reports on.
    QTest::mouseMove(view, at + QPoint(-10, 20));
    QCOMPARE(w->machine.MouseX.load(), 639);
    const QPointF beside = at + QPointF(-10, 20);
    QMouseEvent drag(QEvent::MouseMove, beside, view->mapToGlobal(beside), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drag);
    QCOMPARE(w->machine.MouseX.load(), -5);
    QCOMPARE(w->machine.MouseY.load(), 10);
  }

  void ChoicesKeptForTheNextWindow() {
    Action("Action_Fit_To_Window")->trigger();
    Action("Action_Monospace_Font")->trigger();
    Stop_Window();
    Start_Window();
    QVERIFY(Action("Action_Fit_To_Window")->isChecked());
    QVERIFY(Action("Action_Monospace_Font")->isChecked());
    QVERIFY(Memo("Memo_Code")->font().fixedPitch());
    Resize_Window(1200, 950);
    QCOMPARE(Memo("Memo_Code")->width(), 688 + Extra().width());
    // And off again, for the one after.
    Action("Action_Fit_To_Window")->trigger();
    Action("Action_Monospace_Font")->trigger();
    Stop_Window();
    Start_Window();
    QVERIFY(!Action("Action_Fit_To_Window")->isChecked());
    QVERIFY(!Action("Action_Monospace_Font")->isChecked());
    QCOMPARE(Memo("Memo_Code")->font().family(), QString("MS Sans Serif"));
  }

  void MonospaceForTheProgramEditors() {
    const QFont readme_font = Memo("Memo_Readme")->font();
    QVERIFY(!Memo("Memo_Code")->font().fixedPitch());
    Action("Action_Monospace_Font")->trigger();
    for (const char* memo : {"Memo_Code", "Memo_CodeId"}) {
      const QFont font = Memo(memo)->font();
      QVERIFY(font.fixedPitch());
      QCOMPARE(font.pixelSize(), 19);
      // Every character as wide as the next, in the font actually drawn: comments line up.
      const QFontMetrics m(font);
      QVERIFY2(m.horizontalAdvance("iiiiiiii") == m.horizontalAdvance("WWWWWWWW"),
               qPrintable(QFontInfo(font).family()));
    }
    QCOMPARE(Memo("Memo_Readme")->font(), readme_font);
    Action("Action_Monospace_Font")->trigger();
    for (const char* memo : {"Memo_Code", "Memo_CodeId"}) {
      QCOMPARE(Memo(memo)->font().family(), QString("MS Sans Serif"));
      QCOMPARE(Memo(memo)->font().pixelSize(), 19);
    }
  }

  void FullScreenPictureAndBack() {
    Paint_Pattern();
    Show_Page("TabSheet_Code");
    vorlek::Video_View* view = View();
    QWidget* full = Full_Window();
    QVERIFY(!full->isVisible());
    for (int round = 0; round < 2; ++round) {
      QTest::keyClick(w.get(), Qt::Key_F11);
      QTRY_VERIFY_WITH_TIMEOUT(full->isVisible(), Wait_Ms);
      QVERIFY(full->windowState() & Qt::WindowFullScreen);
      QTRY_COMPARE_WITH_TIMEOUT(full->geometry(), w->screen()->geometry(), Wait_Ms);
      QVERIFY(QTest::qWaitForWindowExposed(full));
      QVERIFY(Action("Action_Full_Screen_Picture")->isChecked());
      QCOMPARE(view->parentWidget(), full);
      QTRY_COMPARE_WITH_TIMEOUT(view->geometry(), full->rect(), Wait_Ms);
      // The picture alone, in the middle, at a whole factor.
      const vorlek::Picture_Place place = view->Place();
      const qreal ratio = view->devicePixelRatioF();
      QCOMPARE(place, vorlek::Place_Picture(int(full->width() * ratio), int(full->height() * ratio),
                                            true));
      const QString wrong = Check_Shown(full->grab().toImage(), place.scale, place.x, place.y);
      QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
      // The pointer over it still reaches the machine. Offscreen, a move by the pointer's place
      // goes to the first window there, so it is handed to the full-screen window itself.
      for (QPoint at : {QPoint(int((place.x + 100 * place.scale) / ratio) + 1,
                               int((place.y + 50 * place.scale) / ratio) + 1),
                        QPoint(full->width() / 2, full->height() / 2),
                        QPoint(int(place.x / ratio) + 1, int(place.y / ratio) + 1)}) {
        const QString pointer = Check_Pointer(view, at);
        QVERIFY2(pointer.isEmpty(), qPrintable(pointer));
      }
      QTRY_VERIFY_WITH_TIMEOUT(full->isActiveWindow(), Wait_Ms);
      QTest::keyClick(full, round == 0 ? Qt::Key_Escape : Qt::Key_F11);
      QTRY_VERIFY_WITH_TIMEOUT(!full->isVisible(), Wait_Ms);
      QVERIFY(!Action("Action_Full_Screen_Picture")->isChecked());
      QCOMPARE(view->parentWidget(), Find<QWidget>("TabSheet_Video"));
      QCOMPARE(view->geometry(), QRect(0, 0, 640, 480));
      QCOMPARE(view->Fitting(), vorlek::Video_View::Fit::To_Control);
      QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), Wait_Ms);
    }
    // Closed by the desktop, it comes back too; Esc there stopped no run and asked nothing.
    Action("Action_Full_Screen_Picture")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(full->isVisible(), Wait_Ms);
    full->close();
    QTRY_VERIFY_WITH_TIMEOUT(!full->isVisible(), Wait_Ms);
    QCOMPARE(view->parentWidget(), Find<QWidget>("TabSheet_Video"));
    QVERIFY(messages.isEmpty());
    QVERIFY(questions.isEmpty());
  }

  // Paused after a run, the Debug page's last-run line says both runs; all of it is in sight.
  void DebugLastRunLineFitsItsPage() {
    Run_To_End("Z1 1x ggg 186A0x Z0 s i S");
    QTest::keyClick(w.get(), Qt::Key_F10);
    QTRY_VERIFY_WITH_TIMEOUT(w->Shown_Run_State() == vorlek::Run_State::Paused, Wait_Ms);
    Show_Page("TabSheet_Debug");
    QLabel* line = Label("Label_Debug_Last_Run");
    QTRY_VERIFY_WITH_TIMEOUT(line->text().startsWith("this run:"), Wait_Ms);
    QVERIFY2(line->text().contains("steps/s"), qPrintable(line->text()));
    const QRect room = line->contentsRect();
    const int flags = (line->wordWrap() ? Qt::TextWordWrap : 0) | int(line->alignment());
    const QRect needed = QFontMetrics(line->font())
                             .boundingRect(QRect(0, 0, room.width(), 10000), flags, line->text());
    QVERIFY2(needed.width() <= room.width() && needed.height() <= room.height(),
             qPrintable(QString("%1 needs %2x%3 of %4x%5")
                            .arg(line->text())
                            .arg(needed.width())
                            .arg(needed.height())
                            .arg(room.width())
                            .arg(room.height())));
    QVERIFY(line->geometry().right() < line->parentWidget()->width());
    QVERIFY(line->geometry().bottom() < Label("Text_Debug_Cycles")->geometry().top());
    w->Stop_Click();
  }
};

QTEST_MAIN(Layout_Test)
#include "layout_test.moc"
