// kvelta check: runs programs that come with their expected picture and compares the final
// picture pixel for pixel. Each NAME.kv with a NAME.png beside it is one case, with optional
// settings in NAME.json. The cases run in parallel, one machine each; their lines come in order.

#include <QImage>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli/commands.h"
#include "cli/files.h"
#include "cli/picture.h"
#include "cli/run_host.h"
#include "machine/dispatch.h"
#include "machine/run_session.h"
#include "machine/step_loop.h"
#include "machine/video.h"
#include "program_text/filter.h"
#include "program_text/refusals.h"
#include "program_text/run_prep.h"

namespace kvelta::cli {

// The default step limit, the setting names and the accepted values of "end" are spelled out here
// as well as in the code below, so a change to one needs the other.
const char* const Check_Help =
    "Usage: kvelta check [--update] [PATH...]\n"
    "\n"
    "Runs every Kvelta program that comes with its expected picture and compares the picture\n"
    "the run leaves, pixel for pixel. A PATH is a program NAME.kv, whose expected picture is\n"
    "NAME.png beside it, or a folder, searched with its subfolders for every NAME.kv that has a\n"
    "NAME.png; without a PATH the current folder is searched. Each program runs on its own\n"
    "machine as kvelta run --no-pause does (\"V\" does not wait), on all cores at once.\n"
    "\n"
    "NAME.json, when present, holds the settings of the run, each optional:\n"
    "  {\"mouse\": [X, Y], \"max_steps\": N, \"end\": \"finished\"}\n"
    "  mouse      the mouse position seen by the program (default [0, 0])\n"
    "  max_steps  the step limit (default 1000000000): a run that does not end within it fails\n"
    "  end        how the run must end: \"finished\", \"stopped\" (a cycle raised the stop\n"
    "             request) or \"step-limit\"; by default \"finished\" and \"stopped\" both pass\n"
    "\n"
    "Prints one line per program, \"ok\" or \"FAIL\" with the reason, and a closing line\n"
    "\"N passed, N failed\". When the pictures differ, NAME.actual.png (the picture the run left)\n"
    "and NAME.diff.png (the differing pixels in pure red over a dimmed grey copy of the picture)\n"
    "are written beside the program, with the count of differing pixels and the first of them,\n"
    "row by row. A program that passes has those two files removed.\n"
    "\n"
    "Options:\n"
    "  --update      write the picture each run leaves as its NAME.png (a program named\n"
    "                directly gets one even when it had none)\n"
    "  -h, --help    show this text\n"
    "  --            end the options\n"
    "\n"
    "Exit status: 0 when every program passed, 1 when one failed, 2 for bad usage, a PATH that\n"
    "does not exist or is no .kv file, or no program found.\n";

namespace {

constexpr std::string_view Cmd = "check";
constexpr uint64_t Default_Max_Steps = 1000000000;

namespace fs = std::filesystem;

struct Case {
  fs::path program;    // NAME.kv
  bool named = false;  // given on the command line rather than found in a folder
};

// The defaults hold for a program without a NAME.json and for each key its file leaves out. An
// empty `end` accepts any end but the step limit and lack of memory.
struct Settings {
  int32_t mouse_x = 0, mouse_y = 0;
  uint64_t max_steps = Default_Max_Steps;
  std::optional<Run_End> end;
};

// Drops the last extension and appends the suffix as it stands, so the suffix brings its own dot:
// "a/b.kv" with ".actual.png" gives "a/b.actual.png".
fs::path With_Suffix(const fs::path& program, const std::string& suffix) {
  fs::path p = program;
  p.replace_extension();
  p += suffix;
  return p;
}

// A small reader of the flat settings object: numbers, strings and a list of two numbers.
class Json_Reader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit Json_Reader(std::string_view text) : t_(text) {}

  // Returns nothing on success and a message at the first error. Settings read before the error
  // stay changed in `s`, so the caller must drop it then. A key given twice takes its last value.
  std::optional<std::string> Read(Settings& s) {
    if (!Take('{')) return "expected an object { ... }";
    Skip();
    if (Peek() == '}') return Finish();
    for (;;) {
      std::string key;
      if (!String(key)) return "expected a quoted key";
      if (!Take(':')) return "expected : after \"" + key + "\"";
      if (key == "mouse") {
        int64_t x, y;
        // The || chain stops at the first part that does not match, so x and y are compared only
        // once both have been read. The range test comes before the casts below, which would
        // otherwise change a value too large for 32 bits.
        if (!Take('[') || !Integer(x) || !Take(',') || !Integer(y) || !Take(']') ||
            x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max() ||
            y < std::numeric_limits<int32_t>::min() || y > std::numeric_limits<int32_t>::max())
          return "\"mouse\" needs [X, Y], two whole numbers from -2147483648 to 2147483647";
        s.mouse_x = static_cast<int32_t>(x);
        s.mouse_y = static_cast<int32_t>(y);
      } else if (key == "max_steps") {
        int64_t n;
        if (!Integer(n) || n < 0) return "\"max_steps\" needs a whole number from 0";
        s.max_steps = static_cast<uint64_t>(n);
      } else if (key == "end") {
        std::string end;
        if (!String(end)) return "\"end\" needs \"finished\", \"stopped\" or \"step-limit\"";
        if (end == "finished")
          s.end = Run_End::Finished;
        else if (end == "stopped")
          s.end = Run_End::Stopped;
        else if (end == "step-limit")
          s.end = Run_End::Step_Limit;
        else
          return "\"end\" needs \"finished\", \"stopped\" or \"step-limit\", not \"" + end + "\"";
      } else {
        return "unknown setting \"" + key + "\" (known: mouse, max_steps, end)";
      }
      Skip();
      if (Peek() == '}') return Finish();
      // After a comma the loop asks for another key, so a trailing comma as in {"max_steps": 5,}
      // ends with "expected a quoted key".
      if (!Take(',')) return "expected , or } after \"" + key + "\"";
    }
  }

 private:
  // Called with the closing brace as the next character, which it steps over; only white space may
  // follow.
  std::optional<std::string> Finish() {
    ++i_;
    Skip();
    if (i_ != t_.size()) return "text after the closing }";
    return std::nullopt;
  }
  void Skip() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
      ++i_;
  }
  // The end of the text reads as '\0', which matches none of the characters asked for, so a text
  // cut short fails like a wrong character, with no bounds test in the callers.
  char Peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
  bool Take(char c) {
    Skip();
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  bool String(std::string& out) {
    if (!Take('"')) return false;
    // The search stops at the first quote even after a backslash. A string with an escaped quote
    // is still refused, because the part before that quote keeps its backslash and fails the test
    // below.
    const size_t close = t_.find('"', i_);
    if (close == std::string_view::npos) return false;
    out.assign(t_.substr(i_, close - i_));
    if (out.find('\\') != std::string::npos) return false;  // no setting needs an escape
    i_ = close + 1;
    return true;
  }
  bool Integer(int64_t& v) {
    Skip();
    // from_chars takes a minus sign but no plus, and reports a number beyond 64 bits as an error.
    // It stops at the first character that is not a digit: "1.5" gives 1, and the "." then fails
    // as the next token.
    auto [ptr, ec] = std::from_chars(t_.data() + i_, t_.data() + t_.size(), v);
    if (ec != std::errc() || ptr == t_.data() + i_) return false;
    i_ = static_cast<size_t>(ptr - t_.data());
    return true;
  }
  std::string_view t_;
  size_t i_ = 0;
};

// RGB of a pixel in Copy_Video's byte order (R, G, B, X).
uint32_t Rgb(uint32_t pixel) {
  // Swaps the outer bytes and drops the top one, so 0xFF332211 becomes 0x112233, the form in which
  // the expected picture is kept.
  return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}

std::string Hex(uint32_t rgb) {
  // Room for "#", six digits and the closing zero, which is enough because the callers pass
  // colours of at most 0xFFFFFF.
  char s[8];
  std::snprintf(s, sizeof s, "#%06X", rgb);
  return s;
}

// The encoder gets a pointer without a size, so `pixels` must hold a whole picture of Video_Cells.
bool Write_Png(const fs::path& path, const std::vector<uint32_t>& pixels, std::string& error) {
  std::string png;
  if (!Encode_Png(pixels.data(), png)) {
    error = "cannot encode " + Quoted(path.string()) + " as PNG";
    return false;
  }
  return Write_File(path.string(), png.data(), png.size(), error);
}

struct Outcome {
  bool passed = false;
  std::string line;
};

// Checks one program from its files to its result line: settings, expected picture, run,
// comparison. It runs on several threads at once, so the machine, stop request and host are its
// own. Problems it foresees become a FAIL line; other exceptions are left to the worker that
// called it.
Outcome Check_One(const Case& c, bool update) {
  const std::string name = c.program.string();
  const auto fail = [&](const std::string& why) {
    return Outcome{false, "FAIL " + name + ": " + why};
  };
  Settings settings;
  const fs::path json = With_Suffix(c.program, ".json");
  std::error_code ec;
  if (fs::exists(json, ec)) {
    std::string text, error;
    if (!Read_Input(json.string(), text, error)) return fail(error);
    if (auto bad = Json_Reader(text).Read(settings))
      return fail("bad settings in " + Quoted(json.string()) + ": " + *bad);
  }
  const fs::path reference = With_Suffix(c.program, ".png");
  std::vector<uint32_t> expected;
  if (fs::exists(reference, ec)) {
    QImage image(QString::fromStdString(reference.string()));
    if (image.isNull()) {
      // With --update, a picture that is unreadable or of the wrong size leaves `expected` empty,
      // which below counts as having none, so it is written afresh.
      if (!update) return fail("cannot read the expected picture " + Quoted(reference.string()));
    } else if (image.width() != static_cast<int>(VideoW) ||
               image.height() != static_cast<int>(VideoH)) {
      if (!update)
        return fail("the expected picture " + Quoted(reference.string()) + " is " +
                    std::to_string(image.width()) + " x " + std::to_string(image.height()) +
                    ", not 640 x 480");
    } else {
      // A PNG may load in another pixel format; after this each row can be read as 32-bit QRgb
      // values. The mask below removes their top byte, which Rgb leaves at zero on the other side
      // of the comparison.
      image = image.convertToFormat(QImage::Format_RGB32);
      expected.resize(Video_Cells);
      for (uint32_t y = 0; y < VideoH; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        for (uint32_t x = 0; x < VideoW; ++x) expected[y * VideoW + x] = row[x] & 0xFFFFFF;
      }
    }
  } else if (!update) {
    return fail("no expected picture " + Quoted(reference.string()) +
                " (kvelta check --update writes it)");
  }

  std::string text, error;
  if (!Read_Input(name, text, error)) return fail(error);
  const int comment = Comment_Char(Standard_Table());
  if (!Has_Code(text, comment)) return fail(std::string(Empty_Code_Text));
  Machine m;
  try {
    Filter_And_Load(m, text, comment);
  } catch (const std::length_error& e) {
    return fail(e.what());
  }
  m.MouseX.store(settings.mouse_x);
  m.MouseY.store(settings.mouse_y);
  Stop_Request stop;
  Cli_Host host(m, stop, /*no_pause=*/true, nullptr);
  // Ends at the step limit; a run that a cycle stops ends as "stopped".
  const Run_Result r = Run_Program(m, Standard_Dispatch(), stop, host, settings.max_steps);
  if (r.end == Run_End::Out_Of_Memory) return fail("not enough memory to run the program");
  // An expected end must match exactly, so "step-limit" lets a run that was cut off go on to the
  // comparison. Without one, only the step limit fails here.
  if (settings.end ? r.end != *settings.end : r.end == Run_End::Step_Limit) {
    if (r.end == Run_End::Step_Limit)
      return fail("did not end within " + std::to_string(settings.max_steps) + " steps");
    // settings.end holds a value here: without it only the step limit enters this branch, and that
    // case has returned above.
    return fail(std::string("ended \"") + Run_End_Name(r.end) + "\", not \"" +
                Run_End_Name(*settings.end) + "\"");
  }
  std::vector<uint32_t> actual(Video_Cells);
  Copy_Video(m, actual.data());
  const fs::path actual_file = With_Suffix(c.program, ".actual.png");
  const fs::path diff_file = With_Suffix(c.program, ".diff.png");

  uint64_t differ = 0;
  uint32_t first = 0;
  // `first` is set only when the count was still zero, so it keeps the lowest index, the first
  // difference row by row. With no expected picture `differ` stays 0.
  if (!expected.empty())
    for (uint32_t i = 0; i < Video_Cells; ++i)
      if (Rgb(actual[i]) != expected[i] && differ++ == 0) first = i;
  // A reference that already matches is not rewritten; the program is then reported as "ok" below
  // rather than "updated".
  if (update && (expected.empty() || differ)) {
    if (!Write_Png(reference, actual, error)) return fail(error);
    // Here and below, a file that is not there is no error, and the result in `ec` is ignored on
    // purpose: the outcome depends on the pictures alone.
    fs::remove(actual_file, ec);
    fs::remove(diff_file, ec);
    return Outcome{true, "updated " + name};
  }
  if (differ == 0) {
    // Left from an earlier failure, they would tell of a difference that is gone.
    fs::remove(actual_file, ec);
    fs::remove(diff_file, ec);
    return Outcome{true, "ok   " + name};
  }
  std::vector<uint32_t> diff(Video_Cells);
  for (uint32_t i = 0; i < Video_Cells; ++i) {
    if (Rgb(actual[i]) != expected[i]) {
      diff[i] = 0xFF0000FFu;  // pure red in R, G, B, X order
    } else {
      const uint32_t c = expected[i];
      // Dividing the sum of three channels by 9 gives a third of their average: white, 765 / 9,
      // becomes 85. The multiplication below copies the grey into all three channels, here
      // 0x555555, so the red stands out.
      const uint32_t grey = (((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 9;  // <= 85
      diff[i] = 0xFF000000u | grey * 0x010101u;
    }
  }
  if (!Write_Png(actual_file, actual, error) || !Write_Png(diff_file, diff, error))
    return fail(error);
  // Rows lie one after another, so with a width of 640 index 1290 is x = 10, y = 2.
  const uint32_t x = first % VideoW, y = first / VideoW;
  return fail(std::to_string(differ) + (differ == 1 ? " pixel differs" : " pixels differ") +
              ", the first at (" + std::to_string(x) + ", " + std::to_string(y) + "): expected " +
              Hex(expected[first]) + ", got " + Hex(Rgb(actual[first])) + "; wrote " +
              Quoted(actual_file.string()) + " and " + Quoted(diff_file.string()));
}

// The cases of one PATH, or an error message.
std::optional<std::string> Collect(const std::string& path, std::vector<Case>& cases) {
  std::error_code ec;
  // Links are followed, so a link to a folder is searched and one to a program is run.
  const fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return "no such file or folder: " + Quoted(path);
  if (fs::is_directory(st)) {
    std::vector<fs::path> found;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec) return "cannot read the folder " + Quoted(path) + ": " + ec.message();
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) return "cannot read the folder " + Quoted(path) + ": " + ec.message();
      const fs::path& p = it->path();
      std::error_code e2;
      // A program in a folder without a picture is passed over silently, since it may not be meant
      // as a case. One named directly is kept, and Check_One reports the missing picture or writes
      // it.
      if (p.extension() == ".kv" && it->is_regular_file(e2) &&
          fs::is_regular_file(With_Suffix(p, ".png"), e2))
        found.push_back(p);
    }
    // Directory order is unspecified; sorting gives the same order of lines on each run. Only this
    // folder's finds are sorted, so the PATHs keep the order they were given in.
    std::sort(found.begin(), found.end());
    for (fs::path& p : found) cases.push_back(Case{std::move(p), false});
    return std::nullopt;
  }
  if (fs::path(path).extension() != ".kv")
    return "a program to check is a NAME.kv file or a folder, not " + Quoted(path);
  cases.push_back(Case{fs::path(path), true});
  return std::nullopt;
}

}  // namespace

// Collects the cases of all PATHs first, so that one bad PATH ends the command before any program
// runs or any file is written. Worker threads then fill one outcome per case, while this thread
// prints and counts them.
int Check_Command(const std::vector<std::string>& args) {
  bool update = false, options_ended = false;
  std::vector<std::string> paths;
  for (const std::string& a : args) {
    // After "--" even a name that starts with "-" is a path. An empty argument also counts as one,
    // and Collect then refuses it.
    if (options_ended || a.empty() || a[0] != '-') {
      paths.push_back(a);
    } else if (a == "--") {
      options_ended = true;
    } else if (Is_Help(a)) {
      return Print_Out(Cmd, Check_Help) ? Exit_Ok : Exit_Usage;
    } else if (a == "--update") {
      update = true;
    } else {
      return Usage_Fail(Cmd, "unknown option " + a);
    }
  }
  if (paths.empty()) paths.push_back(".");
  std::vector<Case> cases;
  for (const std::string& p : paths)
    if (auto error = Collect(p, cases)) return Usage_Fail(Cmd, *error);
  if (cases.empty()) {
    std::string where;
    for (const std::string& p : paths) where += (where.empty() ? "" : ", ") + Quoted(p);
    return Fail(Cmd, "no program NAME.kv with its picture NAME.png in " + where);
  }

  // Every core takes the next case; the lines are printed in the cases' order as they are ready.
  std::vector<std::optional<Outcome>> outcomes(cases.size());
  std::mutex mu;
  std::condition_variable done;
  // fetch_add gives each index to just one worker, and a worker ends once its index is past the
  // last case. A slow program thus holds up one thread while the others go on.
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < cases.size();) {
      Outcome o;
      // An exception that left the thread's function would end the whole process, so it becomes
      // this case's FAIL line. The outcome must be set in any event, because the printing loop
      // waits for it.
      try {
        o = Check_One(cases[i], update);
      } catch (const std::exception& e) {
        o = Outcome{false, "FAIL " + cases[i].program.string() + ": " + e.what()};
      }
      {
        std::lock_guard lk(mu);
        outcomes[i] = std::move(o);
      }
      // One waiter is enough to wake, as only the printing loop waits. If it is waiting for
      // another case, it tests its condition again and goes back to sleep.
      done.notify_one();
    }
  };
  // hardware_concurrency may return 0, which becomes 1, and more threads than cases would be idle:
  // 16 cores and 3 cases give 3 threads. The upper bound is at least 1 because an empty list has
  // returned above.
  const unsigned threads = std::clamp<unsigned>(std::thread::hardware_concurrency(), 1,
                                                static_cast<unsigned>(cases.size()));
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  size_t passed = 0, failed = 0;
  bool printed = true;
  for (size_t i = 0; i < cases.size(); ++i) {
    Outcome o;
    {
      std::unique_lock lk(mu);
      done.wait(lk, [&] { return outcomes[i].has_value(); });
      o = std::move(*outcomes[i]);
    }
    (o.passed ? passed : failed)++;
    // After a failed write nothing more is printed, but the loop still waits for and counts the
    // remaining cases.
    printed = printed && Print_Out(Cmd, o.line + "\n");
  }
  // The workers use this function's local variables by reference, so they must have ended before
  // it returns.
  for (std::thread& t : pool) t.join();
  printed = printed && Print_Out(Cmd, std::to_string(passed) + " passed, " +
                                          std::to_string(failed) + " failed\n");
  // Output that could not be written takes precedence over the results, even when every program
  // passed.
  if (!printed) return Exit_Usage;
  return failed ? Exit_Failure : Exit_Ok;
}

}  // namespace kvelta::cli
