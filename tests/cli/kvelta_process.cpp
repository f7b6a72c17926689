/*
 * Runs a binary as a child process with its three standard streams tied to files in a temporary
 * directory, then hands back what it wrote and how it ended. The parent polls the child, sending
 * due signals and enforcing the time limit between polls, and reads the output files only once the
 * child has been reaped. The remaining helpers take such results apart: a small scanner splits a
 * JSON line into members kept as source text, and PNG files become plain pixel vectors. Most
 * problems are reported as test failures and a default or partial result, so callers still check
 * what they get.
 */
#include "kvelta_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace kvelta_test {

Process_Result Run_Kvelta(const std::vector<std::string>& args, const std::string& input,
                          const std::vector<Signal_At>& to_send) {
  return Run_Binary(KVELTA_BIN, args, input, to_send);
}

Process_Result Run_Binary(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& input, const std::vector<Signal_At>& to_send,
                          const std::vector<std::string>& unset_env) {
  // Files take any amount of output, whereas a full pipe would block the child while this function
  // only polls. The directory is removed on return, after both outputs have been read.
  Temp_Dir io;
  std::string in_path = io.Write("stdin", input);
  std::string out_path = io / "stdout", err_path = io / "stderr";

  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  // These pointers refer to the strings in argv_text, so that vector must be complete before they
  // are taken and must not change afterwards. execv needs the closing null.
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  Process_Result r;
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return r;
  }
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // copied from the test process. A failed open or execv shows up as exit code 127.
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    for (const std::string& name : unset_env) unsetenv(name.c_str());
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::minutes(2);
  size_t signalled = 0;
  for (;;) {
    struct rusage usage {};
    // WNOHANG returns 0 at once while the child runs. Reaping with wait4 also yields the child's
    // own resource usage, which waitpid does not give.
    pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      r.max_rss_kb = usage.ru_maxrss;
      break;
    }
    // At most one signal goes out per pass, and an entry waits for those before it: with times 500
    // and 100, the second is sent only after the first, past 500 ms.
    if (signalled < to_send.size() &&
        std::chrono::steady_clock::now() >
            start + std::chrono::milliseconds(to_send[signalled].after_ms)) {
      kill(pid, to_send[signalled].signal);
      ++signalled;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends and leaves no zombie. The status of
      // -1 then keeps the result's default exit code and signal.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << binary << " did not end within two minutes";
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (status != -1 && WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
  if (status != -1 && WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.out = Read_File(out_path);
  r.err = Read_File(err_path);
  return r;
}

Temp_Dir::Temp_Dir() {
  const char* base = std::getenv("TMPDIR");
  // mkdtemp replaces the six X characters in place, so pattern holds the real path afterwards. An
  // unset or empty TMPDIR falls back to /tmp.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvelta-cli-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

Temp_Dir::~Temp_Dir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

std::string Temp_Dir::Write(const std::string& name, const std::string& bytes) const {
  std::string path = *this / name;
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a caller passes the path to a child.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

std::vector<std::string> Temp_Dir::Listing() const {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(path_))
    names.push_back(fs::relative(e.path(), path_).string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Read_File(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

namespace {

// Reads a JSON value's source text from `s` at `i`: a string, an array or a bare word.
std::string Read_Value(const std::string& s, size_t& i) {
  size_t start = i;
  if (i < s.size() && s[i] == '"') {
    // A backslash skips the character after it, so an escaped quote does not end the string. The
    // outer quotes stay in the result, which is why callers compare with "\"finished\"".
    for (++i; i < s.size() && s[i] != '"'; ++i)
      if (s[i] == '\\') ++i;
    ++i;
  } else if (i < s.size() && (s[i] == '[' || s[i] == '{')) {
    // An array or object, nested ones in it; the strings in these hold no brackets.
    int depth = 0;
    // For [1,[2]] the depth goes 1, 2, 1, 0, and the scan stops just past the last bracket.
    do {
      depth += s[i] == '[' || s[i] == '{';
      depth -= s[i] == ']' || s[i] == '}';
      ++i;
    } while (i < s.size() && depth > 0);
  } else {
    while (i < s.size() && s[i] != ',' && s[i] != '}') ++i;
  }
  return s.substr(start, i - start);
}

}  // namespace

Json_Members Parse_Json_Line(const std::string& text) {
  Json_Members members;
  EXPECT_TRUE(!text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1)
      << "not one line: " << text;
  std::string s = text.substr(0, text.find('\n'));
  if (s.size() < 2 || s.front() != '{' || s.back() != '}') {
    ADD_FAILURE() << "not a JSON object: " << text;
    return members;
  }
  size_t i = 1;
  while (i < s.size() && s[i] != '}') {
    if (s[i] != '"') {
      ADD_FAILURE() << "expected a key at " << i << ": " << s;
      return members;
    }
    // A key ends at the next quote, with no escapes handled. In {"paints":5} the key spans 2 to 7,
    // the colon is at 9 and the value starts at 10.
    size_t close = s.find('"', i + 1);
    std::string key = s.substr(i + 1, close - i - 1);
    i = close + 1;
    if (i >= s.size() || s[i] != ':') {
      ADD_FAILURE() << "expected ':' at " << i << ": " << s;
      return members;
    }
    ++i;
    members.emplace_back(key, Read_Value(s, i));
    if (i < s.size() && s[i] == ',') ++i;
  }
  return members;
}

std::string Json_Value(const Json_Members& json, const std::string& key) {
  for (const auto& [k, v] : json)
    if (k == key) return v;
  ADD_FAILURE() << "no member " << key;
  return "";
}

std::vector<uint32_t> Read_Png(const std::string& path) {
  QImage image;
  if (!image.load(QString::fromStdString(path), "PNG") || image.width() != 640 ||
      image.height() != 480)
    return {};
  // RGB32 stores each pixel as one 32-bit word, whatever the file's own format, so the rows can be
  // read as QRgb. The mask below drops the top byte, leaving only the colour to compare.
  image = image.convertToFormat(QImage::Format_RGB32);
  std::vector<uint32_t> pixels;
  pixels.reserve(640 * 480);
  for (int y = 0; y < 480; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < 640; ++x) pixels.push_back(line[x] & 0xFFFFFFu);
  }
  return pixels;
}

}  // namespace kvelta_test
