// One running instance per name. Windows programs guard this with a named
// mutex and then look for the first instance's window to raise it; here the
// guard is an exclusive flock on a lock file named after the mutex in the
// per-user runtime folder, and the "raise your window" request travels over
// a Unix domain socket beside it that the first instance listens on.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace zuv {

// The per-user runtime folder, with a trailing '/': $XDG_RUNTIME_DIR when
// it is ours with mode 0700, else the 0700 folder "zuv-runtime" in the
// user's cache folder ($XDG_CACHE_HOME or ~/.cache; /tmp/zuv-<uid> only
// without a home folder). Throws std::system_error, naming the folder and
// why it cannot be used, when neither is private.
std::string RuntimeFolder();

// A file name made from any mutex name: characters outside [A-Za-z0-9._-]
// become '_', so a name with blanks or slashes cannot leave the folder.
std::string RuntimeFileName(const std::string& name);

class TSingleInstance {
 public:
  // Takes the lock for `name` (non-blocking). Owned() tells whether this
  // object holds it; the lock is released when the object goes away (or the
  // process ends, whichever comes first).
  explicit TSingleInstance(const std::string& name, std::string folder = {});
  ~TSingleInstance();
  TSingleInstance(const TSingleInstance&) = delete;
  TSingleInstance& operator=(const TSingleInstance&) = delete;

  bool Owned() const { return FFd >= 0; }

  // As the owner: listen for raise requests of later instances; onRaise
  // runs on a listener thread, once per request.
  void ListenForRaise(std::function<void()> onRaise);

  // As a later instance: ask the owner to show its window. False when no
  // owner listens.
  bool RequestRaise() const;

 private:
  std::string FLockPath, FSocketPath;
  int FFd = -1;
  int FListenFd = -1;
  std::atomic<bool> FStop{false};
  std::thread FListener;
};

}  // namespace zuv
