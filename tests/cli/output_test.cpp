// kvelta's outputs at their edges: a full standard output, a signal the moment a temporary file
// exists, and Ctrl+C once the result is printed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "cli/files.h"
#include "kvelta_process.h"

using namespace kvelta_test;

namespace {

struct Ended {
  int exit_code = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out;  // what the child wrote into the pipe
  std::string err;
};

// Runs `child` in a forked process, given the writing end of a pipe whose contents come back in
// `out`; the child ends with the value `child` returns unless a signal ends it first.
template <typename Child>
Ended Forked(Child child) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    _exit(child(pipe_fds[1]));
  }
  close(pipe_fds[1]);
  Ended ended;
  char buf[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;)
    ended.out.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) ended.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

// The kvelta binary with its standard output on /dev/full and its standard error into a pipe.
Ended Kvelta_Into_Dev_Full(const std::vector<std::string>& args, const std::string& program) {
  int err_fds[2];
  if (pipe(err_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    const int full = open("/dev/full", O_WRONLY);
    const int in = open(program.c_str(), O_RDONLY);
    if (full < 0 || in < 0) _exit(125);
    dup2(full, 1);
    dup2(in, 0);
    dup2(err_fds[1], 2);
    close(err_fds[0]);
    std::vector<char*> argv{const_cast<char*>(KVELTA_BIN)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KVELTA_BIN, argv.data());
    _exit(126);
  }
  close(err_fds[1]);
  Ended ended;
  char buf[4096];
  for (ssize_t n; (n = read(err_fds[0], buf, sizeof buf)) > 0;)
    ended.err.append(buf, static_cast<size_t>(n));
  close(err_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) ended.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

// Every command that prints says so when standard output cannot take it, and why.
TEST(Output, FullStandardOutputIsAnErrorWithItsReason) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  Temp_Dir dir;
  const std::string program = dir.Write("p.kv", "Z2 g\n");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  for (const Case& c : {
           Case{{"run", program}, "kvelta run: cannot write standard output: "},
           Case{{"run", "--trace", "-", program},
                "kvelta run: cannot write the trace to standard output: "},
           Case{{"to-id"}, "kvelta to-id: cannot write standard output: "},
           Case{{"to-code"}, "kvelta to-code: cannot write standard output: "},
           Case{{"readme", "1"}, "kvelta readme: cannot write standard output: "},
           Case{{"--help"}, "kvelta: cannot write standard output: "},
           Case{{"run", "--help"}, "kvelta run: cannot write standard output: "},
       }) {
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
    const Ended r = Kvelta_Into_Dev_Full(c.args, program);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, std::string(c.message) + "No space left on device\n");
  }
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"p.kv"});
}

// Ctrl+C before the result is printed ends the process by the signal; once it is printed, the
// process ends with its own status, also when the signal came while it was being written.
TEST(Output, CtrlCAfterTheResultKeepsTheExitStatus) {
  const Ended before = Forked([](int fd) {
    kvelta::cli::Install_Cleanup_Handlers();
    raise(SIGINT);
    return kvelta::cli::Write_Result(fd, "{}\n") ? 7 : 3;
  });
  EXPECT_EQ(before.signal, SIGINT);
  EXPECT_EQ(before.out, "");

  const Ended after = Forked([](int fd) {
    kvelta::cli::Install_Cleanup_Handlers();
    if (!kvelta::cli::Write_Result(fd, "{\"end\":\"finished\"}\n")) return 3;
    raise(SIGINT);
    return 7;
  });
  EXPECT_EQ(after.signal, 0);
  EXPECT_EQ(after.exit_code, 7);
  EXPECT_EQ(after.out, "{\"end\":\"finished\"}\n");

  // A result that could not be written is no result: Ctrl+C still ends the process.
  const Ended failed = Forked([](int fd) {
    kvelta::cli::Install_Cleanup_Handlers();
    close(fd);
    if (kvelta::cli::Write_Result(fd, "{}\n")) return 3;
    raise(SIGINT);
    return 7;
  });
  EXPECT_EQ(failed.signal, SIGINT);
}

// A signal the moment an output's temporary file exists removes it: the file is known to the
// signal handlers before it is created, not after.
TEST(Output, SignalRightAfterATemporaryFileIsCreatedRemovesIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    Temp_Dir dir;
    static int signal_to_raise;
    static std::string target;
    signal_to_raise = sig;
    target = dir / "out.png";
    const Ended r = Forked([](int) {
      kvelta::cli::Install_Cleanup_Handlers();
      kvelta::cli::On_Temp_Created = [](const char*) { raise(signal_to_raise); };
      kvelta::cli::Output_File out;
      std::string error;
      out.Open(target, error);
      return 7;  // not reached: the signal ends the process inside Open
    });
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(dir.Listing(), std::vector<std::string>{});
  }
}

}  // namespace
