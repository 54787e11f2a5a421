// Registered messages between programs (the card reader telling Dovrane
// that new files are there). The listener is the running program: it owns
// a Unix domain socket named after the message in the per-user runtime
// folder and accepts one line "<wparam> <lparam>\n" per sender, from
// processes of our own uid only. Sending when nobody listens does nothing.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace zuv {

// The socket path of a message name in `folder` (RuntimeFolder() when empty).
std::string BroadcastSocketPath(const std::string& name, std::string folder = {});

// Posts the message to the program listening for `name`; false when none
// listens (no error: nothing waits for an answer).
bool BroadcastMessage(const std::string& name, std::uint64_t wparam, std::uint64_t lparam,
                      std::string folder = {});

class TBroadcastListener {
 public:
  // onMessage runs on the listener's thread, once per message received.
  TBroadcastListener(const std::string& name, std::function<void(std::uint64_t, std::uint64_t)> onMessage,
                     std::string folder = {});
  ~TBroadcastListener();
  TBroadcastListener(const TBroadcastListener&) = delete;
  TBroadcastListener& operator=(const TBroadcastListener&) = delete;
  bool Listening() const { return FFd >= 0; }

 private:
  std::string FPath;
  int FFd = -1;
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

}  // namespace zuv
