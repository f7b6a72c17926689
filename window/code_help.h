// The Code page's help while a program is written: colours by command, the partner of the cycle
// character at the caret, the marks of cycles that cannot work, and a line on the character under
// the caret (status line and tooltip). What each character is comes from window_model's reader,
// which reads the text as Run and the machine do.
#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <optional>
#include <vector>

#include "window/editor_text.h"
#include "window/text_jobs.h"
#include "window_model/editor_help.h"

class QPlainTextEdit;

namespace vorlek {

class Code_Marks;

// Colours each character by its class. Only the foreground changes, so the text, its font and
// its layout stay as they are. A block's state is the zone commands waiting at its end.
class Code_Highlighter : public QSyntaxHighlighter {
 public:
  // The colours suit `palette`, the editor's.
  Code_Highlighter(QTextDocument* doc, const Code_Reader& reader, const QPalette& palette);

  // The colour of a class under `palette`: hues whose lightness suits the palette's base, so a
  // dark palette keeps them readable. Passed_Over keeps the plain text colour.
  static QColor Colour_Of(Char_Class cls, const QPalette& palette);
  void Set_Palette(const QPalette& palette);  // colours again when the palette changes
  // Deferred: blocks are read for their state but left without colours, and marked so; a big
  // text is then coloured a piece at a time (Code_Help), the part in sight first.
  void Set_Deferred(bool on) { deferred_ = on; }
  static bool Coloured(const QTextBlock& block) { return block.userData() != nullptr; }

 protected:
  void highlightBlock(const QString& text) override;

 private:
  const Code_Reader& reader_;
  std::vector<Char_Class> classes_;  // of the block being coloured
  QTextCharFormat formats_[16];      // per class index
  bool deferred_ = false;
};

class Code_Help : public QObject {
  Q_OBJECT

 public:
  Code_Help(QPlainTextEdit* edit, Code_Marks& marks, const kvelta::Command_Table& table);
  ~Code_Help() override;

  void Set_Colouring(bool on);
  bool Colouring() const { return highlighter_ != nullptr; }

  // The analysis of the text as it stands, made now if the last one is out of date.
  const Code_Analysis& Analysis();
  bool Analysis_Current() const { return analysed_ == generation_; }
  // The line on the character at document position `position`.
  QString Help_At(int position);
  // The partner of the cycle character at the caret (or just before it), as document positions.
  std::optional<std::pair<int, int>> Caret_Partner() const { return partner_; }
  const Code_Reader& Reader() const { return *reader_; }

  // The format property that tells the help's selections (partner, marks) from the others.
  static constexpr int Help_Property = QTextFormat::UserProperty + 1;

  // Texts at least this long are analysed on a worker thread after typing pauses.
  static constexpr int Background_Bytes = 256 * 1024;
  // A change that adds this much (a file opened, a big paste) is coloured a piece at a time.
  static constexpr int Big_Change = 64 * 1024;
  bool Colouring_Pending() const { return colour_posted_ || colour_pieces_.isActive(); }
  // Texts of at least this many characters are coloured only where they come into sight: the
  // colours of every line of a huge text would cost more memory than the text itself.
  void Set_Sight_Only(qsizetype chars) { sight_only_ = chars; }
  static constexpr qsizetype Default_Sight_Only = 8 << 20;

 signals:
  void Caret_Help(const QString& text);  // the caret moved, or the text under it changed
  void Analysed();                       // a new analysis is in

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Inbox;
  void Text_Changed(int added);
  void Colour_Later();  // the highlighter deferred until the change in hand is done
  void Colour_Piece();  // the blocks in sight, then the next ones for a few milliseconds
  void Colour_In_Sight();
  bool Sight_Only() const;
  void Analyse();
  void Read_Big(const QString& raw);
  void Take(std::shared_ptr<const Code_Analysis> analysis, uint64_t generation);
  void Caret_Moved();
  void Show_Marks();  // the partner and the visible marks, as selections under the others
  std::optional<int> Char_At_Caret() const;

  QPlainTextEdit* edit_;
  QObject* viewport_;  // the editor's, whose tooltips are ours
  Code_Marks& marks_;
  std::shared_ptr<const Code_Reader> reader_;  // shared with a worker reading a big text
  Editor_Bytes bytes_;
  Code_Highlighter* highlighter_ = nullptr;
  std::shared_ptr<const Code_Analysis> analysis_;
  uint64_t generation_ = 1;  // of the text: one more at every change
  uint64_t analysed_ = 0;    // the generation analysis_ was made from
  bool analysing_ = false;   // a big text is being taken, or a worker has its text
  Text_Gather gather_;       // a big text, a slice at a time between the window's events
  QTimer settle_;
  QTimer colour_pieces_;
  bool colour_posted_ = false;
  int next_block_ = 0;  // the first block the pieces have not reached
  qsizetype sight_only_ = Default_Sight_Only;
  std::optional<std::pair<int, int>> partner_;
  std::shared_ptr<Inbox> inbox_;  // where a worker's analysis is delivered while this lives
};

}  // namespace vorlek
