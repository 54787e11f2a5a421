// Child processes and the event socket: argument vector, exit codes, the
// end of a child that will not stop, and line handling of the stream.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <poll.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/ChildProcess.h"
#include "platform/EventSocket.h"

using zuv::platform::ChildProcess;
using zuv::platform::EventSocket;

TEST(ChildProcess, RunsAnArgumentVectorAndReportsHowItEnded) {
  ChildProcess c;
  std::string err;
  // The "sh" after the script becomes $0, so "$@" holds only the two arguments that follow, each
  // printed with a bar behind it. The read fails at once on the empty input, which produces "eof".
  ASSERT_TRUE(c.Start({"/bin/sh", "-c", "printf '%s|' \"$@\"; echo err >&2; read x || echo eof; exit 7", "sh",
                       "a \"b\" c", "$HOME"},
                      err));
  EXPECT_TRUE(c.WaitExit(5000));
  EXPECT_EQ(c.ExitCode(), 7);
  c.Stop(0);
  EXPECT_EQ(c.Output(), "a \"b\" c|$HOME|err\neof\n") << "no shell splits or expands the arguments; stdin is empty";

  // Ignored signals stay ignored across exec: the sleep itself will not
  // stop on SIGTERM. It says so once the trap is set.
  ASSERT_TRUE(c.Start({"/bin/sh", "-c", "trap '' TERM; echo ready; exec sleep 30"}, err));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Stopping before the trap is set would let SIGTERM end the shell, and the check for SIGKILL
  // would fail. Output is polled in steps of 100 ms until the word arrives or the deadline passes.
  while (c.Output().find("ready") == std::string::npos && std::chrono::steady_clock::now() < until) {
    pollfd p{c.OutputFd(), POLLIN, 0};
    poll(&p, 1, 100);
    c.DrainOutput();
  }
  ASSERT_NE(c.Output().find("ready"), std::string::npos);
  // The child ignores SIGTERM, so it takes SIGKILL to end it, and there is a signal to report but
  // no exit code.
  c.Stop(0, 200);
  EXPECT_FALSE(c.ExitCode()) << "ended by a signal";
  EXPECT_EQ(c.TermSignal(), SIGKILL);
  EXPECT_EQ(zuv::platform::LiveChildCount(), 0u);

  // A program that cannot be executed is reported by Start itself, not as an exit code of a child.
  EXPECT_FALSE(c.Start({"/nonexistent/tool"}, err));
  EXPECT_FALSE(err.empty());

  const std::string secret = "top secret";
  // The text goes to the child's standard input. cat ends only at end of input, so its exit shows
  // that the pipe was closed after the text; the exact match below also shows that output of
  // earlier runs is gone.
  ASSERT_TRUE(c.Start({"/bin/cat"}, err, &secret));
  EXPECT_TRUE(c.WaitExit(5000));
  c.Stop(0);
  EXPECT_EQ(c.Output(), secret);
}

TEST(ChildProcess, EndAllChildrenEndsWhatIsLeft) {
  ChildProcess a, b;
  std::string err;
  ASSERT_TRUE(a.Start({"/bin/sleep", "30"}, err));
  ASSERT_TRUE(b.Start({"/bin/sh", "-c", "trap '' TERM; exec sleep 30"}, err));
  // The count covers the whole program, so a child left over from an earlier test would break this
  // check.
  EXPECT_EQ(zuv::platform::LiveChildCount(), 2u);
  zuv::platform::EndAllChildren(200);
  EXPECT_EQ(zuv::platform::LiveChildCount(), 0u);
  // The objects must notice that their children ended although Stop was not called on them.
  EXPECT_FALSE(a.Running());
  EXPECT_FALSE(b.Running());
}

namespace {

// Returns the connected descriptor, which the caller closes, or -1. On a listening local socket,
// connect completes once the connection is queued, so a test can connect first and call Accept
// afterwards on the same thread.
int ConnectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds; the zeroed structure supplies the
  // terminator.
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One parent folder per test program, removed when the program ends.
std::string TestParent() {
  struct Parent {
    Parent() {
      std::string t = "/tmp/evsock-test-XXXXXX";
      if (const char* d = mkdtemp(t.data())) dir = d;
    }
    ~Parent() {
      // The overload with an error code reports failure without throwing, which a destructor must
      // not do.
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
  };
  static Parent parent;
  return parent.dir;
}

}  // namespace

TEST(EventSocket, AcceptsOnlyTheNamedPeerAndThenRemovesItsFiles) {
  EventSocket s;
  std::string err;
  ASSERT_TRUE(s.Create(err, TestParent())) << err;
  const std::string path = s.Path();
  const std::string dir = path.substr(0, path.rfind('/'));
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // We connect, but the socket waits for another pid.
  const int foreign = ConnectTo(path);
  ASSERT_GE(foreign, 0);
  // A connection from the wrong process is dropped and counted, and waiting goes on, so the result
  // is Timeout rather than an error.
  EXPECT_EQ(s.Accept(getpid() + 100000, 100), EventSocket::Status::Timeout);
  EXPECT_EQ(s.Refused(), 1u);
  close(foreign);
  // The refusal must leave the socket listening, or this second connection would fail.
  const int mine = ConnectTo(path);
  ASSERT_GE(mine, 0);
  EXPECT_EQ(s.Accept(getpid(), 1000), EventSocket::Status::Ok);
  EXPECT_NE(stat(path.c_str(), &st), 0) << "the socket is gone after the accept";
  EXPECT_NE(stat(dir.c_str(), &st), 0) << "and so is its folder";
  close(mine);
}

TEST(EventSocket, SplitsLinesKeepsPartsAndCapsLength) {
  EventSocket s;
  std::string err;
  ASSERT_TRUE(s.Create(err, TestParent())) << err;
  const int fd = ConnectTo(s.Path());
  ASSERT_EQ(s.Accept(getpid(), 1000), EventSocket::Status::Ok);
  s.setMaxLine(8);
  std::vector<std::string> lines;
  // A failing ASSERT here leaves only the lambda, not the test.
  auto put = [&](const std::string& t) { ASSERT_EQ(write(fd, t.data(), t.size()), ssize_t(t.size())); };
  // "one" is complete and handed over; "tw" waits for the rest of its line.
  put("one\ntw");
  EXPECT_EQ(s.ReadLines(1000, lines), EventSocket::Status::Ok);
  EXPECT_EQ(lines, std::vector<std::string>{"one"});
  // "o" completes "two", the 19-character line exceeds the limit of 8 and is dropped and counted,
  // the empty line is kept, and "la" stays pending. ReadLines appends, so lines still starts with
  // "one".
  put("o\nfar too long a line\nthree\n\nla");
  while (lines.size() < 4) ASSERT_EQ(s.ReadLines(1000, lines), EventSocket::Status::Ok);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", ""}));
  EXPECT_EQ(s.OverlongLines(), 1u);
  // An unfinished line alone yields Timeout, not a partial line.
  EXPECT_EQ(s.ReadLines(50, lines), EventSocket::Status::Timeout);
  put("st");
  close(fd);
  EventSocket::Status r;
  // The last data may arrive with status Ok before the end of the stream is seen, so reading goes
  // on until another status comes back.
  while ((r = s.ReadLines(1000, lines)) == EventSocket::Status::Ok) {
  }
  EXPECT_EQ(r, EventSocket::Status::Closed);
  EXPECT_EQ(lines.back(), "last") << "a last line without line feed is handed over";
}
