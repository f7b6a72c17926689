/*
 * Checks the text of the three help pages, which Readme_Page builds from a page number, a command
 * table and a zone layout. The fixture supplies the standard table and a layout of its own, and
 * its helpers build the page afresh on each call, so a test can change the layout first and then
 * read the result. Some tests pin down wording and empty lines; others swap the table or move the
 * zones and check that the lines showing them follow. Expected line numbers count from 1, while
 * the returned vectors start at 0.
 */
#include "window_model/readme_pages.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

using namespace kvelta;
using vorlek::Readme_Page;

namespace {

struct Pages : ::testing::Test {
  // A copy that a test may alter. Googletest builds a new fixture for each test, so moved zones
  // don't carry over into the next one.
  Zona_Layout layout = Fixed_Layout;
  const Command_Table& t = Standard_Table();
  std::vector<std::string> Page(int n) const { return Readme_Page(n, t, layout); }
  // Line `line` (from 1) of page `page`.
  std::string Line(int page, size_t line) const {
    const auto p = Page(page);
    return line - 1 < p.size() ? p[line - 1] : "<no line " + std::to_string(line) + ">";
  }
};

struct Expected_Line {
  int page;
  size_t line;
  std::string text;
};

}  // namespace

TEST_F(Pages, LineCountsAndEmptyLines) {
  const struct {
    int page;
    size_t count;
    std::vector<size_t> empty;
  } cases[] = {
      {1, 75, {5, 7, 10, 22, 27, 50, 60, 68}},
      {2, 40, {13, 26}},
      {3, 42, {6, 11, 14, 18, 21, 24, 31, 38}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("page " + std::to_string(c.page));
    const auto p = Page(c.page);
    // A wrong count ends the whole test, later pages included. It also keeps p.front() below from
    // being called on an empty vector.
    ASSERT_EQ(p.size(), c.count);
    std::vector<size_t> empty;
    for (size_t i = 0; i < p.size(); ++i)
      if (p[i].empty()) empty.push_back(i + 1);
    EXPECT_EQ(empty, c.empty);
    EXPECT_FALSE(p.front().empty());
  }
}

TEST_F(Pages, OtherPageNumbersAreRefused) {
  // 0 and 4 are the nearest numbers on either side of the valid pages 1 to 3.
  for (int page : {0, 4, -1, 100}) EXPECT_THROW(Page(page), std::invalid_argument) << page;
}

TEST_F(Pages, Lines) {
  // A zone's last cell is the next zone's start less one, and the sizes agree with the wording:
  // 5898240~5898549 is 310 cells, 62 cycles of 5, and 5898550~6205749 is 307200 cells, 640 by 480.
  const Expected_Line cases[] = {
      {1, 1, "ИНТЕРПРЕТАТОР ЯЗЫКА ПРОГРАММИРОВАНИЯ \"Kvelta\""},
      {1, 2, "Разработчик: Vorlek developers (https://vorlek.example.org)"},
      {1, 3, "Версия Квельтника: v1.0 (Ларинда)"},
      {1, 6, "Описание всех вкладок приведено на вкладке \"Readme 3\"."},
      {1, 9,
       "Оперативная память состоит из 6205850 ячеек (без учета кода программы). Ячейка - это "
       "неотрицательное значение из 4 байт."},
      {1, 13, "0) Zona_User, 0~5898239 - зона пользователя."},
      {1, 14, "  Выделен объем двух дискет по 2.88 Мб."},
      {1, 15, "1) Zona_Cycles, 5898240~5898549 - зона циклов, 62 цикла (по 5 ячеек)."},
      {1, 16, "  Описание этой зоны приведено на вкладке \"Readme 2\"."},
      {1, 17, "2) Zona_Video, 5898550~6205749 - видеопамять (640 на 480 ячеек)."},
      {1, 18, "3) Zona_System, 6205750~6205849 - системные переменные."},
      {1, 20, "4) Zona_Code, 6205850 - код программы (только для чтения)."},
      {1, 26, "VideoW - ширина окна видеопамяти (640 пикселей)"},
      {1, 29, "Реализовано 30 команд (включая спецсимволы)."},
      {1, 36, "g  __ID_POINTER_PLUS_1,  pointer_RAM++"},
      {1, 46,
       "m  __ID_POINTER_PLUS_MOUSE_XY,  pointer_RAM = pointer_RAM + MouseX + MouseY * VideoW"},
      {1, 49,
       "V  __ID_PAUSE_DO,  выждать паузу (в мс). Длительность задается в системной переменной по "
       "индексу 9."},
      {1, 51, " 0~9, a~f, A~F  символы для систем счисления"},
      {1, 53, "0  __ID_HEX_0"},
      {1, 54, "A  __ID_HEX_A"},
      {1, 57, "H  __ID_NUM_HEX,   система счисления Hexadecimal (установлена по умолчанию)"},
      {1, 58, "I  __ID_NUM_DEC,   система счисления decImal (НЕ реализована)"},
      {1, 59, "N  __ID_NUM_BIN,   система счисления biNary (НЕ реализована)"},
      {1, 61, "Z  __ID_ZONA_GO,  выбор текущей зоны памяти (переход в начало зоны);"},
      {1, 63, "  0  Zona_User"},
      {1, 69, " СПЕЦСИМВОЛЫ"},
      {1, 70, ";  __ID_COMMENT_ONE,  однострочное комментирование"},
      {1, 75, "-  __ID_EMPTY,  пустой символ (минус, типа перечеркнуто, для патча программы)"},
      {2, 1, " ЦИКЛЫ"},
      {2, 2, "  В Квельтнике v1.0 есть только 5 циклов:"},
      {2, 3, "s  __ID_CYCLE0_BEGIN,  начало нулевого цикла"},
      {2, 12, "R  __ID_CYCLE4_END,  конец четвертого цикла"},
      {2, 15, "   ячейка [5898240] - шаг значения;"},
      {2, 17, "     шаг может быть отрицательным (например, минус один есмь $FFFFFFFF);"},
      {2, 18, "   ячейка [5898241] - текущее значение;"},
      {2, 19, "   ячейка [5898242] - счётчик повторов;"},
      {2, 20, "   ячейка [5898243] - начальное значение;"},
      {2, 21, "   ячейка [5898244] - кол-во повторов."},
      {2, 24,
       "  Интерпретатор автоматически инкрементирует ячейку \"счётчик повторов\" в конце цикла."},
      {2, 34, "4) Copier_Variant_From (НЕ реализована)"},
      {2, 40, " используется в команде __ID_PAUSE_DO."},
      {3, 2, "ВКЛАДКА \"Code\""},
      {3, 22, "ВКЛАДКА \"Readme 3\" (эта вкладка)"},
      {3, 33, "- Правило хорошего тона № 1:"},
      {3, 35,
       " Потом при изменении кода в файле для комментирования строки достаточно заменить пробел "
       "символом комментирования (;)."},
      {3, 42,
       " Разумеется, любой символ, который не является цифробуквой или спецсимволом, будет "
       "проигнорирован интерпретатором, поэтому теоретически нет необходимости использовать символ "
       "комментирования, но все-таки будет полезно предусмотреть интернациональность кода."},
  };
  for (const Expected_Line& c : cases)
    EXPECT_EQ(Line(c.page, c.line), c.text) << "page " << c.page << " line " << c.line;
}

// Every command line with a following text: character, two spaces, identifier, a comma, two
// spaces, a text; the character and identifier agree with the table.
TEST_F(Pages, CommandLinesReadCharacterIdentifierCommaText) {
  std::vector<std::pair<int, size_t>> lines;
  for (size_t l = 36; l <= 49; ++l) lines.push_back({1, l});
  for (size_t l : {61, 66, 67, 70, 71, 75}) lines.push_back({1, l});
  for (size_t l = 3; l <= 12; ++l) lines.push_back({2, l});
  // Group 1 is a single char, so a command character of more than one byte in UTF-8 would not
  // match. Group 2 is the identifier that the checks below look up in the table.
  const std::regex form(R"(^(.)  (__ID_[A-Z0-9_]+),  (\S.*)$)");
  for (const auto& [page, line] : lines) {
    // Held in a named string because mt keeps iterators into it, and the checks after the match
    // still read them.
    const std::string text = Line(page, line);
    std::smatch mt;
    ASSERT_TRUE(std::regex_match(text, mt, form)) << page << ":" << line << " " << text;
    EXPECT_EQ(t.Char_Of_Id(mt[2].str()), mt[1].str()) << text;
    // only "V" is registered as not implemented, and its line carries no mark
    EXPECT_EQ(t.Not_Implemented_Mark(mt[2].str()).empty(), mt[1] != "V") << text;
    EXPECT_EQ(text.find("НЕ реализована"), std::string::npos) << text;
  }
}

// A table registered differently changes exactly the lines that show it.
TEST_F(Pages, FollowTheCommandTable) {
  Command_Table own;
  for (uint32_t i = 0; i < t.Symbol_Count; ++i) {
    // The entry is changed in a local copy and then added to own, so the standard table shared by
    // the tests stays as it was and can serve for comparison.
    TSymbol e = t.Entry(i);
    if (e.Id == ids::POINTER_PLUS_1) e.Symbol = "G";
    if (e.Id == ids::COMMENT_ONE) e.Symbol = "#";
    if (e.Id == ids::NUM_DEC) e.Implemented = true;
    if (e.Id == ids::EMPTY) e.Description = "пропуск";
    own.Add_Symbol(e.Implemented, e.Symbol, e.Id, e.Description);
  }
  own.Implemented_Count = 12;
  const Expected_Line cases[] = {
      {1, 29, "Реализовано 12 команд (включая спецсимволы)."},
      {1, 36, "G  __ID_POINTER_PLUS_1,  pointer_RAM++"},
      {1, 58, "I  __ID_NUM_DEC,   система счисления decImal"},
      {1, 59, "N  __ID_NUM_BIN,   система счисления biNary (НЕ реализована)"},
      {1, 70, "#  __ID_COMMENT_ONE,  однострочное комментирование"},
      {1, 75, "-  __ID_EMPTY,  пустой символ (пропуск)"},
      {3, 35,
       " Потом при изменении кода в файле для комментирования строки достаточно заменить пробел "
       "символом комментирования (#)."},
  };
  for (const Expected_Line& c : cases) {
    const auto p = Readme_Page(c.page, own, layout);
    ASSERT_GE(p.size(), c.line);
    EXPECT_EQ(p[c.line - 1], c.text) << "page " << c.page << " line " << c.line;
  }
  // every other line is as with the standard table
  for (int page = 1; page <= 3; ++page) {
    const auto a = Page(page), b = Readme_Page(page, own, layout);
    ASSERT_EQ(a.size(), b.size());
    size_t changed = 0;
    for (size_t i = 0; i < a.size(); ++i) changed += a[i] != b[i];
    EXPECT_EQ(changed, page == 1 ? 5u : page == 3 ? 1u : 0u) << "page " << page;
  }
}

TEST_F(Pages, CommandMissingFromTheTableKeepsItsLine) {
  Command_Table few;
  few.Add_Symbol(true, "g", ids::POINTER_PLUS_1, "");
  const auto p = Readme_Page(1, few, layout);
  ASSERT_EQ(p.size(), 75u);
  EXPECT_EQ(p[35], "g  __ID_POINTER_PLUS_1,  pointer_RAM++");
  EXPECT_EQ(p[36], "  __ID_POINTER_MINUS_1,  pointer_RAM--");
  EXPECT_EQ(p[28], "Реализовано 1 команд (включая спецсимволы).");
}

TEST_F(Pages, FollowTheZoneTable) {
  // Zone 0 keeps its start at 0. Only starts move, not sizes, so 1000~1999 proves that a range
  // ends just before the next zone's start, 2000 - 1. The memory total is the code zone's start,
  // 4000, and the cycle cells on page 2 run from 1000 to 1000 + 4.
  for (uint32_t z = 1; z <= Zona_Code; ++z) layout.Start[z] = 1000 * z;
  const Expected_Line cases[] = {
      {1, 9,
       "Оперативная память состоит из 4000 ячеек (без учета кода программы). Ячейка - это "
       "неотрицательное значение из 4 байт."},
      {1, 13, "0) Zona_User, 0~999 - зона пользователя."},
      {1, 15, "1) Zona_Cycles, 1000~1999 - зона циклов, 62 цикла (по 5 ячеек)."},
      {1, 17, "2) Zona_Video, 2000~2999 - видеопамять (640 на 480 ячеек)."},
      {1, 18, "3) Zona_System, 3000~3999 - системные переменные."},
      {1, 20, "4) Zona_Code, 4000 - код программы (только для чтения)."},
      {2, 15, "   ячейка [1000] - шаг значения;"},
      {2, 21, "   ячейка [1004] - кол-во повторов."},
  };
  for (const Expected_Line& c : cases)
    EXPECT_EQ(Line(c.page, c.line), c.text) << "page " << c.page << " line " << c.line;
}

TEST_F(Pages, CodeZoneLengthIsNotShown) {
  // Page 1 gives just the start of the code zone, so a program of another length must leave the
  // text unchanged.
  const auto before = Page(1);
  layout.Size[Zona_Code] = 12345;
  EXPECT_EQ(Page(1), before);
}
