// The listening end of a child's event stream: a Unix stream socket in a
// private folder (mode 0700) of the runtime folder. Only the child we
// started may feed it: Accept() takes the first client whose peer
// credentials name that child's pid and our uid and refuses every other
// (closing it at once), then removes the socket and its folder, so nobody
// else can connect afterwards. The stream carries one event per line;
// ReadLines() hands over complete lines, keeps a partial line for the next
// read and gives a last line without line feed when the stream ends.
#pragma once
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace zuv::platform {

class EventSocket {
 public:
  enum class Status { Ok, Timeout, Cancelled, Closed, Error };

  // Lines longer than this are dropped whole (counted in OverlongLines).
  static constexpr std::size_t kDefaultMaxLine = 4u << 20;

  EventSocket() = default;
  ~EventSocket();
  EventSocket(const EventSocket&) = delete;
  EventSocket& operator=(const EventSocket&) = delete;

  // Makes the folder under `parent` (the runtime folder when empty) and
  // listens on "<folder>/events". False with the reason in `error`.
  bool Create(std::string& error, const std::string& parent = {});
  const std::string& Path() const { return FPath; }

  // Called at least every 10 ms while a wait lasts (to drain a child's
  // output, to notice a cancel request); true ends the wait with Cancelled.
  using PollProc = std::function<bool()>;

  // Waits up to timeoutMs (negative: no limit) for the client with pid
  // `pid` and our uid.
  Status Accept(pid_t pid, int timeoutMs, const PollProc& poll = nullptr);
  // Clients refused so far because they were not the child.
  std::size_t Refused() const { return FRefused; }

  // Waits up to timeoutMs for data and appends the complete lines that have
  // come (without their LF) to `lines`. Ok when something was read (even a
  // part of a line), Timeout when nothing came, Closed at the end of the
  // stream (a last partial line is handed over first), Error on a read
  // error, Cancelled when `poll` asked for it.
  Status ReadLines(int timeoutMs, std::vector<std::string>& lines, const PollProc& poll = nullptr);

  void setMaxLine(std::size_t n) { FMaxLine = n; }
  std::size_t OverlongLines() const { return FOverlong; }

  bool Connected() const { return FConn >= 0; }
  // Closes the connection and the listener and removes socket and folder.
  void Close();

 private:
  void removeFiles();
  void addBytes(const char* p, std::size_t n, std::vector<std::string>& lines);

  int FListen = -1;
  int FConn = -1;
  std::string FDir, FPath;
  std::string FPartial;
  bool FSkipping = false;  // inside an overlong line
  std::size_t FMaxLine = kDefaultMaxLine;
  std::size_t FRefused = 0;
  std::size_t FOverlong = 0;
};

}  // namespace zuv::platform
