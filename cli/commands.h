// The commands of the kvelta tool. Each takes the arguments after its name, writes its results
// to standard output and its errors, one line each, to standard error, and returns the exit code.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvelta::cli {

constexpr int Exit_Ok = 0;
constexpr int Exit_Failure = 1;        // the program could not be run: not enough memory
constexpr int Exit_Usage = 2;          // bad usage, unreadable input, unwritable output, empty code
constexpr int Exit_Interrupted = 130;  // SIGINT ended the run, as a shell reports 128 + SIGINT

int Run_Command(const std::vector<std::string>& args);
int To_Id_Command(const std::vector<std::string>& args);
int To_Code_Command(const std::vector<std::string>& args);
int Readme_Command(const std::vector<std::string>& args);
int Check_Command(const std::vector<std::string>& args);

// Prints "kvelta <command>: <message>" ("kvelta: <message>" without a command) on standard error
// and returns Exit_Usage.
int Fail(std::string_view command, std::string_view message);

// Bad usage: the same line, then "Try 'kvelta <command> --help'." on a line of its own.
int Usage_Fail(std::string_view command, std::string_view message);

// Writes text to standard output; false (with a message printed) when it could not be written.
bool Print_Out(std::string_view command, std::string_view text);
// The same for a command's result, after which Ctrl+C no longer changes the exit status.
bool Print_Result(std::string_view command, std::string_view text);

bool Is_Help(const std::string& arg);

// The arguments of a command whose only option is --help: "--" ends the options, and any other
// argument that starts with "-" (but "-") is an unknown option. Returns that error, or sets `help`
// when the help is asked for before it, or fills `operands`.
std::optional<std::string> Operands(const std::vector<std::string>& args, bool& help,
                                    std::vector<std::string>& operands);

extern const char* const Run_Help;

}  // namespace kvelta::cli
