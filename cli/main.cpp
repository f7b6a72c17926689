// kvelta: the machine and program text code of the workbench, without a window.

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/files.h"
#include "machine/command_table.h"
#include "program_text/code_id.h"
#include "program_text/refusals.h"
#include "window_model/readme_pages.h"

namespace kvelta::cli {
namespace {

// Routes the first argument to a command and turns the outcome into the process's exit status.
// Main hands the remaining arguments to one function per command; to-id and to-code share Convert,
// which reads standard input whole, converts it and writes the result in one go, while run goes on
// to Run_Command. Fail and Print_Out report their own errors, so a command's return value is
// already its exit status. The cleanup handlers are installed before a command can open an output,
// and a standard exception that escapes a command ends in status 1.
const char* const Usage =
    "Usage: kvelta COMMAND [ARGUMENTS]\n"
    "\n"
    "Runs and converts Kvelta programs without the workbench's window.\n"
    "\n"
    "Commands:\n"
    "  run [OPTIONS] PROGRAM|-   run a program file (or standard input for -) and print its\n"
    "                            final state as one line of JSON\n"
    "  to-id   < CODE > CODEID   write every command character as its identifier\n"
    "  to-code < CODEID > CODE   turn identifiers back into command characters\n"
    "  readme 1|2|3              print a documentation page\n"
    "  --help                    show this text\n"
    "\n"
    "'kvelta COMMAND --help' describes a command. Exit status: 0 on success, 1 when memory ran\n"
    "out, 2 on bad usage, unreadable input, unwritable output or empty code.\n";

const char* const To_Id_Help =
    "Usage: kvelta to-id < CODE > CODEID\n"
    "\n"
    "Reads program text (Code) from standard input and writes its Code Id form: outside comments\n"
    "(\";\" to the end of the line) every byte that is a command character becomes its "
    "identifier,\n"
    "such as __ID_POINTER_PLUS_1; every other byte stays. One output line per input line.\n"
    "An empty input (no line, or one empty line) is refused with \"Empty code.\", exit status 2.\n";

const char* const To_Code_Help =
    "Usage: kvelta to-code < CODEID > CODE\n"
    "\n"
    "Reads Code Id text from standard input and turns every identifier back into its command\n"
    "character; comments and other bytes stay. One output line per input line.\n"
    "An empty input (no line, or one empty line) is refused with \"Empty code id.\", exit status "
    "2.\n";

const char* const Readme_Help =
    "Usage: kvelta readme 1|2|3\n"
    "\n"
    "Prints one of the workbench's documentation pages (in Russian), generated from the memory\n"
    "zones and the command table: 1 \"Readme\", 2 \"Readme 2\", 3 \"Readme 3\".\n";

// For mistakes made before a command is known, so the general usage text follows the message; Fail
// serves mistakes within a command. The precision in %.*s is needed because a string_view need not
// end in a zero byte.
int Usage_Error(std::string_view message) {
  std::fprintf(stderr, "kvelta: %.*s\n%s", static_cast<int>(message.size()), message.data(), Usage);
  return Exit_Usage;
}

// Shared by to-id and to-code: standard input, line by line, through one conversion.
using Convert_Fn = std::vector<std::string> (*)(const std::vector<std::string>&,
                                                const Command_Table&);

// Help is answered before standard input is touched, so asking for it does not wait at a terminal.
// The result is built in memory before the write, so a failed read or an empty input leaves
// standard output untouched.
int Convert(std::string_view cmd, const char* help, std::string_view empty_message,
            Convert_Fn convert, const std::vector<std::string>& args) {
  if (args.size() == 1 && Is_Help(args[0])) return Print_Out(cmd, help) ? Exit_Ok : Exit_Usage;
  if (!args.empty())
    return Fail(cmd, "takes no arguments, reads standard input (see kvelta " + std::string(cmd) +
                         " --help)");
  std::string text, error;
  if (!Read_Input("-", text, error)) return Fail(cmd, error);
  std::vector<std::string> lines = Split_Lines(text);
  // The refusal is printed bare, as the help quotes it, without the "kvelta COMMAND:" prefix that
  // Fail would add; the exit status is the same.
  if (Is_Empty_Source(lines)) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(empty_message.size()), empty_message.data());
    return Exit_Usage;
  }
  return Print_Out(cmd, Join_Lines(convert(lines, Standard_Table())) + "\n") ? Exit_Ok : Exit_Usage;
}

}  // namespace

bool Is_Help(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

int Fail(std::string_view command, std::string_view message) {
  std::fprintf(stderr, "kvelta %.*s: %.*s\n", static_cast<int>(command.size()), command.data(),
               static_cast<int>(message.size()), message.data());
  return Exit_Usage;
}

// Writes to descriptor 1 directly, past stdio's buffer, so an error such as a full disk is seen
// here and not lost at exit. On failure the message is already printed and the caller has only to
// choose the status.
bool Print_Out(std::string_view command, std::string_view text) {
  if (Write_All(1, text.data(), text.size())) return true;
  Fail(command, "cannot write standard output");
  return false;
}

int To_Id_Command(const std::vector<std::string>& args) {
  return Convert("to-id", To_Id_Help, Empty_Code_Text, &Code_To_Code_Id, args);
}

int To_Code_Command(const std::vector<std::string>& args) {
  return Convert("to-code", To_Code_Help, Empty_Code_Id_Text, &Code_Id_To_Code, args);
}

int Readme_Command(const std::vector<std::string>& args) {
  if (args.size() == 1 && Is_Help(args[0]))
    return Print_Out("readme", Readme_Help) ? Exit_Ok : Exit_Usage;
  // The argument is compared whole, so "12" and "01" are refused and the arithmetic below can rely
  // on a single digit: "2" gives '2' - '0' = 2.
  if (args.size() != 1 || (args[0] != "1" && args[0] != "2" && args[0] != "3"))
    return Fail("readme", "give the page: 1, 2 or 3 (see kvelta readme --help)");
  std::string text;
  for (const std::string& line : vorlek::Readme_Page(args[0][0] - '0', Standard_Table()))
    text += line + "\n";
  return Print_Out("readme", text) ? Exit_Ok : Exit_Usage;
}

int Main(int argc, char** argv) {
  if (argc < 2) return Usage_Error("no command given");
  std::string command = argv[1];
  // Relies on the argc check above: with argc 2 the range is empty, with argc 1 it would begin
  // past its own end.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (Is_Help(command) || command == "help") return Print_Out("help", Usage) ? Exit_Ok : Exit_Usage;
  if (command == "run") return Run_Command(args);
  if (command == "to-id") return To_Id_Command(args);
  if (command == "to-code") return To_Code_Command(args);
  if (command == "readme") return Readme_Command(args);
  return Usage_Error("unknown command \"" + command + "\"");
}

}  // namespace kvelta::cli

int main(int argc, char** argv) {
  kvelta::cli::Install_Cleanup_Handlers();
  try {
    return kvelta::cli::Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // This handler stands first because bad_alloc derives from std::exception. A fixed text
    // through fputs needs no string to be built when memory has just run out.
    std::fputs("kvelta: out of memory\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kvelta: %s\n", e.what());
  }
  return 1;
}
