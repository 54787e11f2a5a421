// Registered broadcast messages between our programs (the card reader tells
// a running Dovrane that it saved files). The listener is the running
// program: a Unix domain socket named after the message in the per-user
// runtime folder; each connection of a peer of our own user is one message.
// Sending to nobody does nothing.
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace zuv {

class TBroadcastListener {
 public:
  // Listens for `name`; onMessage runs on the listener's thread, once per
  // message. `folder` empty: RuntimeFolder().
  TBroadcastListener(const std::string& name, std::function<void()> onMessage, std::string folder = {});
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

// Sends `name` to its listener; false when none listens.
bool SendBroadcast(const std::string& name, std::string folder = {});

}  // namespace zuv
