// kvelta to-id, to-code and readme.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "kvelta_process.h"
#include "machine/command_table.h"
#include "program_text/code_id.h"
#include "window_model/file_text.h"
#include "window_model/readme_pages.h"

using namespace kvelta_test;

namespace {

struct Conversion {
  const char* name;
  const char* command;
  std::string input;
  std::string output;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const Conversion& c, std::ostream* os) {
  *os << c.name;
}

class Converts : public ::testing::TestWithParam<Conversion> {};

TEST_P(Converts, LineByLine) {
  const Conversion& c = GetParam();
  Process_Result r = Run_Kvelta({c.command}, c.input);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Converts,
    ::testing::Values(
        Conversion{"CommentKept", "to-id", "gh;gh\n",
                   "__ID_POINTER_PLUS_1__ID_POINTER_MINUS_1;gh\n"},
        Conversion{"CommentKeptBack", "to-code", "__ID_POINTER_PLUS_1__ID_POINTER_MINUS_1;gh\n",
                   "gh;gh\n"},
        Conversion{"NoFinalNewline", "to-id", "Z2", "__ID_ZONA_GO__ID_HEX_2"},
        Conversion{"CrlfKept", "to-id", "g\r\nh\r\n",
                   "__ID_POINTER_PLUS_1\r\n__ID_POINTER_MINUS_1\r\n"},
        Conversion{"TwoEmptyLinesAreNoEmptySource", "to-id", "\n\n", "\n\n"},
        // A file of one line end is two empty lines on the page, as in the window
        Conversion{"OneLineEndIsTwoEmptyLines", "to-id", "\n", "\n"},
        Conversion{"OneCrlfIsTwoEmptyLines", "to-code", "\r\n", "\r\n"},
        Conversion{"OtherBytesStay", "to-id", "g x.\xD0\xAF\n", "__ID_POINTER_PLUS_1 x.\xD0\xAF\n"},
        Conversion{"SpacesBetweenIdentifiers", "to-code",
                   "__ID_POINTER_PLUS_1 __ID_VALUE_PLUS_1\n__ID_HEX_A\n", "g i\nA\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// An identifier left unfinished at the end stays in its line and at its place.
INSTANTIATE_TEST_SUITE_P(
    Leftovers, Converts,
    ::testing::Values(Conversion{"OutOfTheNextComment", "to-code", "__ID_HE\r\n; note\r\n",
                                 "__ID_HE\r\n; note\r\n"},
                      Conversion{"BeforeTheBytesAfterIt", "to-code",
                                 "__ID_POINTER_PLUS_1 __ID_PO y\n", "g __ID_PO y\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Convert, EmptySourceIsRefused) {
  struct Case {
    const char* command;
    const char* input;
    const char* message;
  };
  for (const Case& c : {Case{"to-id", "", "kvelta to-id: Empty code.\n"},
                        Case{"to-code", "", "kvelta to-code: Empty code id.\n"}}) {
    SCOPED_TRACE(std::string(c.command) + " of " + std::to_string(std::string(c.input).size()));
    Process_Result r = Run_Kvelta({c.command}, c.input);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.message);
  }
}

TEST(Convert, ArgumentsAreRefused) {
  for (const char* command : {"to-id", "to-code"}) {
    Process_Result r = Run_Kvelta({command, "file.kv"}, "g\n");
    EXPECT_EQ(r.exit_code, 2) << command;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("standard input"), std::string::npos) << r.err;
  }
}

// The window's way for a file's bytes: loaded into the Code page (File_To_Editor), its lines
// converted to the Code Id page, those converted back to the Code page, and the page saved with the
// file's line ends (Editor_To_File). The pages' lines: every "\n" separates two. Empty when the
// window refuses the first conversion.
std::optional<std::pair<std::string, std::string>> Window_There_And_Back(const std::string& bytes) {
  const auto lines = [](const std::string& text) {
    std::vector<std::string> out(1);
    for (char c : text) {
      if (c == '\n')
        out.emplace_back();
      else
        out.back().push_back(c);
    }
    return out;
  };
  const vorlek::Editor_Text_Form form = vorlek::File_To_Editor(bytes);
  const std::vector<std::string> code = lines(form.text);
  if (kvelta::Is_Empty_Source(code)) return std::nullopt;
  const std::string id_page = kvelta::Join_Lines(kvelta::Code_To_Code_Id(code));
  const std::string code_page = kvelta::Join_Lines(kvelta::Code_Id_To_Code(lines(id_page)));
  return std::pair{vorlek::Editor_To_File(id_page, form.crlf),
                   vorlek::Editor_To_File(code_page, form.crlf)};
}

// to-id and then to-code keep every byte as the window keeps it: line ends, a missing final
// newline, a lone carriage return, a byte order mark, bytes that are no UTF-8, characters the
// editor shows byte by byte; where the window gives the file back unchanged, so does the tool.
TEST(Convert, KeepsBytesAsTheWindowDoes) {
  struct Case {
    const char* name;
    std::string bytes;
    bool comes_back;  // unchanged after the way there and back
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"LF", "Z2 g\nh ; c\n", true},
      {"CRLF", "Z2 g\r\nh ; c\r\n", true},
      {"CRLF, no final newline", "g\r\nh", true},
      {"mixed line ends", "g\r\nh\ni\r\n", true},
      {"no final newline", "Z2 g", true},
      {"lone CR", "g\rh\n", true},
      {"CR at the end", "g\r", true},
      {"CR before a comment", "g\r;x\r\ny\n", true},
      {"byte order mark", "\xEF\xBB\xBFZ2 g\n", true},
      {"byte order mark and CRLF", "\xEF\xBB\xBFg\r\nh\r\n", true},
      {"invalid UTF-8", "g\xFF\xC3 h\xE0\x80\xAF; \xED\xA0\x80\n\xF4\x90\x80\x80i", true},
      {"line separator", "g\xE2\x80\xA8h\n", true},
      {"NUL", "g\0h\n"s, true},
      {"a stand-in's own character", "\xEF\x9C\x80g\n", true},
      {"Cyrillic comment", "g ; \xD0\xBF\xD1\x80\xD0\xB8\n", true},
      {"one line end", "\n", true},
      {"one CRLF", "\r\n", true},
      {"lower-case hex letters", "Z2 ab\r\n; ab\r\n", false},
      {"empty", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = Window_There_And_Back(c.bytes);
    Process_Result id = Run_Kvelta({"to-id"}, c.bytes);
    if (!window) {
      EXPECT_EQ(id.exit_code, 2);
      EXPECT_EQ(id.err, "kvelta to-id: Empty code.\n");
      continue;
    }
    ASSERT_EQ(id.exit_code, 0) << id.err;
    EXPECT_EQ(id.out, window->first);  // as the window saves its Code Id page
    Process_Result back = Run_Kvelta({"to-code"}, id.out);
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(back.out, window->second);
    EXPECT_EQ(back.out == c.bytes, c.comes_back);
  }
}

// Every example, to Code Id and back, comes back byte for byte (they hold no lower-case hex
// letters and no upper-case letter without a command outside their comments).
TEST(Convert, ExamplesGoThereAndBack) {
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KVELTA_EXAMPLES)) {
    if (entry.path().extension() != ".kv") continue;
    ++examples;
    SCOPED_TRACE(entry.path().string());
    std::string code = Read_File(entry.path());
    Process_Result id = Run_Kvelta({"to-id"}, code);
    ASSERT_EQ(id.exit_code, 0) << id.err;
    EXPECT_NE(id.out.find("__ID_ZONA_GO"), std::string::npos);
    Process_Result back = Run_Kvelta({"to-code"}, id.out);
    ASSERT_EQ(back.exit_code, 0) << back.err;
    EXPECT_EQ(back.out, code);
  }
  EXPECT_GT(examples, 0);
}

TEST(Readme, PrintsEachPageWhole) {
  for (int page : {1, 2, 3}) {
    SCOPED_TRACE(page);
    Process_Result r = Run_Kvelta({"readme", std::to_string(page)});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::string expected;
    for (const std::string& line : vorlek::Readme_Page(page, kvelta::Standard_Table()))
      expected += line + "\n";
    EXPECT_EQ(r.out, expected);
  }
  // The pages' lengths as the workbench shows them.
  const size_t lines[] = {75, 40, 42};
  for (int page : {1, 2, 3}) {
    std::string out = Run_Kvelta({"readme", std::to_string(page)}).out;
    EXPECT_EQ(static_cast<size_t>(std::count(out.begin(), out.end(), '\n')), lines[page - 1])
        << page;
  }
}

TEST(Readme, OnlyPagesOneToThree) {
  for (std::vector<std::string> args : {std::vector<std::string>{"readme"},
                                        {"readme", "0"},
                                        {"readme", "4"},
                                        {"readme", "01"},
                                        {"readme", "1", "2"}}) {
    Process_Result r = Run_Kvelta(args);
    EXPECT_EQ(r.exit_code, 2) << args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("1, 2 or 3"), std::string::npos) << r.err;
  }
}

}  // namespace
