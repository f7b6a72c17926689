// The manual page of kvelta and its --help texts list the same commands and the same options,
// each with the same value name.

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "kvelta_process.h"

using namespace kvelta_test;

namespace {

using Entries = std::set<std::string>;

// The words of a man(7) macro line; a quoted argument is one word, quotes removed.
std::vector<std::string> Macro_Arguments(const std::string& line) {
  std::vector<std::string> args;
  size_t i = line.find(' ');
  while (i != std::string::npos && i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      size_t close = line.find('"', i + 1);
      args.push_back(line.substr(i + 1, close - i - 1));
      i = close == std::string::npos ? close : close + 1;
    } else {
      size_t end = line.find(' ', i);
      args.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  return args;
}

void Replace_All(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
}

// The text a line of the page shows: font changes dropped, "\-" a hyphen. The alternating-font
// macros (.BR, .BI, ...) join their arguments; .B and .I separate them with spaces.
std::string Shown_Text(const std::string& line) {
  std::string text;
  if (line.empty() || line[0] != '.') {
    text = line;
  } else {
    const std::string macro = line.substr(1, line.find(' ') - 1);
    const bool alternating = macro.size() == 2;
    for (const std::string& arg : Macro_Arguments(line))
      text += (text.empty() || alternating ? "" : " ") + arg;
  }
  for (const char* font : {"\\fB", "\\fI", "\\fR", "\\fP"}) Replace_All(text, font, "");
  Replace_All(text, "\\-", "-");
  return text;
}

// The tags of the tagged paragraphs (.TP) of each section (.SH) and subsection (.SS).
std::map<std::string, std::vector<std::string>> Page_Tags(const std::string& page) {
  std::map<std::string, std::vector<std::string>> tags;
  std::istringstream in(page);
  std::string line, section;
  bool tag_next = false;
  while (std::getline(in, line)) {
    if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) {
      section = Shown_Text(".B " + line.substr(4));
    } else if (line == ".TP") {
      tag_next = true;
    } else if (tag_next) {
      tags[section].push_back(Shown_Text(line));
      tag_next = false;
    }
  }
  return tags;
}

std::string First_Word(const std::string& s) {
  return s.substr(0, s.find(' '));
}

// Options in a help text: lines "  -h, --help   text" or "  --png FILE   text", up to the gap.
Entries Help_Options(const std::string& help) {
  Entries options;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("  -", 0) == 0) options.insert(line.substr(2, line.find("  ", 2) - 2));
  return options;
}

// Commands in the usage text: lines of its "Commands:" list that start with a word.
Entries Help_Commands(const std::string& help) {
  Entries commands;
  std::istringstream in(help);
  bool listing = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "Commands:") listing = true;
    if (line.empty()) listing = false;
    if (listing && line.size() > 2 && line.rfind("  ", 0) == 0 && std::islower(line[2]))
      commands.insert(First_Word(line.substr(2)));
  }
  return commands;
}

class Manual_Page : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string page = Read_File(KVELTA_MANUAL);
    ASSERT_FALSE(page.empty()) << KVELTA_MANUAL;
    tags = Page_Tags(page);
  }

  Entries Tags(const std::string& section) {
    EXPECT_TRUE(tags.count(section)) << "the page has no section " << section;
    return Entries(tags[section].begin(), tags[section].end());
  }

  static std::string Help(const std::vector<std::string>& args) {
    Process_Result r = Run_Kvelta(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
  }

  std::map<std::string, std::vector<std::string>> tags;
};

TEST_F(Manual_Page, ListsTheCommandsOfTheUsage) {
  Entries commands;
  for (const std::string& tag : Tags("COMMANDS")) commands.insert(First_Word(tag));
  const Entries listed = Help_Commands(Help({"--help"}));
  EXPECT_FALSE(listed.empty());
  EXPECT_EQ(commands, listed);
}

TEST_F(Manual_Page, ListsTheOptionsOfEachHelpText) {
  struct Case {
    const char* section;
    std::vector<std::string> help;
  };
  for (const Case& c :
       {Case{"Options of kvelta", {"--help"}}, Case{"Options of run", {"run", "--help"}}}) {
    SCOPED_TRACE(c.section);
    const Entries options = Help_Options(Help(c.help));
    EXPECT_FALSE(options.empty());
    EXPECT_EQ(Tags(c.section), options);
  }
}

}  // namespace
