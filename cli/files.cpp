#include "cli/files.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace kvelta::cli {
namespace {

std::string Reason() {
  return std::strerror(errno);
}

// Temporary files that a signal handler may have to remove. Any thread may fill and empty a slot
// (the frames are written beside the run); the handler reads them, so a slot is claimed first and
// published only once its path is complete.
enum Slot_State : int { Slot_Free, Slot_Filling, Slot_Used };
static_assert(std::atomic<int>::is_always_lock_free);
struct Temp_Slot {
  char path[4096];
  std::atomic<int> state;
};
Temp_Slot temp_slots[8];

int Register_Temp(const std::string& path) {
  if (path.size() >= sizeof(temp_slots[0].path)) return -1;
  for (int i = 0; i < 8; ++i) {
    int expected = Slot_Free;
    if (temp_slots[i].state.compare_exchange_strong(expected, Slot_Filling)) {
      std::memcpy(temp_slots[i].path, path.c_str(), path.size() + 1);
      temp_slots[i].state.store(Slot_Used);
      return i;
    }
  }
  return -1;
}

void Unregister_Temp(int slot) {
  if (slot >= 0) temp_slots[slot].state.store(Slot_Free);
}

extern "C" void On_Signal(int sig) {
  for (Temp_Slot& s : temp_slots)
    if (s.state.load() == Slot_Used) unlink(s.path);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The stop request of the run that SIGINT ends, while Run_Interrupt lives.
static_assert(std::atomic<Stop_Request*>::is_always_lock_free);
std::atomic<Stop_Request*> interrupt_stop{nullptr};
std::atomic<bool> interrupted{false};

extern "C" void On_Interrupt(int sig) {
  Stop_Request* stop = interrupt_stop.load();
  if (!stop || interrupted.load()) {
    On_Signal(sig);
    return;
  }
  interrupted.store(true);
  stop->Raise(Stop_Reason::Interrupt);  // lock-free
  signal(SIGINT, On_Signal);            // the next one ends the process
}

// A name beside `path` for a temporary file: ".tmp-" and six random letters or digits.
std::string Temp_Name(const std::string& path) {
  static constexpr char Letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string name = path + ".tmp-";
  for (int i = 0; i < 6; ++i) name += Letters[random() % (sizeof Letters - 1)];
  return name;
}

// Creates a new temporary file beside `path`, its name registered for the signal handlers before
// the file exists: a signal at any moment finds every temporary file that was created (and
// removing a name not yet created does nothing). A name already taken is never registered, so
// the handlers never remove another's file. Returns the descriptor, or -1 with errno.
int Create_Temp(const std::string& path, std::string& temp, int& slot) {
  for (int attempt = 0; attempt < 64; ++attempt) {
    temp = Temp_Name(path);
    struct stat taken {};
    if (lstat(temp.c_str(), &taken) == 0) continue;
    slot = Register_Temp(temp);
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd >= 0) {
      if (On_Temp_Created) On_Temp_Created(temp.c_str());
      return fd;
    }
    const int saved = errno;
    Unregister_Temp(slot);
    slot = -1;
    errno = saved;
    if (saved != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

mode_t File_Mode() {
  static const mode_t mode = [] {
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

void (*On_Temp_Created)(const char* temp) = nullptr;

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

bool Read_Input(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  const bool from_stdin = path == "-";
  const std::string name = from_stdin ? "standard input" : Quoted(path);
  int fd = from_stdin ? 0 : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot read " + name + ": " + Reason();
    return false;
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!from_stdin) close(fd);
    error = "cannot read " + name + ": it is a directory";
    return false;
  }
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = "cannot read " + name + ": " + Reason();
      if (!from_stdin) close(fd);
      return false;
    }
  }
  if (!from_stdin) close(fd);
  return true;
}

bool Write_All(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Write_Result(int fd, std::string_view text) {
  // Until the result can be written, Ctrl+C ends the process as ever: nothing has been printed.
  pollfd ready{fd, POLLOUT, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
  sigset_t interrupt, old;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, &old);
  const bool written = Write_All(fd, text.data(), text.size());
  const int saved = errno;
  if (written) signal(SIGINT, SIG_IGN);  // drops one that came meanwhile, too
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = saved;
  return written;
}

void Install_Cleanup_Handlers() {
  File_Mode();  // reads the umask now, before any handler can run
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) signal(sig, On_Signal);
}

Run_Interrupt::Run_Interrupt(Stop_Request& stop) {
  interrupted.store(false);
  interrupt_stop.store(&stop);
  signal(SIGINT, On_Interrupt);
}

Run_Interrupt::~Run_Interrupt() {
  signal(SIGINT, On_Signal);
  interrupt_stop.store(nullptr);
}

Output_File::~Output_File() {
  Abort();
}

bool Output_File::Open(const std::string& path, std::string& error) {
  Abort();
  if (path.empty()) {
    error = "an output file name is empty";
    return false;
  }
  struct stat st {};
  const bool exists = stat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    error = "cannot write " + Quoted(path) + ": it is a directory";
    return false;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      error = "cannot write " + Quoted(path) + ": " + Reason();
      return false;
    }
    path_ = path;
    fd_ = fd;
    return true;
  }
  std::string temp;
  int slot = -1;
  const int fd = Create_Temp(path, temp, slot);
  if (fd < 0) {
    error = "cannot write " + Quoted(path) + ": " + Reason();
    return false;
  }
  fchmod(fd, File_Mode());
  path_ = path;
  temp_ = temp;
  fd_ = fd;
  slot_ = slot;
  return true;
}

bool Output_File::Commit(const void* data, size_t size, std::string& error) {
  if (fd_ < 0) {
    error = "cannot write " + Quoted(path_) + ": not open";
    return false;
  }
  bool ok = Write_All(fd_, data, size);
  int saved = errno;
  if (close(fd_) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  fd_ = -1;
  if (ok && !temp_.empty() && rename(temp_.c_str(), path_.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    error = "cannot write " + Quoted(path_) + ": " + std::strerror(saved);
    Abort();
    return false;
  }
  Unregister_Temp(slot_);
  slot_ = -1;
  temp_.clear();
  return true;
}

void Output_File::Abort() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  Unregister_Temp(slot_);
  slot_ = -1;
}

bool Write_File(const std::string& path, const void* data, size_t size, std::string& error) {
  Output_File out;
  return out.Open(path, error) && out.Commit(data, size, error);
}

bool Prepare_Directory(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  if (path.empty()) {
    error = "the frames directory name is empty";
    return false;
  }
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status) && !fs::is_directory(status)) {
    error = "cannot use " + Quoted(path) + " for frames: it is not a directory";
    return false;
  }
  // The folders this call creates, deepest first, so that a failure removes exactly those.
  std::vector<fs::path> created;
  if (!fs::exists(status)) {
    fs::path missing(path);
    if (!missing.has_filename()) missing = missing.parent_path();  // "dir/"
    for (; !missing.empty() && !fs::exists(missing, ec); missing = missing.parent_path())
      created.push_back(missing);
  }
  const auto remove_created = [&created] {
    std::error_code ignored;
    for (const fs::path& dir : created) fs::remove(dir, ignored);  // only while empty
  };
  if (!created.empty() && !fs::create_directories(path, ec) && ec) {
    error = "cannot create directory " + Quoted(path) + ": " + ec.message();
    remove_created();
    return false;
  }
  std::string probe = path + "/.kvelta-probe-XXXXXX";
  int fd = mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write frames into " + Quoted(path) + ": " + Reason();
    remove_created();
    return false;
  }
  close(fd);
  unlink(probe.c_str());
  return true;
}

}  // namespace kvelta::cli
