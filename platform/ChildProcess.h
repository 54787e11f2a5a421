// A child program started without a shell. The argument vector goes to the
// program as it stands, so a blank or a quote inside a path stays inside its
// argument. Standard output and standard error share one pipe that the
// owner drains; standard input is /dev/null, or a pipe that carries a secret
// once and then ends, so a password never shows up in the process list.
// Every descriptor we make is close-on-exec, so no child inherits another
// child's pipes or sockets. The owner always reaps its child: Stop() ends a
// child that still runs (SIGTERM, then SIGKILL after the grace time), and
// the destructor does the same. EndAllChildren() ends what is left when the
// program exits.
#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zuv::platform {

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (a path; no search along $PATH) with argv. With `secret`
  // the child reads that text (and then end of file) on standard input.
  // False with a readable reason in `error` when it could not be started.
  bool Start(const std::vector<std::string>& argv, std::string& error, const std::string* secret = nullptr);

  bool Started() const { return FPid > 0; }
  pid_t Pid() const { return FPid; }
  // The read end of the output pipe (non-blocking), -1 when closed.
  int OutputFd() const { return FOut; }
  // Reads what the output pipe holds without blocking; true while the pipe
  // is still open.
  bool DrainOutput();
  // Everything read from the output pipe so far.
  const std::string& Output() const { return FOutput; }

  // Reaps the child when it has ended (never blocks); true while it runs.
  bool Running();
  // Waits up to `ms` for the child to end, draining its output meanwhile.
  bool WaitExit(int ms);
  // Ends the child: up to graceMs for it to end by itself, then SIGTERM and
  // up to termMs, then SIGKILL; always reaped. Drains the rest of its output.
  void Stop(int graceMs, int termMs = 2000);
  // The exit code once the child has ended by itself; none while it runs,
  // before a start, or when a signal ended it.
  std::optional<int> ExitCode() const { return FExitCode; }
  // The signal that ended the child, 0 when none did.
  int TermSignal() const { return FSignal; }

 private:
  void reaped(int status);
  void closeOutput();

  pid_t FPid = -1;
  bool FReaped = false;
  int FOut = -1;
  std::string FOutput;
  std::optional<int> FExitCode;
  int FSignal = 0;
};

// Ends every child that a ChildProcess started and that still runs (SIGTERM,
// then SIGKILL after graceMs) and reaps them. For the program's exit path.
void EndAllChildren(int graceMs = 1000);

// The number of children started through ChildProcess that are not yet reaped.
std::size_t LiveChildCount();

// The folder of the running program file, with a trailing '/'; "" when it
// cannot be read.
std::string OwnExecutableFolder();

}  // namespace zuv::platform
