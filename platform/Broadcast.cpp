#include "platform/Broadcast.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "platform/SingleInstance.h"

namespace zuv {

namespace {
bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  if (path.size() >= sizeof(addr.sun_path)) return false;
  addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}
}  // namespace

std::string BroadcastSocketPath(const std::string& name, std::string folder) {
  if (folder.empty()) folder = RuntimeFolder();
  if (folder.back() != '/') folder += '/';
  return folder + RuntimeFileName(name) + ".msg";
}

bool BroadcastMessage(const std::string& name, std::uint64_t wparam, std::uint64_t lparam, std::string folder) {
  std::string path;
  try {
    path = BroadcastSocketPath(name, std::move(folder));
  } catch (const std::exception&) {
    return false;
  }
  sockaddr_un addr;
  if (!MakeAddress(path, addr)) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  if (ok) {
    const std::string line = std::to_string(wparam) + " " + std::to_string(lparam) + "\n";
    ok = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }
  ::close(fd);
  return ok;
}

TBroadcastListener::TBroadcastListener(const std::string& name,
                                       std::function<void(std::uint64_t, std::uint64_t)> onMessage,
                                       std::string folder) {
  try {
    FPath = BroadcastSocketPath(name, std::move(folder));
  } catch (const std::exception&) {
    return;
  }
  sockaddr_un addr;
  if (!MakeAddress(FPath, addr)) return;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // A socket nobody answers on is left over from a program that ended
  // without cleaning up; a live one belongs to another listener and stays.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0) {
    ::close(fd);
    return;
  }
  ::unlink(FPath.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return;
  }
  ::chmod(FPath.c_str(), 0600);
  FFd = fd;
  FThread = std::thread([this, onMessage = std::move(onMessage)] {
    while (!FStop) {
      pollfd p{FFd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      const int c = ::accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ucred cred{};
      socklen_t len = sizeof(cred);
      const bool ours = ::getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::getuid();
      std::string line;
      if (ours) {
        // One short line; a sender that does not finish it within a second is dropped.
        char buf[64];
        while (line.size() < 64 && line.find('\n') == std::string::npos) {
          pollfd q{c, POLLIN, 0};
          if (::poll(&q, 1, 1000) <= 0) break;
          const ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          line.append(buf, static_cast<size_t>(n));
        }
      }
      ::close(c);
      std::uint64_t w = 0, l = 0;
      std::istringstream in(line);
      if (ours && line.find('\n') != std::string::npos && (in >> w >> l) && onMessage) onMessage(w, l);
    }
  });
}

TBroadcastListener::~TBroadcastListener() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
  if (FFd >= 0) {
    ::close(FFd);
    ::unlink(FPath.c_str());
  }
}

}  // namespace zuv
