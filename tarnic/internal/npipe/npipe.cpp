/*
 * Opens an existing path for writing and returns an Output that owns the descriptor. stat decides
 * the way: a socket is connected to, and anything else is opened as a file. Nothing is created, so
 * a missing path is an error.
 */
#include "tarnic/internal/npipe/npipe.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarnic::npipe {

namespace {

Error Sys(const std::string& what, int e) { return Error::New(what + ": " + std::strerror(e)).WithErrno(e); }

// Writes to a socket without raising SIGPIPE when the reader has gone.
class SocketOutput : public reporter::Output {
 public:
  explicit SocketOutput(int fd) : fd_(fd) {}
  ~SocketOutput() override { close(fd_); }
  Error Write(const std::string& text) override {
    std::size_t off = 0;
    // send may take just part of the text on a stream socket, so the rest is sent from `off` on.
    while (off < text.size()) {
      const ssize_t n = send(fd_, text.data() + off, text.size() - off, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Sys("write", errno);
      }
      off += static_cast<std::size_t>(n);
    }
    return {};
  }

 private:
  int fd_;
};

}  // namespace

Result<std::unique_ptr<reporter::Output>> OpenNamedPipe(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return Sys("open " + path, errno);
  if (S_ISSOCK(st.st_mode)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path and its terminating zero must both fit into sun_path, hence >= and the copy of
    // size() + 1 bytes.
    if (path.size() >= sizeof addr.sun_path) return Error::New("open " + path + ": socket path too long");
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return Sys("socket", errno);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      // Saved because close may overwrite errno.
      const int e = errno;
      close(fd);
      return Sys("connect " + path, e);
    }
    shutdown(fd, SHUT_RD);
    return std::unique_ptr<reporter::Output>(new SocketOutput(fd));
  }
  int flags = O_WRONLY | O_CLOEXEC;
  if (S_ISREG(st.st_mode)) flags |= O_TRUNC;
  // A FIFO without a reader would block the open for ever; a reader that
  // left makes writes fail instead of killing the process.
  if (S_ISFIFO(st.st_mode)) flags |= O_NONBLOCK;
  const int fd = open(path.c_str(), flags);
  if (fd < 0) return Sys("open " + path, errno);
  // O_NONBLOCK was wanted for the open alone, where a missing reader gives ENXIO. Left on, it
  // would make writes to a full pipe fail with EAGAIN instead of waiting.
  if (S_ISFIFO(st.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // This holds for the whole process, and a write without a reader then returns EPIPE. The socket
  // branch needs no such setting, as it passes MSG_NOSIGNAL with each send.
  signal(SIGPIPE, SIG_IGN);
  return std::unique_ptr<reporter::Output>(new reporter::FdOutput(fd, true));
}

}  // namespace tarnic::npipe
