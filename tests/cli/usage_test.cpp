// kvelta run refuses bad usage, unreadable programs, unwritable outputs and empty code: exit status
// 2, nothing on standard output and no file written. On standard error, one line that names the
// command; bad usage adds a second line that points at the command's help.

#include <gtest/gtest.h>

#include <algorithm>

#include "kvelta_process.h"

using namespace kvelta_test;

namespace {

// Checks kvelta's error and help output by running the real tool and comparing exit status,
// standard output and standard error. For the run command each Refusal is one row of data:
// Run_Case expands the marks in its arguments, runs it in a fresh directory, and returns what
// follows the first error line. The fixture a row is instantiated on decides what that remainder
// must be: nothing for Refused, the pointer to the help for Refused_Usage. The Commands tests at
// the end need no directory and loop over their own local tables.
struct Refusal {
  const char* name;
  std::vector<std::string> args;  // "{D}" is the test's directory, "{P}" a good program,
                                  // "{E}" a program without code
  const char* message;            // a part of the error line
  // Becomes the child's standard input. The default lets rows that name a program file leave it
  // out; it matters only where the program is "-".
  std::string input = {};
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
  *os << c.name;
}

// GoogleTest builds a new fixture object for each row, so no row sees the files of another.
class Refused : public ::testing::TestWithParam<Refusal> {
 protected:
  // Runs the case; checks the exit status, the outputs and the first line of standard error, and
  // returns what follows that line.
  std::string Run_Case();

  Temp_Dir dir;
};

// Empty on purpose: a TEST_P belongs to the fixture it names and is not inherited, so rows
// instantiated here run only the two-line test and not the one-line test of Refused.
class Refused_Usage : public Refused {};

// Expands every mark in one argument, also inside a longer path: "{P}/a/b" becomes the path of
// good.kv followed by "/a/b", which lies below a regular file.
std::string Substitute(std::string arg, const Temp_Dir& dir) {
  for (auto [mark, value] : {std::pair<std::string, std::string>{"{D}", dir.Path()},
                             {"{P}", dir / "good.kv"},
                             {"{E}", dir / "empty.kv"}}) {
    // The 3 is the length of a mark, so a new mark must have three characters too. The search
    // starts again from the beginning after each replacement; a value that contained its own mark
    // would never let it end.
    for (size_t at; (at = arg.find(mark)) != std::string::npos;) arg.replace(at, 3, value);
  }
  return arg;
}

// Uses EXPECT throughout: GoogleTest's ASSERT macros need a function that returns void, and this
// one returns the rest of standard error for the caller to compare.
std::string Refused::Run_Case() {
  const Refusal& c = GetParam();
  dir.Write("good.kv", "Z2 0000FF Y");
  dir.Write("empty.kv", "; only a comment, and blanks\n  \n-_\n");
  // Taken after both programs are written, so that they count as already there. Any name added
  // later, be it an output, a temporary file or the frames directory, makes the comparison after
  // the run fail.
  const std::vector<std::string> before = dir.Listing();
  std::vector<std::string> args{"run"};
  for (const std::string& a : c.args) args.push_back(Substitute(a, dir));

  Process_Result r = Run_Kvelta(args, c.input);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Listing(), before);
  // Without a line end this is npos: the first line is then the whole text, and the return below
  // gives a marker that neither test expects. Plain end + 1 would wrap to 0, and an empty standard
  // error would look like a correct empty remainder.
  const size_t end = r.err.find('\n');
  const std::string first = r.err.substr(0, end);
  // With a start position of 0, rfind can match only at the very beginning, so the result is 0 or
  // npos.
  EXPECT_EQ(first.rfind("kvelta run: ", 0), 0u) << r.err;
  EXPECT_NE(first.find(c.message), std::string::npos) << r.err;
  return end == std::string::npos ? "(no end of line)" : r.err.substr(end + 1);
}

// An empty remainder means exactly one line, closed by its line end.
TEST_P(Refused, OneLineExitTwoNothingWritten) {
  EXPECT_EQ(Run_Case(), "");
}

TEST_P(Refused_Usage, TwoLinesExitTwoNothingWritten) {
  EXPECT_EQ(Run_Case(), "Try 'kvelta run --help'.\n");
}

// Usable paths for all three kinds of output. A run that got past the refusal would leave
// something in the directory for Run_Case to notice.
const std::vector<std::string> Outputs{"--dump",      "{D}/out.dump", "--png",
                                       "{D}/out.png", "--frames",     "{D}/frames"};

// The outputs go after the row's own arguments, so a row with "--" turns them into operands as
// well. Rows that set --dump, --png or --frames themselves must not use this, or the option would
// be given twice.
std::vector<std::string> With_Outputs(std::vector<std::string> args) {
  args.insert(args.end(), Outputs.begin(), Outputs.end());
  return args;
}

// MissingValue lists its arguments in full because --max-steps has to come last; with anything
// appended, the next word would stand where its value belongs.
INSTANTIATE_TEST_SUITE_P(
    Usage, Refused_Usage,
    ::testing::Values(
        Refusal{"UnknownOption", With_Outputs({"--bogus", "{P}"}), "unknown option --bogus"},
        Refusal{"OptionWithEquals", With_Outputs({"--max-steps=3", "{P}"}),
                "unknown option --max-steps=3"},
        Refusal{"ShortOption", With_Outputs({"-x", "{P}"}), "unknown option -x"},
        Refusal{"NoProgram", With_Outputs({}), "no program"},
        Refusal{"TwoPrograms", With_Outputs({"{P}", "{P}"}), "more than one program"},
        Refusal{"OptionAfterDoubleDash", With_Outputs({"--", "{P}", "--no-pause"}),
                "more than one program"},
        Refusal{
            "RepeatedOption", {"--png", "{D}/a.png", "--png", "{D}/b.png", "{P}"}, "given twice"},
        Refusal{"MissingValue",
                {"{P}", "--dump", "{D}/out.dump", "--max-steps"},
                "--max-steps needs a value"},
        Refusal{"StandardOutputAsFile", {"--png", "-", "{P}"}, "not supported"},
        Refusal{"EmptyFileName", {"--dump", "", "{P}"}, "needs a file name"},
        Refusal{
            "TwoOutputsOnePath", {"--dump", "{D}/same", "--png", "{D}/same", "{P}"}, "same path"}),
    [](const auto& info) { return std::string(info.param.name); });

// The message is just the option's name, which leaves the wording free. Several rows are texts
// that strtoull would take: it skips the blank in " 3", accepts "+3" and wraps "-1" to
// 18446744073709551615. TooLarge is 2 to the power 64, one more than the largest 64-bit value.
INSTANTIATE_TEST_SUITE_P(
    StepLimit, Refused_Usage,
    ::testing::Values(
        Refusal{"Negative", With_Outputs({"--max-steps", "-1", "{P}"}), "--max-steps"},
        Refusal{"Letters", With_Outputs({"--max-steps", "ten", "{P}"}), "--max-steps"},
        Refusal{"Fraction", With_Outputs({"--max-steps", "1.5", "{P}"}), "--max-steps"},
        Refusal{"Empty", With_Outputs({"--max-steps", "", "{P}"}), "--max-steps"},
        Refusal{"Plus", With_Outputs({"--max-steps", "+3", "{P}"}), "--max-steps"},
        Refusal{"Blank", With_Outputs({"--max-steps", " 3", "{P}"}), "--max-steps"},
        Refusal{"TooLarge", With_Outputs({"--max-steps", "18446744073709551616", "{P}"}),
                "--max-steps"}),
    [](const auto& info) { return std::string(info.param.name); });

// The last two rows lie one step outside 32 bits, one for each coordinate: 2147483647 is the
// largest value and -2147483648 the smallest.
INSTANTIATE_TEST_SUITE_P(
    Mouse, Refused_Usage,
    ::testing::Values(
        Refusal{"OneNumber", With_Outputs({"--mouse", "1", "{P}"}), "--mouse"},
        Refusal{"NoY", With_Outputs({"--mouse", "1,", "{P}"}), "--mouse"},
        Refusal{"NoX", With_Outputs({"--mouse", ",1", "{P}"}), "--mouse"},
        Refusal{"ThreeNumbers", With_Outputs({"--mouse", "1,2,3", "{P}"}), "--mouse"},
        Refusal{"Letters", With_Outputs({"--mouse", "a,b", "{P}"}), "--mouse"},
        Refusal{"Blank", With_Outputs({"--mouse", "1, 2", "{P}"}), "--mouse"},
        Refusal{"XTooLarge", With_Outputs({"--mouse", "2147483648,0", "{P}"}), "--mouse"},
        Refusal{"YTooSmall", With_Outputs({"--mouse", "0,-2147483649", "{P}"}), "--mouse"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Files, Refused,
    ::testing::Values(
        Refusal{"MissingProgram", With_Outputs({"{D}/missing.kv"}), "cannot read \""},
        // The name in quotes, so that an empty one shows
        Refusal{"EmptyProgramName", With_Outputs({""}),
                "cannot read \"\": No such file or directory"},
        Refusal{"DirectoryAsProgram", With_Outputs({"{D}"}), "cannot read"},
        Refusal{
            "DumpInMissingDirectory",
            {"--png", "{D}/out.png", "--frames", "{D}/frames", "--dump", "{D}/no/out.dump", "{P}"},
            "cannot write \""},
        Refusal{"PngIsADirectory", {"--dump", "{D}/out.dump", "--png", "{D}", "{P}"}, "directory"},
        Refusal{"FramesIsAFile",
                {"--dump", "{D}/out.dump", "--png", "{D}/out.png", "--frames", "{P}", "{P}"},
                "not a directory"},
        Refusal{"FramesUnderAFile",
                {"--dump", "{D}/out.dump", "--png", "{D}/out.png", "--frames", "{P}/a/b", "{P}"},
                "cannot create directory \""}),
    [](const auto& info) { return std::string(info.param.name); });

// "-" reads the program from the row's input. The last row has a comment in non-ASCII letters,
// which must not count as code either.
INSTANTIATE_TEST_SUITE_P(
    EmptyCode, Refused,
    ::testing::Values(Refusal{"CommentsAndBlanks", With_Outputs({"{E}"}), "Empty code."},
                      Refusal{"EmptyStandardInput", With_Outputs({"-"}), "Empty code.", ""},
                      Refusal{"NoLetterOrDigit", With_Outputs({"-"}), "Empty code.",
                              "; Только комментарий\n\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares the whole of standard error, where the EmptyCode rows look only for a part of the line.
TEST(Refused_Empty_Code, MessageIsTheWindowsWarningAfterThePrefix) {
  Process_Result r = Run_Kvelta({"run", "-"}, ";\n");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "kvelta run: Empty code.\n");
}

// Bad usage of the tool or of a command: one line that says what is wrong and one that points at
// the help, never the whole usage text.
TEST(Commands, BadUsageNamesTheProblemAndPointsAtTheHelp) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  // Each text is compared in full, both lines. A leading "--" ends the tool's own options, so "--"
  // alone leaves no command and the "--help" after it is read as a command name.
  for (const Case& c : {
           Case{{}, "kvelta: no command given\nTry 'kvelta --help'.\n"},
           Case{{"frobnicate"}, "kvelta: unknown command \"frobnicate\"\nTry 'kvelta --help'.\n"},
           Case{{"--bogus"}, "kvelta: unknown command \"--bogus\"\nTry 'kvelta --help'.\n"},
           Case{{"RUN"}, "kvelta: unknown command \"RUN\"\nTry 'kvelta --help'.\n"},
           Case{{"to-id", "file.kv"},
                "kvelta to-id: takes no arguments; it reads standard input\n"
                "Try 'kvelta to-id --help'.\n"},
           Case{{"to-code", "--bogus"},
                "kvelta to-code: unknown option --bogus\nTry 'kvelta to-code --help'.\n"},
           Case{{"to-id", "--", "--help"},
                "kvelta to-id: takes no arguments; it reads standard input\n"
                "Try 'kvelta to-id --help'.\n"},
           Case{{"readme", "4"},
                "kvelta readme: give the page: 1, 2 or 3\nTry 'kvelta readme --help'.\n"},
           Case{{"readme"},
                "kvelta readme: give the page: 1, 2 or 3\nTry 'kvelta readme --help'.\n"},
           Case{{"readme", "-2"},
                "kvelta readme: unknown option -2\nTry 'kvelta readme --help'.\n"},
           Case{{"--"}, "kvelta: no command given\nTry 'kvelta --help'.\n"},
           Case{{"--", "--help"}, "kvelta: unknown command \"--help\"\nTry 'kvelta --help'.\n"},
           // Nothing after them is ignored silently.
           Case{{"--version", "file.kv"},
                "kvelta: --version takes no arguments, not \"file.kv\"\nTry 'kvelta --help'.\n"},
           Case{{"help", "run"},
                "kvelta: help takes no arguments, not \"run\"\nTry 'kvelta --help'.\n"},
           Case{{"readme", "1", "2"},
                "kvelta readme: give the page: 1, 2 or 3\nTry 'kvelta readme --help'.\n"},
       }) {
    // The first row has no arguments, and args[0] of an empty vector is undefined.
    SCOPED_TRACE(c.args.empty() ? "(no arguments)" : c.args[0]);
    Process_Result r = Run_Kvelta(c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
}

// After "--" the operands of every command are taken as they are.
TEST(Commands, DoubleDashEndsTheOptions) {
  struct Case {
    std::vector<std::string> with_dash, without;
    std::string input = {};
  };
  // Each row pairs two calls that differ only in the "--". It may also stand before the command,
  // and a "-" after it still means standard input.
  for (const Case& c :
       {Case{{"readme", "--", "2"}, {"readme", "2"}}, Case{{"to-id", "--"}, {"to-id"}, "gh\n"},
        Case{{"to-code", "--"}, {"to-code"}, "__ID_POINTER_PLUS_1\n"},
        Case{{"--", "to-id"}, {"to-id"}, "gh\n"},
        Case{{"run", "--max-steps", "1", "--", "-"}, {"run", "--max-steps", "1", "-"}, "gg\n"}}) {
    SCOPED_TRACE(c.with_dash[0]);
    Process_Result dashed = Run_Kvelta(c.with_dash, c.input);
    Process_Result plain = Run_Kvelta(c.without, c.input);
    EXPECT_EQ(dashed.exit_code, 0) << dashed.err;
    EXPECT_EQ(plain.exit_code, 0) << plain.err;
    // Two empty outputs would be equal too, so the comparison alone would prove little.
    EXPECT_FALSE(dashed.out.empty());
    // The program has two steps and the limit is 1, so losing the option before "--" would show as
    // 2 against 1.
    if (c.with_dash[0] == "run") {  // the JSON line holds a time; compare its steps
      EXPECT_EQ(Json_Value(Parse_Json_Line(dashed.out), "steps"),
                Json_Value(Parse_Json_Line(plain.out), "steps"));
    } else {
      EXPECT_EQ(dashed.out, plain.out);
    }
  }
}

// Searches for words only, so the help may be reworded freely. The lists are kept by hand: a new
// command or option is not checked until it is added here.
TEST(Commands, HelpDescribesEveryCommandAndOption) {
  Process_Result top = Run_Kvelta({"--help"});
  EXPECT_EQ(top.exit_code, 0);
  EXPECT_EQ(top.err, "");
  for (const char* word : {"run", "to-id", "to-code", "readme"})
    EXPECT_NE(top.out.find(word), std::string::npos) << word;

  // The last word, step-limit, is no option but a value of "end" in the JSON line, which the help
  // has to mention as well.
  Process_Result run = Run_Kvelta({"run", "--help"});
  EXPECT_EQ(run.exit_code, 0);
  for (const char* word :
       {"--max-steps", "--mouse", "--no-pause", "--dump", "--png", "--frames", "step-limit"})
    EXPECT_NE(run.out.find(word), std::string::npos) << word;

  for (const char* command : {"to-id", "to-code", "readme"}) {
    Process_Result r = Run_Kvelta({command, "--help"});
    EXPECT_EQ(r.exit_code, 0) << command;
    EXPECT_NE(r.out.find(std::string("kvelta ") + command), std::string::npos) << command;
  }
}

}  // namespace
