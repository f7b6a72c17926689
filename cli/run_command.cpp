// kvelta run: a program run as the window's Run does, with the picture routines carried out inline
// (the frames of --frames are encoded and written on other threads).

#include <time.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "cli/animation_output.h"
#include "cli/commands.h"
#include "cli/files.h"
#include "cli/frame_writer.h"
#include "cli/picture.h"
#include "cli/run_host.h"
#include "cli/run_record.h"
#include "cli/trace.h"
#include "machine/dispatch.h"
#include "machine/run_session.h"
#include "machine/step_loop.h"
#include "machine/video.h"
#include "program_text/filter.h"
#include "program_text/refusals.h"
#include "program_text/run_prep.h"
#include "program_text/source_map.h"

namespace kvelta::cli {

// Carries one program from its text to a line of JSON. Run_Command parses the options, reads and
// loads the text, resolves break positions against the loaded machine, opens the outputs, runs the
// step loop, and then finishes and commits the outputs before it prints the result. One
// Stop_Request is shared by the interrupt guard, the writers and Cli_Controller, so Ctrl+C and a
// failed frame leave the loop by the same route. The order matters: what needs the text is taken
// before the text is dropped, and the JSON line comes last, after the outputs have succeeded.
const char* const Run_Help =
    "Usage: kvelta run [OPTIONS] PROGRAM|-\n"
    "\n"
    "Runs a Kvelta program as the workbench's Run does: the text is read as bytes (PROGRAM, or\n"
    "standard input for -), cut at \";\" on every line and reduced to letters and digits; the\n"
    "machine is reset and the program runs until it ends, a cycle stops it, the step limit or a\n"
    "breakpoint is reached, or Ctrl+C interrupts it. The picture is painted at every \"Y\" and\n"
    "once at the end, whatever ended the run. Prints one line of JSON:\n"
    "\n"
    "  end               \"finished\", \"stopped\" (a cycle raised the stop request), "
    "\"step-limit\",\n"
    "                    \"breakpoint\" or \"interrupted\" (Ctrl+C)\n"
    "  steps             steps executed\n"
    "  pointer_RAM, pointer_old, pointer_old2, Zona_Pointer, pointer_Code, Code_Len\n"
    "  Num_Text          digits still pending at the end\n"
    "  Wait_Zona_Go, Wait_Zona_Addr, Wait_Zona_Size, Cycle_Init_Flag (cycles 0 to 4)\n"
    "  paints            paints, \"Y\" and the end-of-run paint\n"
    "  seconds, steps_per_second\n"
    "\n"
    "Options (before or after PROGRAM; -- ends them):\n"
    "  --max-steps N  stop before a step that would exceed N steps (N >= 0)\n"
    "  --break POS    stop before the step at POS, which is not run: a program position (0 is the\n"
    "                 first letter or digit kept) or LINE:COL in the text (from 1:1; a column\n"
    "                 counts characters as the workbench's editor shows them: a tab is one, and\n"
    "                 so is each byte that is not UTF-8); may be given more than once\n"
    "  --trace FILE   write a line for every step before it runs, to FILE or, for -, to standard\n"
    "                 output ahead of the JSON line; tab-separated after a header line: step\n"
    "                 (from 1), position, line:column, character, pointer_RAM, cell (the value\n"
    "                 of the current cell), Zona_Pointer, pending (the hex digits typed and not\n"
    "                 yet written, empty when none)\n"
    "  --mouse X,Y    the mouse position seen by the program (default 0,0)\n"
    "  --no-pause     \"V\" does not wait\n"
    "  --dump FILE    write the final memory, every cell as a little-endian uint32\n"
    "  --png FILE     write the final picture, a 640 x 480 PNG\n"
    "  --frames DIR   write every paint as DIR/frame-000001.png, ... (missing folders are made)\n"
    "  --gif FILE     write the run as an animated GIF: every paint a picture lasting the \"V\"\n"
    "                 pauses (Pause_Dlit ms) run until the next paint, 20 ms when none ran; the\n"
    "                 same program always gives the same file (see kvelta(1))\n"
    "  --webp FILE    the same animation as a lossless animated WebP\n"
    "  --who-wrote ADDR\n"
    "                 add \"who_wrote\" to the JSON: the last step that changed cell ADDR (0 is\n"
    "                 the first cell), its position, line and column; null when no step within\n"
    "                 the history changed it\n"
    "  --history STEPS\n"
    "                 how far back --who-wrote looks (default 10000000 steps)\n"
    "  --profile FILE\n"
    "                 write how often each position ran and each pixel was written, as JSON:\n"
    "                 \"positions\" (one count per position), \"lines\" (from line 1),\n"
    "                 \"commands\" (by character), \"pixels\" ([x, y, writes] of each pixel the\n"
    "                 program wrote; a clear is not counted), \"steps\", \"pixel_writes\"\n"
    "  --break-write ADDR[:LEN][=VALUE]\n"
    "                 stop after a step that changes a cell of ADDR to ADDR+LEN-1 (LEN 1 by\n"
    "                 default), or only one that makes it VALUE; the run ends as at --break,\n"
    "                 its steps counting the writing step, and the JSON has \"write_break\"\n"
    "                 (cell, from, to, step, position, line, column); may be given more than once\n"
    "  -h, --help     show this text\n"
    "  --             end the options: a program named -x.kv is then given as -- -x.kv\n"
    "\n"
    "Ctrl+C (SIGINT) while the program runs ends the run where it stands: the JSON line (end\n"
    "\"interrupted\") and the outputs asked for are written as for any other end, with exit\n"
    "status 130. A second Ctrl+C ends kvelta at once, writing nothing more. Once the JSON line\n"
    "is printed, Ctrl+C changes nothing: the exit status is the run's.\n"
    "\n"
    "Exit status: 0 when the program ran; 130 when Ctrl+C interrupted it; 1 when there was not\n"
    "enough memory to run it; 2 for bad usage, an unreadable program, an output that cannot be\n"
    "written, or a program without code (\"Empty code.\"). On an error nothing is written (but\n"
    "the trace lines already on standard output, with --trace -).\n";

namespace {

constexpr std::string_view Cmd = "run";

// A --break value as given: a program position, or a line and column of the text.
struct Break_Option {
  // The value as typed, kept for the error messages of Parse and Break_Positions.
  std::string text;
  // Meaningful only while `place` is empty. For a LINE:COL value it stays 0, and Break_Positions
  // looks the position up once the program is loaded.
  uint64_t position = 0;
  std::optional<Source_Place> place;
};

struct Run_Options {
  // The largest uint64_t stands for no limit, so the step loop needs no separate flag for a
  // missing --max-steps; 0 is a real limit, at which no step runs.
  uint64_t max_steps = std::numeric_limits<uint64_t>::max();
  int32_t mouse_x = 0;
  int32_t mouse_y = 0;
  bool no_pause = false;
  bool help = false;
  // An optional that holds a value means the option was given, which is how Parse notices repeats.
  // The _text values stay as typed until the whole command line has been read, and only then
  // become numbers.
  std::optional<std::string> max_steps_text, mouse_text, dump, png, frames, trace, program;
  std::optional<std::string> gif, webp;
  std::vector<Break_Option> breaks;
  Record_Options record;
};

// Accepts a number only when it fills the whole text: "12" passes, while "", "12x" and values out
// of range for T fail. from_chars takes no leading blank or plus sign, and a minus only for signed
// types, so "-1" is refused as a step count but is fine as a mouse coordinate. A refused "12x"
// still leaves 12 in `value`, so callers must test the result before using it.
template <typename T>
bool Parse_Whole(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

// Returns an error message, or nothing when the arguments are good.
std::optional<std::string> Parse(const std::vector<std::string>& args, Run_Options& o) {
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty string count as the program, not as options. Option values do not
    // reach this test, because the branches below consume them with ++i; that is why "--mouse
    // -5,3" works although its value begins with a dash.
    if (options_ended || a == "-" || a.empty() || a[0] != '-') {
      if (o.program) return "more than one program given (" + *o.program + ", " + a + ")";
      o.program = a;
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    // Parsing ends here with success, so later arguments are not looked at and a missing program
    // is no error. An unknown option ahead of --help is still reported.
    if (Is_Help(a)) {
      o.help = true;
      return std::nullopt;
    }
    if (a == "--no-pause") {
      o.no_pause = true;
      continue;
    }
    // This option and --break may be repeated, so they fill lists and bypass the "given twice"
    // check below. The value stays text for now, because Recorder_Settings needs the machine's
    // cell count to judge it.
    if (a == "--break-write") {
      if (i + 1 >= args.size()) return "option " + a + " needs a value";
      o.record.break_writes.push_back(args[++i]);
      continue;
    }
    if (a == "--break") {
      if (i + 1 >= args.size()) return "option " + a + " needs a value";
      o.breaks.push_back(Break_Option{args[++i], 0, std::nullopt});
      continue;
    }
    // Picks the field of an option that takes one value, so that the checks for a repeat, a
    // missing value and an empty name are written once. A null slot means that the name is
    // unknown. A new option of this kind needs a line here and, if it names an output, a place in
    // is_path and in the path comparison below.
    std::optional<std::string>* slot = a == "--max-steps"   ? &o.max_steps_text
                                       : a == "--mouse"     ? &o.mouse_text
                                       : a == "--dump"      ? &o.dump
                                       : a == "--png"       ? &o.png
                                       : a == "--frames"    ? &o.frames
                                       : a == "--trace"     ? &o.trace
                                       : a == "--gif"       ? &o.gif
                                       : a == "--webp"      ? &o.webp
                                       : a == "--who-wrote" ? &o.record.who_wrote_text
                                       : a == "--history"   ? &o.record.history_text
                                       : a == "--profile"   ? &o.record.profile
                                                            : nullptr;
    if (!slot) return "unknown option " + a;
    if (*slot) return "option " + a + " given twice";
    if (i + 1 >= args.size()) return "option " + a + " needs a value";
    *slot = args[++i];
    // --trace is left out of is_path because "-" is a valid value for it; an empty name is refused
    // for it as for the others.
    const bool is_path = slot == &o.dump || slot == &o.png || slot == &o.frames || slot == &o.gif ||
                         slot == &o.webp || slot == &o.record.profile;
    if ((is_path || slot == &o.trace) && (**slot).empty())
      return "option " + a + " needs a file name, not an empty one";
    if (is_path && **slot == "-")
      return "option " + a + " needs a file name; - (standard output) is not supported";
  }
  for (Break_Option& b : o.breaks) {
    const size_t colon = b.text.find(':');
    Source_Place place;
    const bool good =
        colon == std::string::npos
            ? Parse_Whole(b.text, b.position)
            : Parse_Whole(std::string_view(b.text).substr(0, colon), place.line) &&
                  Parse_Whole(std::string_view(b.text).substr(colon + 1), place.column) &&
                  place.line > 0 && place.column > 0;
    if (!good)
      return "--break needs a program position (0, 1, ...) or LINE:COL (lines and columns from "
             "1), not \"" +
             b.text + "\"";
    if (colon != std::string::npos) b.place = place;
  }
  if (o.max_steps_text && !Parse_Whole(*o.max_steps_text, o.max_steps))
    return "--max-steps needs a whole number from 0 to 18446744073709551615, not \"" +
           *o.max_steps_text + "\"";
  // Split at the first comma, so "10,20,30" fails on its second part, "20,30", and "10, 20" fails
  // on the blank.
  if (o.mouse_text) {
    std::string_view t = *o.mouse_text;
    size_t comma = t.find(',');
    if (comma == std::string_view::npos || !Parse_Whole(t.substr(0, comma), o.mouse_x) ||
        !Parse_Whole(t.substr(comma + 1), o.mouse_y))
      return "--mouse needs X,Y, two whole numbers from -2147483648 to 2147483647, not \"" +
             std::string(t) + "\"";
  }
  if (!o.program) return "no program given (a file, or - for standard input)";
  // Two outputs on one path would overwrite each other, and an output file on the program would
  // replace it (the frames folder cannot be a file). Standard output (-) is no path.
  std::optional<std::string> trace_file;
  if (o.trace && *o.trace != "-") trace_file = o.trace;
  const std::optional<std::string>* paths[] = {
      &o.dump, &o.png, &trace_file, &o.gif, &o.webp, &o.record.profile, &o.frames};
  // The frames folder must stay last in `paths`: index 6 is compared with the other outputs, but
  // `files` keeps it out of the comparison with the program.
  const int outputs = 7, files = 6;
  // weakly_canonical resolves links and dots in the part of a path that exists and accepts a rest
  // that does not, as outputs are often new files. When either path cannot be resolved, the two
  // count as different and the run goes on; opening the output then reports what is wrong with it.
  const auto same = [](const std::string& a, const std::string& b) {
    std::error_code ea, eb;
    auto p = std::filesystem::weakly_canonical(a, ea);
    auto q = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && p == q;
  };
  // Each pair is compared once, since j starts after i. With --dump and --png on one path, i = 0
  // and j = 1 find the clash before a file is created.
  for (int i = 0; i < outputs; ++i) {
    if (!*paths[i]) continue;
    for (int j = i + 1; j < outputs; ++j)
      if (*paths[j] && same(**paths[i], **paths[j]))
        return "two outputs name the same path: " + **paths[j];
    if (i < files && *o.program != "-" && same(**paths[i], *o.program))
      return "an output names the program file: " + **paths[i];
  }
  return std::nullopt;
}

// The positions of the --break values in the loaded program, or the message naming a value that
// has none. `map` is needed only for LINE:COL values.
std::optional<std::string> Break_Positions(const std::vector<Break_Option>& breaks,
                                           const Source_Map* map, size_t code_len,
                                           std::vector<uint32_t>& positions) {
  // Stops at the first value without a position, in the order given. `code_len` must not be 0, or
  // the code_len - 1 of the message would wrap around. With 10 characters kept, 9 is the last good
  // position and 10 is refused.
  for (const Break_Option& b : breaks) {
    if (b.place) {
      // `map` is used without a test: Run_Command builds it whenever one of the breaks has a
      // place.
      const std::optional<uint32_t> p = map->Position_At(*b.place);
      if (!p)
        return "--break " + b.text + ": no letter or digit of the program at line " +
               std::to_string(b.place->line) + ", column " + std::to_string(b.place->column);
      positions.push_back(*p);
    } else if (b.position >= code_len) {
      return "--break " + b.text + ": past the program, whose positions are 0 to " +
             std::to_string(code_len - 1);
    } else {
      positions.push_back(static_cast<uint32_t>(b.position));
    }
  }
  return std::nullopt;
}

// How a kvelta run ends when it leaves the step loop early: at the step limit, at a breakpoint,
// or on a stop request, which is Ctrl+C's or a failed output's.
class Cli_Controller final : public Run_Controller {
 public:
  Cli_Controller(uint64_t max_steps, const std::vector<uint32_t>& breaks, Step_Tracer* tracer,
                 Recorder* recorder, const Stop_Request& stop)
      : max_steps_(max_steps), breaks_(breaks), tracer_(tracer), recorder_(recorder), stop_(stop) {}

  // Sets up the session for one stretch that covers the whole run, as Next does not ask for
  // another. Breakpoints are turned on in the limits only when there are some, so a run without
  // --break does not ask for them.
  Run_Session::Limits First(Run_Session& session) override {
    session.Set_Recorder(recorder_);
    for (uint32_t p : breaks_) session.Set_Breakpoint(p, true);
    Run_Session::Limits l;
    l.max_steps = max_steps_;
    l.breakpoints = !breaks_.empty();
    l.tracer = tracer_;
    return l;
  }

  bool Next(Run_Session&, const Run_Session::Advanced& left, Run_Session::Limits&,
            Run_End& end) override {
    // Step limit and breakpoint are told by how the loop left; the rest is read from the stop
    // request. Interrupt is tested for first, so when a failed output and Ctrl+C are both pending
    // the run counts as interrupted, and with any other reason it counts as stopped.
    switch (left.leave) {
      case Run_Session::Leave::Step_Budget:
        end = Run_End::Step_Limit;
        break;
      case Run_Session::Leave::Breakpoint:
        end = Run_End::Breakpoint;
        break;
      default:
        // Ctrl+C and a failed output end the run, so they stay raised: the request as it stands
        // holds the reasons taken when the loop left, and a Ctrl+C that came after.
        end = stop_.Pending().Has(Stop_Reason::Interrupt) ? Run_End::Interrupted : Run_End::Stopped;
        break;
    }
    return false;
  }

 private:
  uint64_t max_steps_;
  // Borrowed, as are the stop request and the two pointers. They refer to locals of Run_Command,
  // which outlive the controller because it lives in an inner block there.
  const std::vector<uint32_t>& breaks_;
  // Null without --trace, just as recorder_ is null when no recording option was given; both are
  // handed to the session as they are.
  Step_Tracer* tracer_;
  Recorder* recorder_;
  const Stop_Request& stop_;
};

std::string Json_String(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* Json_Bool(bool b) {
  return b ? "true" : "false";
}

// `extra` is placed right after the last number and before the closing brace, so it must be empty
// or begin with a comma. The machine is read as the run left it, which means that the run must be
// over.
std::string Result_Json(const Machine& m, const Run_Result& r, uint64_t paints, double seconds,
                        const std::string& extra) {
  // 500 steps in 0.25 seconds give 2000.0. With no measurable time the rate is 0, because a
  // division by zero would print as inf or nan, which JSON does not have.
  double per_second = seconds > 0 ? static_cast<double>(r.steps) / seconds : 0.0;
  std::string j = "{\"end\":\"";
  j += Run_End_Name(r.end);
  j += "\",\"steps\":" + std::to_string(r.steps);
  j += ",\"pointer_RAM\":" + std::to_string(m.pointer_RAM);
  j += ",\"pointer_old\":" + std::to_string(m.pointer_old);
  j += ",\"pointer_old2\":" + std::to_string(m.pointer_old2);
  j += ",\"Zona_Pointer\":" + std::to_string(m.Zona_Pointer);
  j += ",\"pointer_Code\":" + std::to_string(m.pointer_Code);
  j += ",\"Code_Len\":" + std::to_string(m.Code_Len);
  j += ",\"Num_Text\":" + Json_String(m.Num_Text);
  j += ",\"Wait_Zona_Go\":" + std::string(Json_Bool(m.Wait_Zona_Go));
  j += ",\"Wait_Zona_Addr\":" + std::string(Json_Bool(m.Wait_Zona_Addr));
  j += ",\"Wait_Zona_Size\":" + std::string(Json_Bool(m.Wait_Zona_Size));
  j += ",\"Cycle_Init_Flag\":[";
  for (uint32_t k = 0; k < Cycle_Count; ++k) {
    if (k) j += ',';
    j += Json_Bool(m.Cycle_Init_Flag[k] != 0);
  }
  j += "],\"paints\":" + std::to_string(paints);
  // One buffer serves both numbers, since the first is appended to j before the second overwrites
  // it.
  char num[64];
  std::snprintf(num, sizeof num, ",\"seconds\":%.6f", seconds);
  j += num;
  std::snprintf(num, sizeof num, ",\"steps_per_second\":%.1f", per_second);
  j += num;
  j += extra;
  j += "}\n";
  return j;
}

}  // namespace

// Failures return at once and leave the tidying to destructors: an Output_File that was not
// committed removes its temporary file, and the Frame_Writer finishes its frames and joins its
// threads. A new step that can fail may therefore simply return, as long as it stands before the
// result is printed.
int Run_Command(const std::vector<std::string>& args) {
  Run_Options o;
  if (auto error = Parse(args, o)) return Usage_Fail(Cmd, *error);
  if (o.help) return Print_Out(Cmd, Run_Help) ? Exit_Ok : Exit_Usage;

  std::string text, error;
  if (!Read_Input(*o.program, text, error)) return Fail(Cmd, error);
  // The comment character comes from the command table and is passed to the code check, the source
  // map and the loader alike. They must cut the lines at the same character, or the positions of
  // the map would not match those of the loaded program.
  const int comment = Comment_Char(Standard_Table());
  if (!Has_Code(text, comment)) return Fail(Cmd, Empty_Code_Text);

  // The text's lines and columns, while the text is still here: the machine keeps only the
  // letters and digits.
  std::optional<Source_Map> map;
  // A plain run, or one whose --break values are all numbers, does without the map. The condition
  // for `places` below is part of this one, so the map exists whenever it is used there.
  if (o.trace || o.record.Any() ||
      std::any_of(o.breaks.begin(), o.breaks.end(),
                  [](const Break_Option& b) { return b.place.has_value(); }))
    map.emplace(text, comment, Text_Kind::File_Bytes);
  std::vector<Source_Place> places;
  if (o.trace || o.record.Any()) places = map->Places();  // a trace looks one up at every step

  Machine m;
  m.Ar.Prefer_Huge_Pages();  // one run: fewer first-touch faults for a program that sweeps memory
  try {
    Filter_And_Load(m, text, comment);
  } catch (const std::length_error& e) {
    // Caught here so that a program the loader refuses for its length ends with the status of bad
    // input; left to main, the same exception would give status 1.
    return Fail(Cmd, e.what());
  }
  // clear alone would keep the buffer; shrink_to_fit asks for it to be given back, so that a large
  // text does not take up memory throughout the run.
  text.clear();  // the program is in the machine now
  text.shrink_to_fit();
  std::vector<uint32_t> breaks;
  if (auto bad = Break_Positions(o.breaks, map ? &*map : nullptr, m.Code_Ar.size(), breaks))
    return Usage_Fail(Cmd, *bad);
  // Its last use was the line above. Tracing and recording work from `places`, a separate list.
  map.reset();
  Recorder::Options record_settings;
  if (auto bad = Recorder_Settings(o.record, m.Cell_Count(), record_settings))
    return Usage_Fail(Cmd, *bad);
  // Built only when a recording option was given, so otherwise the controller gets a null pointer
  // and the result no extra members. The settings are checked first, against the cells of this
  // machine.
  std::optional<Recorder> recorder;
  if (o.record.Any()) recorder.emplace(record_settings);
  m.MouseX.store(o.mouse_x);
  m.MouseY.store(o.mouse_y);

  // Every output is created before the run, so a bad path costs no run and leaves nothing behind.
  Output_File dump, png, trace_file, profile;
  if (o.dump && !dump.Open(*o.dump, error)) return Fail(Cmd, error);
  if (o.png && !png.Open(*o.png, error)) return Fail(Cmd, error);
  if (o.record.profile && !profile.Open(*o.record.profile, error)) return Fail(Cmd, error);
  // The folder has to be there before the Frame_Writer is built, as that one expects a directory
  // that exists and takes files.
  if (o.frames && !Prepare_Directory(*o.frames, error)) return Fail(Cmd, error);
  Animation_Output gif, webp;
  if (o.gif && !gif.Open(*o.gif, capture::Animation_Format::Gif, error)) return Fail(Cmd, error);
  if (o.webp && !webp.Open(*o.webp, capture::Animation_Format::Webp, error))
    return Fail(Cmd, error);
  const bool trace_to_stdout = o.trace && *o.trace == "-";
  if (o.trace && !trace_to_stdout && !trace_file.Open(*o.trace, error)) return Fail(Cmd, error);

  // Declared ahead of the frame writer, which keeps a reference to it. Locals are destroyed in
  // reverse order, so on an early return the encoder threads, which may still raise it, are joined
  // before it goes.
  Stop_Request flag_stop;
  // With --trace - the lines go to descriptor 1, otherwise to the temporary file of trace_file.
  // `places` is copied when there is a recorder, since the JSON functions near the end read it
  // again; without one nothing else needs it and it is moved, which saves a second list.
  std::optional<Trace_Writer> tracer;
  if (o.trace)
    tracer.emplace(trace_to_stdout ? 1 : trace_file.Fd(),
                   o.record.Any() ? places : std::move(places), flag_stop);
  std::optional<Frame_Writer> frames;
  if (o.frames) frames.emplace(*o.frames, flag_stop);
  Cli_Host host(m, flag_stop, o.no_pause, frames ? &*frames : nullptr);
  if (o.gif) host.Add_Sink(&gif.Start(flag_stop));
  if (o.webp) host.Add_Sink(&webp.Start(flag_stop));
  const Dispatch& dispatch = Standard_Dispatch();
  // The clock starts once the program is loaded and the outputs are open, so `seconds` leaves out
  // reading, parsing and preparing.
  auto start = std::chrono::steady_clock::now();
  Run_Result result;
  {
    // The block ends the guard as soon as Run_Program returns or throws. Widening it would make a
    // first Ctrl+C during the final writes raise a request that no step loop is left to see.
    Run_Interrupt interrupt(flag_stop);
    Cli_Controller controller(o.max_steps, breaks, tracer ? &*tracer : nullptr,
                              recorder ? &*recorder : nullptr, flag_stop);
    result = Run_Program(m, dispatch, flag_stop, host, controller);
  }
  // The run is over once its last frame is on disk. Ctrl+C from here on ends kvelta, as it does
  // while the other outputs are written.
  const std::string frame_error = frames ? frames->Finish() : std::string();
  // Taken after Finish, so `seconds` includes the wait for frames still being encoded or written.
  // Finishing the animations, flushing the trace and writing the dump, picture and profile come
  // later and are not counted.
  std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  if (result.end == Run_End::Out_Of_Memory) {
    // Not one step ran: a failure of the run, not an end state to report as JSON.
    Fail(Cmd, "not enough memory to run the program");
    return Exit_Failure;
  }
  // This also covers a run that the failed frame itself brought to an end. The controller calls
  // that Stopped, which in the JSON would look the same as a stop raised by a cycle, so the error
  // has to be returned before the result is printed.
  if (!frame_error.empty()) return Fail(Cmd, frame_error);
  if (o.gif && !gif.Finish(error)) return Fail(Cmd, error);
  if (o.webp && !webp.Finish(error)) return Fail(Cmd, error);
  // Flushed before the commit below, because Commit(nullptr, 0) brings no contents of its own:
  // what has reached the descriptor by then is what gets renamed into place.
  if (tracer && !tracer->Flush(error))
    return Fail(Cmd, "cannot write the trace to " +
                         (trace_to_stdout ? std::string("standard output") : Quoted(*o.trace)) +
                         ": " + error);
  if (o.trace && !trace_to_stdout && !trace_file.Commit(nullptr, 0, error)) return Fail(Cmd, error);

  // The end-of-run paint was the run's last: the picture is the video zone as it stands.
  std::string png_bytes;
  // The picture is encoded before the dump is committed, so that a failed encoding returns while
  // both files are still temporary and neither target has been replaced.
  if (o.png) {
    std::vector<uint32_t> picture(Video_Cells);
    Copy_Video(m, picture.data());
    if (!Encode_Png(picture.data(), png_bytes))
      return Fail(Cmd, "cannot encode the picture as PNG");
  }
  // The size is in bytes: 1000 cells make a file of 4000.
  if (o.dump && !dump.Commit(m.Ar.data(), m.Ar.size() * sizeof(uint32_t), error))
    return Fail(Cmd, error);
  if (o.png && !png.Commit(png_bytes.data(), png_bytes.size(), error)) return Fail(Cmd, error);
  std::string extra;
  if (recorder) {
    if (o.record.profile) {
      // `places` is still filled here, because the tracer was given a copy and not the list itself
      // when a recorder exists.
      const std::string p = Profile_Json(*recorder, m.Code_Ar, places);
      if (!profile.Commit(p.data(), p.size(), error)) return Fail(Cmd, error);
    }
    if (o.record.who_wrote_text) extra += Who_Wrote_Json(*recorder, result.steps, places);
    extra += Write_Break_Json(*recorder, places);
  }
  // Once the result is printed, the exit status is the run's, whenever a Ctrl+C comes.
  if (!Print_Result(Cmd, Result_Json(m, result, host.paints, seconds.count(), extra)))
    return Exit_Usage;
  // A step limit, a breakpoint and a cycle's stop are ordinary ends and give Exit_Ok; the JSON
  // tells them apart. An interrupted run has its own status even though its result and outputs
  // were written in full.
  return result.end == Run_End::Interrupted ? Exit_Interrupted : Exit_Ok;
}

}  // namespace kvelta::cli
