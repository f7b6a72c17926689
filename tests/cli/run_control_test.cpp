// kvelta run's run control: the trace (--trace), breakpoints (--break) and Ctrl+C (SIGINT).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <random>
#include <sstream>

#include "cli/trace.h"
#include "kvelta_process.h"
#include "program_text/source_map.h"
#include "tests/support/zones.h"

using namespace kvelta_test;

namespace {

using Row = std::vector<std::string>;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  if (!text.empty() && text.back() == separator) parts.push_back("");
  return parts;
}

// A trace's lines split at tabs, the header first; the lines must end with "\n".
std::vector<Row> Trace_Rows(const std::string& trace) {
  std::vector<Row> rows;
  EXPECT_TRUE(trace.empty() || trace.back() == '\n');
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) rows.push_back(Split(line, '\t'));
  return rows;
}

const Row Header{"step",        "position", "line:column",  "character",
                 "pointer_RAM", "cell",     "Zona_Pointer", "pending"};
enum Column { Step, Position, Place, Character, Pointer_RAM, Cell, Zona_Pointer, Pending };

// A JSON string member without its quotes (the strings here need no escapes).
std::string Unquoted(const std::string& value) {
  return value.size() >= 2 ? value.substr(1, value.size() - 2) : value;
}

std::vector<uint32_t> Cells(const std::string& bytes) {
  std::vector<uint32_t> cells(bytes.size() / 4);
  std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
  return cells;
}

class Run_Control : public ::testing::Test {
 protected:
  std::string Program(const std::string& text, const std::string& name = "program.kv") {
    return dir.Write(name, text);
  }

  // Runs with the options and the program; expects exit 0 and returns the JSON.
  Json_Members Run_Ok(const std::string& program, const std::vector<std::string>& options) {
    std::vector<std::string> args{"run"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(program);
    Process_Result r = Run_Kvelta(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return Parse_Json_Line(r.out);
  }

  // The trace on standard output and the JSON line after it.
  std::vector<Row> Trace(const std::string& program, std::vector<std::string> options,
                         Json_Members* json = nullptr) {
    std::vector<std::string> args{"run", "--trace", "-"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(program);
    Process_Result r = Run_Kvelta(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const size_t json_at = r.out.rfind('\n', r.out.size() - 2) + 1;  // the last line
    EXPECT_EQ(r.out.compare(json_at, 2, "{\""), 0) << "the JSON line comes last";
    if (json) *json = Parse_Json_Line(r.out.substr(json_at));
    std::vector<Row> rows = Trace_Rows(r.out.substr(0, json_at));
    EXPECT_FALSE(rows.empty());
    if (!rows.empty()) {
      EXPECT_EQ(rows.front(), Header);
    }
    for (const Row& row : rows) EXPECT_EQ(row.size(), Header.size());
    return rows;
  }

  Temp_Dir dir;
};

// Line k of a trace shows the state that a run capped at k - 1 steps ends with: its position
// and pointer, its zone and the digits it left pending. The programs go through cycles, zone
// commands waiting for their parameters and numbers of every length; the random ones are
// letters and digits drawn at random.
struct Trace_Case {
  const char* name;
  std::string text;
  uint64_t max_steps;  // the trace is capped here; k runs to max_steps + 1
};

void PrintTo(const Trace_Case& c, std::ostream* os) {
  *os << c.name;
}

std::string Random_Program(unsigned seed, size_t size) {
  const std::string alphabet =
      "0123456789ABCDEFabcdef gihjklopuvmnsSwWKLOPqRrUZZZ0123x\n;";  // ";" starts a comment
  std::mt19937 rng(seed);
  std::string text;
  for (size_t i = 0; i < size; ++i) text += alphabet[rng() % alphabet.size()];
  return text;
}

class Trace_Matches_Capped_Runs : public Run_Control,
                                  public ::testing::WithParamInterface<Trace_Case> {};

TEST_P(Trace_Matches_Capped_Runs, LineKIsTheStateAfterKMinusOneSteps) {
  const Trace_Case& c = GetParam();
  const std::string program = Program(c.text);
  Json_Members full;
  const std::vector<Row> rows =
      Trace(program, {"--no-pause", "--max-steps", std::to_string(c.max_steps)}, &full);
  ASSERT_FALSE(rows.empty());
  // One line per step that ran, numbered from 1.
  ASSERT_EQ(std::to_string(rows.size() - 1), Json_Value(full, "steps"));
  for (size_t k = 1; k <= rows.size(); ++k) {
    SCOPED_TRACE("k = " + std::to_string(k));
    std::vector<std::string> options{"--no-pause", "--max-steps", std::to_string(k - 1)};
    const bool with_dump = k % 9 == 1;  // the cell, through the memory, now and then
    if (with_dump) options.insert(options.end(), {"--dump", dir / "capped.dump"});
    const Json_Members capped = Run_Ok(program, options);
    if (k == rows.size()) {
      // After the last line: the program ended, or the cap of the trace was reached.
      EXPECT_EQ(Json_Value(capped, "pointer_Code"), Json_Value(full, "pointer_Code"));
      continue;
    }
    const Row& row = rows[k];
    EXPECT_EQ(row[Step], std::to_string(k));
    EXPECT_EQ(row[Position], Json_Value(capped, "pointer_Code"));
    EXPECT_EQ(row[Pointer_RAM], Json_Value(capped, "pointer_RAM"));
    EXPECT_EQ(row[Zona_Pointer], Json_Value(capped, "Zona_Pointer"));
    EXPECT_EQ(row[Pending], Unquoted(Json_Value(capped, "Num_Text")));
    if (with_dump) {
      const std::vector<uint32_t> cells = Cells(Read_File(dir / "capped.dump"));
      const uint64_t pointer = std::stoull(row[Pointer_RAM]);
      ASSERT_LT(pointer, cells.size());
      EXPECT_EQ(row[Cell], std::to_string(cells[pointer]));
      // The character is the program's own, from the code zone.
      const uint64_t position = std::stoull(row[Position]);
      ASSERT_LT(kvelta::test::Code + position, cells.size());
      EXPECT_EQ(row[Character],
                std::string(1, static_cast<char>(cells[kvelta::test::Code + position])));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Trace_Matches_Capped_Runs,
    ::testing::Values(Trace_Case{"Cycle", "; three passes\nZ1 2x 0x 0x Ax 3x\nZ0 s i S\n", 30},
                      Trace_Case{"NestedCycles", "Z1 1x0x0x0x3x 1x0x0x0x2x Z0 s w i W g S", 40},
                      Trace_Case{"ZoneWaits", "Z g U 2 r3 g Z 2 gU r x Z3 k Z 0 l", 30},
                      Trace_Case{"Digits", "12 x 1234567 ABCDEF12 g Z2 FF00FF 0000FF 12", 40},
                      Trace_Case{"EndlessCycle", "Z1 1x 0x 0x 0x FFFFFFx Z0 i S", 30},
                      // Seeds whose programs run 20 steps or more.
                      Trace_Case{"Random3", Random_Program(3, 60), 30},
                      Trace_Case{"Random6", Random_Program(6, 60), 30},
                      Trace_Case{"Random7", Random_Program(7, 60), 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run_Control, TraceGoesToAFileOrBeforeTheJson) {
  const std::string program = Program("Z2 0000FF g");
  const std::string file = dir / "trace.tsv";
  Process_Result to_file = Run_Kvelta({"run", "--trace", file, program});
  Process_Result to_stdout = Run_Kvelta({"run", "--trace", "-", program});
  ASSERT_EQ(to_file.exit_code, 0) << to_file.err;
  ASSERT_EQ(to_stdout.exit_code, 0) << to_stdout.err;
  const std::string trace = Read_File(file);
  EXPECT_EQ(Trace_Rows(trace).size(), 1u + 9u);  // the header and nine steps
  // The same lines, then the JSON line, whose steps and state match the file's run.
  EXPECT_EQ(to_stdout.out.substr(0, trace.size()), trace);
  EXPECT_EQ(Json_Value(Parse_Json_Line(to_stdout.out.substr(trace.size())), "steps"), "9");
  EXPECT_EQ(to_file.out.find("step\t"), std::string::npos);
  EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"program.kv", "trace.tsv"}));
}

TEST_F(Run_Control, TraceOfNoStepIsItsHeader) {
  Json_Members json;
  EXPECT_EQ(Trace(Program("ggg"), {"--max-steps", "0"}, &json).size(), 1u);
  EXPECT_EQ(Json_Value(json, "end"), "\"step-limit\"");
}

// Lines and columns count characters of the text: a tab is one, a Cyrillic letter is one, a
// comment holds no command, and CRLF ends a line like LF.
TEST_F(Run_Control, TracePlacesInTextWithCommentsCyrillicTabsAndCrlf) {
  const std::string text =
      "; \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0 g\r\n"  // comment
      "\tZ2\t\xD0\x96 g ; g\r\n"
      "\r\n"
      "\xD1\x86\xD0\xB2\xD0\xB5\xD1\x82\t0000FF\n"
      "x";
  const std::vector<Row> rows = Trace(Program(text), {});
  const std::vector<std::string> expected{"2:2", "2:3", "2:7",  "4:6",  "4:7",
                                          "4:8", "4:9", "4:10", "4:11", "5:1"};
  ASSERT_EQ(rows.size(), 1 + expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(rows[k + 1][Position], std::to_string(k)) << k;
    EXPECT_EQ(rows[k + 1][Place], expected[k]) << k;
  }
  EXPECT_EQ(rows[3][Character], "g");
  EXPECT_EQ(rows[10][Character], "x");
}

// A column counts the characters the Code page shows: there a byte order mark at the start, a
// line separator, overlong forms, surrogates, code points above U+10FFFF and the stand-ins' own
// range are one character per byte, while a valid character is one, however long. The trace and
// --break take the same column.
TEST_F(Run_Control, ColumnsAreTheCodePagesColumns) {
  struct Case {
    const char* name;
    std::string text;
    const char* place;  // of the program's first character, "g"
  };
  for (const Case& c : {
           Case{"overlong 3-byte form", "\xE0\x80\xAFg\n", "1:4"},
           Case{"overlong 4-byte form", "\xF0\x80\x80\xAFg\n", "1:5"},
           Case{"surrogate", "\xED\xA0\x80g", "1:4"},
           Case{"above U+10FFFF", "\xF4\x90\x80\x80g", "1:5"},
           Case{"cut short", "\xE2\x82g", "1:3"},
           Case{"byte order mark", "\xEF\xBB\xBFg\r\n", "1:4"},
           Case{"U+FEFF after the start", "\n\xEF\xBB\xBFg", "2:2"},
           Case{"line separator", "\xE2\x80\xA8g", "1:4"},
           Case{"stand-in range", "\xEF\x9C\x80g", "1:4"},
           Case{"lone CR", " \r g", "1:4"},
           Case{"Cyrillic and U+1F600", "\xD0\x96\xF0\x9F\x98\x80g", "1:3"},
       }) {
    SCOPED_TRACE(c.name);
    const std::string program = Program(c.text);
    const std::vector<Row> rows = Trace(program, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][Place], c.place);
    const Json_Members json = Run_Ok(program, {"--break", c.place});
    EXPECT_EQ(Json_Value(json, "end"), "\"breakpoint\"");
    EXPECT_EQ(Json_Value(json, "steps"), "0");
  }
}

// The pending column holds the digits typed and not yet written, as typed.
TEST_F(Run_Control, TracePendingDigits) {
  const std::vector<Row> rows = Trace(Program("12x3 ABCDEF0"), {});
  // Six digits make a number: the sixth writes it.
  const std::vector<std::string> pending{"",    "1",    "12",    "", "3", "3A",
                                         "3AB", "3ABC", "3ABCD", "", "F"};
  ASSERT_EQ(rows.size(), 1 + pending.size());
  for (size_t k = 0; k < pending.size(); ++k) EXPECT_EQ(rows[k + 1][Pending], pending[k]) << k;
}

// A run that needs more than the trace's buffer, through a file: every line is there, in order.
TEST_F(Run_Control, LongTraceKeepsEveryLine) {
  const std::string file = dir / "long.tsv";
  const Json_Members json =
      Run_Ok(Program("Z1 1x 0x 0x 0x FFFFFFx Z0 i S"), {"--trace", file, "--max-steps", "100000"});
  EXPECT_EQ(Json_Value(json, "steps"), "100000");
  const std::vector<Row> rows = Trace_Rows(Read_File(file));
  ASSERT_EQ(rows.size(), 100001u);
  for (size_t k = 1; k < rows.size(); k += 997) EXPECT_EQ(rows[k][Step], std::to_string(k));
  EXPECT_EQ(rows.back()[Step], "100000");
}

// --break: the run ends before the position, which has not run, in the state of that moment;
// the same state as a run capped at the steps that ran, memory included.
struct Break_Case {
  const char* name;
  std::string text;
  std::vector<std::string> breaks;
  const char* position;  // where the run stops
  std::vector<std::pair<const char*, const char*>> expected = {};
};

void PrintTo(const Break_Case& c, std::ostream* os) {
  *os << c.name;
}

class Breaks : public Run_Control, public ::testing::WithParamInterface<Break_Case> {};

TEST_P(Breaks, EndBeforeThePositionAsACappedRunWould) {
  const Break_Case& c = GetParam();
  const std::string program = Program(c.text);
  std::vector<std::string> options{"--dump", dir / "break.dump"};
  for (const std::string& b : c.breaks) options.insert(options.end(), {"--break", b});
  const Json_Members at_break = Run_Ok(program, options);
  EXPECT_EQ(Json_Value(at_break, "end"), "\"breakpoint\"");
  EXPECT_EQ(Json_Value(at_break, "pointer_Code"), c.position);
  for (const auto& [key, value] : c.expected) EXPECT_EQ(Json_Value(at_break, key), value) << key;

  // The trace of the whole run first reaches the position after the steps the break ran.
  const std::vector<Row> rows = Trace(program, {});
  size_t first = 1;
  while (first < rows.size() && rows[first][Position] != c.position) ++first;
  ASSERT_LT(first, rows.size()) << "the position never runs";
  EXPECT_EQ(Json_Value(at_break, "steps"), std::to_string(first - 1));

  const std::string steps = Json_Value(at_break, "steps");
  const Json_Members capped = Run_Ok(program, {"--max-steps", steps, "--dump", dir / "cap.dump"});
  for (const char* key : {"steps", "pointer_RAM", "pointer_old", "pointer_old2", "Zona_Pointer",
                          "pointer_Code", "Num_Text", "Wait_Zona_Go", "Wait_Zona_Addr",
                          "Wait_Zona_Size", "Cycle_Init_Flag", "paints"})
    EXPECT_EQ(Json_Value(at_break, key), Json_Value(capped, key)) << key;
  EXPECT_TRUE(Read_File(dir / "break.dump") == Read_File(dir / "cap.dump"));
}

// Positions: "Z1 1x0x0x0x3x 1x0x0x0x2x Z0 s w i W g S" keeps Z1 (0, 1), the cells (2 to 21),
// Z0 (22, 23), s 24, w 25, i 26, W 27, g 28, S 29.
const std::string Nested = "Z1 1x0x0x0x3x 1x0x0x0x2x\n  Z0 s w i W g S";

INSTANTIATE_TEST_SUITE_P(
    Programs, Breaks,
    ::testing::Values(
        Break_Case{"AtTheFirstPosition", "ggg", {"0"}, "0", {{"steps", "0"}}},
        Break_Case{"ByPosition", "gggg", {"2"}, "2", {{"steps", "2"}, {"pointer_RAM", "2"}}},
        // The inner body's first pass, inside both cycles.
        Break_Case{"InNestedCyclesByPosition", Nested, {"26"}, "26"},
        Break_Case{"InNestedCyclesByLineAndColumn", Nested, {"2:10"}, "26"},
        // The outer body's "g" runs only after the inner cycle's two passes.
        Break_Case{"AfterTheInnerCycle", Nested, {"2:14"}, "28", {{"pointer_RAM", "0"}}},
        // "Z" waits for its zone: the break at its parameter stops with the wait pending, the
        // one after it with the zone taken.
        Break_Case{"AtAZoneWaitsParameter",
                   "gg Z 2 g",
                   {"3"},
                   "3",
                   {{"Wait_Zona_Go", "true"}, {"Zona_Pointer", "0"}}},
        Break_Case{"AfterAZoneWait",
                   "gg Z 2 g",
                   {"1:8"},
                   "4",
                   {{"Wait_Zona_Go", "false"}, {"Zona_Pointer", "2"}}},
        Break_Case{"FirstOfSeveralReached", "ggggZ2g", {"5", "1:3", "6"}, "2"},
        Break_Case{"WithPendingDigits", "12345 g", {"1:4"}, "3", {{"Num_Text", "\"123\""}}},
        Break_Case{"InCyrillicTabbedText",
                   "\xD0\xB6\t\xD0\xB6 g\r\n\t\xD0\xB6 i g",
                   {"2:6"},
                   "2",
                   {{"pointer_RAM", "1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run_Control, BreakNeverReachedLeavesTheEndAsItWas) {
  // "s" without its "S" stops the run before the break's position.
  const Json_Members j = Run_Ok(Program("gs g i"), {"--break", "1:4"});
  EXPECT_EQ(Json_Value(j, "end"), "\"stopped\"");
  EXPECT_EQ(Json_Value(j, "pointer_Code"), "1");
  EXPECT_EQ(Json_Value(Run_Ok(Program("gg"), {"--break", "1"}), "end"), "\"breakpoint\"");
  EXPECT_EQ(Json_Value(Run_Ok(Program("gg"), {"--break", "1", "--max-steps", "1"}), "end"),
            "\"step-limit\"");
}

TEST_F(Run_Control, TraceStopsBeforeTheBreak) {
  Json_Members json;
  const std::vector<Row> rows = Trace(Program("gggggg"), {"--break", "4"}, &json);
  EXPECT_EQ(Json_Value(json, "end"), "\"breakpoint\"");
  ASSERT_EQ(rows.size(), 1u + 4u);
  EXPECT_EQ(rows.back()[Position], "3");
}

// Bad --break values: one line naming the value, the pointer to the help, nothing written.
TEST_F(Run_Control, BadBreakValuesAreBadUsage) {
  const std::string program = Program("g ; comment g\n\tgg\n");  // positions 0 to 2
  struct Case {
    const char* value;
    const char* message;
  };
  for (const Case& c : {
           Case{"x", "not \"x\""}, Case{"-1", "not \"-1\""}, Case{"", "not \"\""},
           Case{"1:", "not \"1:\""}, Case{":1", "not \":1\""}, Case{"0:1", "not \"0:1\""},
           Case{"1:0", "not \"1:0\""}, Case{"1:2:3", "not \"1:2:3\""}, Case{"+1", "not \"+1\""},
           Case{"3", "--break 3: past the program, whose positions are 0 to 2"},
           Case{"4294967296", "--break 4294967296: past the program"},
           Case{"1:2", "--break 1:2: no letter or digit of the program at line 1, column 2"},
           Case{"1:13", "--break 1:13: no letter or digit"},  // inside the comment
           Case{"2:1", "--break 2:1: no letter or digit"},    // the tab
           Case{"2:4", "--break 2:4: no letter or digit"},    // past the line's end
           Case{"9:1", "--break 9:1: no letter or digit"},    // past the text
       }) {
    SCOPED_TRACE(c.value);
    Process_Result r = Run_Kvelta({"run", "--dump", dir / "out.dump", "--trace", dir / "t.tsv",
                                   "--break", "2:2", "--break", c.value, program});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Try 'kvelta run --help'."), std::string::npos) << r.err;
    EXPECT_EQ(dir.Listing(), std::vector<std::string>{"program.kv"});
  }
  Process_Result missing = Run_Kvelta({"run", program, "--break"});
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.err.find("option --break needs a value"), std::string::npos);
}

TEST_F(Run_Control, OutputsNeverReplaceTheProgram) {
  const std::string program = Program("ggg");
  for (const char* option : {"--trace", "--dump", "--png"}) {
    SCOPED_TRACE(option);
    Process_Result r = Run_Kvelta({"run", option, program, program});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("an output names the program file"), std::string::npos) << r.err;
    EXPECT_EQ(Read_File(program), "ggg");
  }
  Process_Result same = Run_Kvelta({"run", "--trace", dir / "x", "--dump", dir / "x", program});
  EXPECT_EQ(same.exit_code, 2);
  EXPECT_NE(same.err.find("two outputs name the same path"), std::string::npos) << same.err;
}

// A pipe or a device is written in place, not replaced by a file renamed over it: a FIFO gets
// the whole trace and stays a FIFO, and a full device fails the run, which then ends although
// its program would not.
TEST_F(Run_Control, TraceIntoAPipeOrADevice) {
  const std::string endless = Program("Z1 1x 0x 0x 0x FFFFFFx Z0 i S");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opened without waiting for a writer; the trace (35 kB) fits in the pipe, so it is read after
  // the run.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const Json_Members j = Run_Ok(endless, {"--trace", fifo, "--max-steps", "1000"});
  std::string received;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) received.append(buffer, n);
  close(reader);
  EXPECT_EQ(Json_Value(j, "steps"), "1000");
  const std::vector<Row> rows = Trace_Rows(received);
  ASSERT_EQ(rows.size(), 1001u);
  EXPECT_EQ(rows.back()[Step], "1000");
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  // Were it replaced, kvelta would do the same to /dev/full below: stop here.
  ASSERT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"fifo", "program.kv"}));

  Process_Result full = Run_Kvelta({"run", "--trace", "/dev/full", endless});
  EXPECT_EQ(full.exit_code, 2);
  EXPECT_EQ(full.out, "");
  EXPECT_EQ(full.err, "kvelta run: cannot write the trace to \"/dev/full\": " +
                          std::string(std::strerror(ENOSPC)) + "\n");
  ASSERT_EQ(stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// SIGINT during the run. A child signalled before its run began dies of the signal, as before
// the run it should: then the test tries again, later.
Process_Result Interrupted_Run(const std::vector<std::string>& args,
                               std::vector<Signal_At> to_send = {{300, SIGINT}}) {
  Process_Result r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    r = Run_Kvelta(args, "", to_send);
    if (!(r.signal == SIGINT && r.out.empty() && r.err.empty())) break;
    for (Signal_At& s : to_send) s.after_ms *= 4;
  }
  return r;
}

// The outputs are those of a run capped at the steps the interrupted one made: the same JSON,
// memory and picture.
TEST_F(Run_Control, InterruptEndsTheRunAndWritesEveryOutput) {
  // An endless cycle that changes the first pixel at every pass.
  const std::string program = Program("Z1 1x 0x 0x 0x FFFFFFx Z2 i S");
  const std::string frames = dir / "frames";
  Process_Result r = Interrupted_Run(
      {"run", "--dump", dir / "out.dump", "--png", dir / "out.png", "--frames", frames, program});
  ASSERT_EQ(r.exit_code, 130) << r.err << " signal " << r.signal;
  EXPECT_EQ(r.err, "");
  const Json_Members j = Parse_Json_Line(r.out);
  EXPECT_EQ(Json_Value(j, "end"), "\"interrupted\"");
  const std::string steps = Json_Value(j, "steps");
  EXPECT_GT(std::stoull(steps), 1000u);

  const Json_Members capped =
      Run_Ok(program, {"--max-steps", steps, "--dump", dir / "cap.dump", "--png", dir / "cap.png"});
  for (const char* key :
       {"pointer_RAM", "pointer_Code", "Num_Text", "Zona_Pointer", "Cycle_Init_Flag", "paints"})
    EXPECT_EQ(Json_Value(j, key), Json_Value(capped, key)) << key;
  const std::string dump = Read_File(dir / "out.dump");
  EXPECT_EQ(dump.size(), (kvelta::test::Code + std::stoull(Json_Value(j, "Code_Len"))) * 4);
  EXPECT_TRUE(dump == Read_File(dir / "cap.dump"));
  const std::vector<uint32_t> picture = Read_Png(dir / "out.png");
  ASSERT_EQ(picture.size(), 640u * 480u);
  EXPECT_EQ(picture, Read_Png(dir / "cap.png"));
  EXPECT_NE(picture[0], 0u);  // the cycle has been round a few times
  // The one paint, the end-of-run paint, is a frame too.
  EXPECT_EQ(Read_Png(frames + "/frame-000001.png"), picture);
  EXPECT_EQ(dir.Listing(),
            (std::vector<std::string>{"cap.dump", "cap.png", "frames", "frames/frame-000001.png",
                                      "out.dump", "out.png", "program.kv"}));
}

// A pause of hours is cut short: the pause ran, the step after it did not.
TEST_F(Run_Control, InterruptCutsAPauseShortAndKeepsTheTrace) {
  const std::string program = Program("Z3 ggggggggg FFFFFF V g");
  Process_Result r = Interrupted_Run({"run", "--trace", dir / "t.tsv", program});
  ASSERT_EQ(r.exit_code, 130) << r.err << " signal " << r.signal;
  const Json_Members j = Parse_Json_Line(r.out);
  EXPECT_EQ(Json_Value(j, "end"), "\"interrupted\"");
  EXPECT_EQ(Json_Value(j, "steps"), "18");
  EXPECT_EQ(Json_Value(j, "pointer_Code"), "18");
  EXPECT_LT(std::stod(Json_Value(j, "seconds")), 60.0);
  const std::vector<Row> rows = Trace_Rows(Read_File(dir / "t.tsv"));
  ASSERT_EQ(rows.size(), 1u + 18u);
  EXPECT_EQ(rows.back()[Character], "V");
}

// The first SIGINT asks the run to end; should kvelta not get there (here it is stuck writing
// its trace into a pipe nobody reads), a second one ends it at once and leaves no temporary file.
TEST_F(Run_Control, SecondInterruptEndsAtOnce) {
  const std::string program = Program("Z1 1x 0x 0x 0x FFFFFFx Z0 i S");
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // open, never read
  ASSERT_GE(reader, 0);
  Process_Result r = Run_Kvelta({"run", "--trace", fifo, "--dump", dir / "out.dump", program}, "",
                                {{300, SIGINT}, {600, SIGINT}});
  // The run had begun (the pipe holds its first lines), so the first SIGINT did not end kvelta.
  char start[8] = {};
  EXPECT_EQ(read(reader, start, 5), 5);
  EXPECT_EQ(std::string(start), "step\t");
  close(reader);
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"fifo", "program.kv"}));
}

}  // namespace
