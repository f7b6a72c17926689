#include "window/code_help.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QThreadPool>
#include <QToolTip>
#include <algorithm>
#include <string_view>
#include <utility>

#include "window/code_marks.h"
#include "window/text_jobs.h"

namespace vorlek {

namespace {

constexpr int Class_Count = static_cast<int>(Char_Kind::Cycle) + kvelta::Cycle_Count;

int Index_Of(Char_Class c) {
  return static_cast<int>(c.kind) + (c.kind == Char_Kind::Cycle ? c.cycle : 0);
}

Char_Class Class_Of_Index(int i) {
  const int cycle = static_cast<int>(Char_Kind::Cycle);
  if (i >= cycle) return {Char_Kind::Cycle, static_cast<uint8_t>(i - cycle)};
  return {static_cast<Char_Kind>(i)};
}

// The classes of one block's units. A line separator typed inside a block ends a line for Run,
// so a comment ends there too; it is itself thrown away.
Zone_Waits Classify_Block(const Code_Reader& reader, QStringView text, Zone_Waits waits,
                          Char_Class* out) {
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  qsizetype from = 0;
  for (;;) {
    qsizetype to = text.indexOf(QChar(QChar::LineSeparator), from);
    if (to < 0) to = text.size();
    waits = reader.Classify_Line(std::u16string_view(units + from, to - from), waits, out + from);
    if (to == text.size()) return waits;
    out[to] = {Char_Kind::Thrown_Away};
    from = to + 1;
  }
}

bool Is_Cycle_Char(const Code_Reader& reader, QChar ch) {
  if (ch.unicode() >= 128) return false;
  const kvelta::Op op = reader.Dispatch().op[ch.unicode()];
  return op == kvelta::Op::Cycle_Begin || op == kvelta::Op::Cycle_End;
}

}  // namespace

// ---- Colours ----

Code_Highlighter::Code_Highlighter(QTextDocument* doc, const Code_Reader& reader,
                                   const QPalette& palette)
    : QSyntaxHighlighter(static_cast<QObject*>(nullptr)), reader_(reader) {
  Set_Palette(palette);
  setDocument(doc);
}

QColor Code_Highlighter::Colour_Of(Char_Class cls, const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  const bool dark = base.lightness() < 128;
  // Hues about 30 degrees apart round the wheel. On a dark base they are light, and the blues and
  // violets lighter still, since they look darker at the same lightness.
  auto hue = [&](int h, int s = 200) {
    const int light = dark ? (h >= 200 && h <= 290 ? 205 : 185) : 80;
    return QColor::fromHsl(h, s, light);
  };
  static constexpr int Cycle_Hues[kvelta::Cycle_Count] = {190, 60, 310, 90, 160};
  switch (cls.kind) {
    case Char_Kind::Thrown_Away: {
      QColor c = text;
      c.setAlpha(110);  // dimmed: Run drops these
      return c;
    }
    case Char_Kind::Comment:
      return QColor::fromHsl(140, 45, dark ? 150 : 110);
    case Char_Kind::Passed_Over:
      return text;
    case Char_Kind::Pointer:
      return hue(220);
    case Char_Kind::Value:
      return hue(120);
    case Char_Kind::Zone:
      return hue(270);
    case Char_Kind::Zone_Parameter:
      return hue(270, 90);
    case Char_Kind::Digit:
      return hue(30);
    case Char_Kind::Screen:
      return hue(0);
    case Char_Kind::Cycle:
      return hue(Cycle_Hues[cls.cycle % kvelta::Cycle_Count], 230);
  }
  return text;
}

void Code_Highlighter::Set_Palette(const QPalette& palette) {
  for (int i = 0; i < Class_Count; ++i) {
    formats_[i] = QTextCharFormat();
    formats_[i].setForeground(Colour_Of(Class_Of_Index(i), palette));
  }
  if (document()) rehighlight();
}

namespace {
struct Coloured_Mark : QTextBlockUserData {};
}  // namespace

void Code_Highlighter::highlightBlock(const QString& text) {
  const int before = previousBlockState();
  classes_.resize(static_cast<size_t>(text.size()));
  const Zone_Waits waits = Classify_Block(reader_, text, before < 0 ? 0 : before, classes_.data());
  setCurrentBlockState(waits);
  if (deferred_) {
    setCurrentBlockUserData(nullptr);  // not coloured: a later piece colours it
    return;
  }
  if (!currentBlockUserData()) setCurrentBlockUserData(new Coloured_Mark);
  // One format per run of a class; the plain text colour needs none.
  for (qsizetype i = 0; i < text.size();) {
    qsizetype j = i + 1;
    while (j < text.size() && classes_[j] == classes_[i]) ++j;
    if (classes_[i].kind != Char_Kind::Passed_Over)
      setFormat(static_cast<int>(i), static_cast<int>(j - i), formats_[Index_Of(classes_[i])]);
    i = j;
  }
}

// ---- Help ----

// Where a worker hands its analysis in: the owner, while it lives. Read and cleared on the window
// thread only.
struct Code_Help::Inbox {
  Code_Help* owner = nullptr;
};

Code_Help::Code_Help(QPlainTextEdit* edit, Code_Marks& marks, const kvelta::Command_Table& table)
    // Owned by the marks it draws under, so that it never outlives them while the editor is taken
    // down (a scroll then would draw on marks already gone).
    : QObject(&marks),
      edit_(edit),
      marks_(marks),
      reader_(std::make_shared<const Code_Reader>(table)),
      bytes_(edit->document()),
      analysis_(std::make_shared<const Code_Analysis>()),
      gather_(edit->document()),
      inbox_(std::make_shared<Inbox>(Inbox{this})) {
  connect(&gather_, &Text_Gather::Gathered, this, [this](const QString& raw) { Read_Big(raw); });
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, [this] { Analyse(); });
  // Before the highlighter's own handler (made later), so that a big change can defer it.
  connect(edit_->document(), &QTextDocument::contentsChange, this,
          [this](int, int, int added) { Text_Changed(added); });
  colour_pieces_.setInterval(0);
  connect(&colour_pieces_, &QTimer::timeout, this, [this] { Colour_Piece(); });
  connect(edit_, &QPlainTextEdit::cursorPositionChanged, this, [this] { Caret_Moved(); });
  connect(edit_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
    Show_Marks();
    // A huge text's lines are coloured as they come into sight (not while a big change waits).
    if (highlighter_ && !Colouring_Pending() && Sight_Only()) Colour_In_Sight();
  });
  viewport_ = edit_->viewport();
  viewport_->installEventFilter(this);
  Set_Colouring(true);
  Text_Changed(0);
}

Code_Help::~Code_Help() {
  inbox_->owner = nullptr;
  delete std::exchange(highlighter_, nullptr);  // while the reader it holds still lives
}

void Code_Help::Set_Colouring(bool on) {
  if (on == Colouring()) return;
  if (on) {
    highlighter_ = new Code_Highlighter(edit_->document(), *reader_, edit_->palette());
    highlighter_->setParent(this);
    // Its first pass over a big text is queued; the colouring in pieces is queued after it.
    if (edit_->document()->characterCount() >= Big_Change) Colour_Later();
  } else {
    colour_pieces_.stop();
    // Taking its colours off the text is a change of the document, which must find no
    // highlighter here any more.
    delete std::exchange(highlighter_, nullptr);
  }
}

void Code_Help::Colour_Later() {
  highlighter_->Set_Deferred(true);
  colour_pieces_.stop();
  if (colour_posted_) return;
  colour_posted_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        colour_posted_ = false;
        if (!highlighter_) return;
        highlighter_->Set_Deferred(false);
        next_block_ = 0;
        Colour_Piece();
        if (next_block_ >= 0) colour_pieces_.start();
      },
      Qt::QueuedConnection);
}

bool Code_Help::Sight_Only() const {
  return edit_->document()->characterCount() >= sight_only_;
}

void Code_Help::Colour_In_Sight() {
  const QRect view = edit_->viewport()->rect();
  QTextBlock b = edit_->cursorForPosition(view.topLeft()).block();
  const QTextBlock last = edit_->cursorForPosition(view.bottomRight()).block();
  for (; b.isValid() && b.blockNumber() <= last.blockNumber(); b = b.next())
    if (!Code_Highlighter::Coloured(b)) highlighter_->rehighlightBlock(b);
}

void Code_Help::Colour_Piece() {
  if (!highlighter_) return;
  QElapsedTimer clock;
  clock.start();
  Colour_In_Sight();
  if (Sight_Only()) {  // the rest as it is scrolled to
    next_block_ = -1;
    colour_pieces_.stop();
    return;
  }
  // Then onwards from where the last piece stopped, for a few milliseconds at a time.
  QTextBlock b = edit_->document()->findBlockByNumber(next_block_);
  while (b.isValid() && clock.elapsed() < 4) {
    if (!Code_Highlighter::Coloured(b)) highlighter_->rehighlightBlock(b);
    b = b.next();
  }
  next_block_ = b.isValid() ? b.blockNumber() : -1;
  if (next_block_ < 0) colour_pieces_.stop();
}

void Code_Help::Text_Changed(int added) {
  if (highlighter_ && added >= Big_Change) Colour_Later();
  ++generation_;
  bytes_.Invalidate();
  partner_.reset();
  // Small texts are read again at once; a big one once typing pauses, on a worker.
  const bool big = edit_->document()->characterCount() >= Background_Bytes;
  settle_.start(big ? 150 : 0);
}

const Code_Analysis& Code_Help::Analysis() {
  if (!Analysis_Current()) {
    const QByteArray text = Editor_Text(edit_);
    analysis_ = std::make_shared<const Code_Analysis>(
        std::string_view(text.constData(), static_cast<size_t>(text.size())), *reader_);
    analysed_ = generation_;
  }
  return *analysis_;
}

void Code_Help::Analyse() {
  if (Analysis_Current()) return;
  if (edit_->document()->characterCount() < Background_Bytes) {
    Analysis();
    emit Analysed();
    Show_Marks();
    Caret_Moved();
    return;
  }
  if (analysing_) return;  // the result brings the next one
  analysing_ = true;
  gather_.Start();  // then Read_Big: taking the whole text at once held the window up
}

// The text of a big document, taken a slice at a time (a change meanwhile starts it over, so it is
// the text as it stands), converted and read on a worker.
void Code_Help::Read_Big(const QString& raw) {
  const uint64_t generation = generation_;
  std::shared_ptr<const Code_Reader> reader = reader_;
  std::shared_ptr<Inbox> inbox = inbox_;
  Job_Pool().start([raw, reader, inbox, generation] {
    const QByteArray text = Editor_Text_Of(raw);
    auto analysis = std::make_shared<const Code_Analysis>(
        std::string_view(text.constData(), static_cast<size_t>(text.size())), *reader);
    QMetaObject::invokeMethod(
        qApp,
        [analysis, inbox, generation] {
          if (inbox->owner) inbox->owner->Take(analysis, generation);
        },
        Qt::QueuedConnection);
  });
}

void Code_Help::Take(std::shared_ptr<const Code_Analysis> analysis, uint64_t generation) {
  analysing_ = false;
  if (generation != generation_) {  // typed on meanwhile: read the newer text
    if (!settle_.isActive()) settle_.start(0);
    return;
  }
  analysis_ = std::move(analysis);
  analysed_ = generation;
  emit Analysed();
  Show_Marks();
  Caret_Moved();
}

std::optional<int> Code_Help::Char_At_Caret() const {
  const QTextCursor caret = edit_->textCursor();
  const QTextBlock block = caret.block();
  const int in_block = caret.positionInBlock();
  if (in_block < block.length() - 1) return caret.position();
  if (in_block > 0) return caret.position() - 1;  // at the line's end: the character before
  return {};
}

QString Code_Help::Help_At(int position) {
  const QTextBlock block = edit_->document()->findBlock(position);
  const int offset = position - block.position();
  const QString text = block.text();
  if (!block.isValid() || offset < 0 || offset >= text.size()) return {};
  // The zone commands waiting where the block starts: the colouring keeps them per block; without
  // it, the analysis knows the character's class if it is current.
  Zone_Waits waits = 0;
  const int state = block.previous().isValid() ? block.previous().userState() : 0;
  if (highlighter_ && state >= 0) waits = static_cast<Zone_Waits>(state);
  std::vector<Char_Class> classes(static_cast<size_t>(text.size()));
  Classify_Block(*reader_, text, waits, classes.data());
  Char_Class cls = classes[offset];
  std::optional<Number_Info> number;
  std::optional<size_t> byte;
  if (Analysis_Current()) {
    byte = bytes_.Byte_Of(position);
    if (const auto p = analysis_->Position_At(*byte)) {
      const Char_Kind kind = analysis_->Kind_At(*p);
      if (kind != cls.kind &&
          (kind == Char_Kind::Zone_Parameter || cls.kind == Char_Kind::Zone_Parameter))
        cls.kind = kind;  // a parameter waiting from an earlier line
      if (cls.kind == Char_Kind::Digit) number = analysis_->Number_At(*byte);
    }
  }
  QString help =
      QString::fromStdString(vorlek::Caret_Help(*reader_, text.at(offset).unicode(), cls, number));
  if (byte) {
    const auto& marks = analysis_->Marks();
    const auto m = std::lower_bound(marks.begin(), marks.end(), *byte,
                                    [](const Cycle_Mark& x, size_t b) { return x.byte < b; });
    if (m != marks.end() && m->byte == *byte)
      help += QStringLiteral(" \u2014 ") + QString::fromStdString(m->message);
  }
  return help;
}

void Code_Help::Caret_Moved() {
  const std::optional<int> at = Char_At_Caret();
  emit Caret_Help(at ? Help_At(*at) : QString());
  // The partner of a cycle character at the caret, or just before it as brackets are matched.
  std::optional<std::pair<int, int>> partner;
  if (Analysis_Current()) {
    const QTextCursor caret = edit_->textCursor();
    QTextDocument* doc = edit_->document();
    for (int p : {caret.position(), caret.position() - 1}) {
      if (p < 0 || !Is_Cycle_Char(*reader_, doc->characterAt(p))) continue;
      if (const auto other = analysis_->Partner_Of(bytes_.Byte_Of(p))) {
        partner = std::make_pair(p, bytes_.Position_Of(*other));
        break;
      }
    }
  }
  if (partner != partner_) {
    partner_ = partner;
    Show_Marks();
  }
}

void Code_Help::Show_Marks() {
  QList<QTextEdit::ExtraSelection> under;
  const QPalette palette = edit_->palette();
  if (partner_) {
    for (int p : {partner_->first, partner_->second}) {
      QTextEdit::ExtraSelection s;
      s.cursor = QTextCursor(edit_->document());
      s.cursor.setPosition(p);
      s.cursor.setPosition(p + 1, QTextCursor::KeepAnchor);
      QColor back = palette.color(QPalette::Highlight);
      back.setAlpha(90);
      s.format.setBackground(back);
      s.format.setProperty(Help_Property, true);
      under << s;
    }
  }
  // The marks of the visible lines only: a big program may have thousands.
  const auto& marks = analysis_->Marks();
  if (Analysis_Current() && !marks.empty()) {
    const QRect view = edit_->viewport()->rect();
    const int first = edit_->cursorForPosition(view.topLeft()).block().position();
    const QTextBlock last_block = edit_->cursorForPosition(view.bottomRight()).block();
    const int last = last_block.position() + last_block.length() - 1;
    const size_t from = bytes_.Byte_Of(first), to = bytes_.Byte_Of(last);
    auto m = std::lower_bound(marks.begin(), marks.end(), from,
                              [](const Cycle_Mark& x, size_t b) { return x.byte < b; });
    for (; m != marks.end() && m->byte <= to; ++m) {
      QTextEdit::ExtraSelection s;
      s.cursor = QTextCursor(edit_->document());
      const int p = bytes_.Position_Of(m->byte);
      s.cursor.setPosition(p);
      s.cursor.setPosition(p + 1, QTextCursor::KeepAnchor);
      s.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
      s.format.setUnderlineColor(m->error ? QColor(220, 0, 0) : QColor(230, 150, 0));
      s.format.setProperty(Help_Property, true);
      under << s;
    }
  }
  marks_.Set_Under(std::move(under));
}

bool Code_Help::eventFilter(QObject* watched, QEvent* event) {
  // The type first: the viewport's last events come while the editor is taken down, when nothing
  // of it may be asked.
  if (event->type() == QEvent::Resize && watched == viewport_ && highlighter_ &&
      !Colouring_Pending() && Sight_Only())
    Colour_In_Sight();
  if (event->type() == QEvent::ToolTip && watched == viewport_) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QTextCursor at = edit_->cursorForPosition(help->pos());
    // cursorForPosition gives the nearest gap; the character is the one whose box holds the point.
    int p = at.position();
    if (edit_->cursorRect(at).center().x() > help->pos().x()) --p;
    const QTextBlock block = edit_->document()->findBlock(p);
    QString text;
    if (p >= 0 && block.isValid() && p - block.position() < block.length() - 1) text = Help_At(p);
    if (text.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), text, edit_->viewport());
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vorlek
