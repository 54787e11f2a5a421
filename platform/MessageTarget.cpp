/*
 * Each target enters itself in one process-wide table under a fresh number when constructed and
 * leaves it on destruction; a sender's number is looked up there and the message handed to that
 * object's post(). MessageQueue is a target that stores messages under its own mutex until a
 * reader takes them, oldest first. The table's lock is taken before the queue's, and the queue
 * never takes the table's lock while holding its own.
 */
#include "platform/MessageTarget.h"

#include <chrono>
#include <map>
#include <string>
#include <unordered_map>

namespace zuv {
namespace {

// One registry for all targets. It is locked for the whole of a post, so a
// target cannot be torn down under a sender; post() implementations only
// queue, so the lock is held briefly.
struct Registry {
  // Recursive, so that a post() running under the lock may itself call IsWindow() or
  // PostToWindow().
  std::recursive_mutex mutex;
  std::unordered_map<WindowHandle, MessageTarget*> targets;
  // Numbers only go up, so a stale handle does not reach a later target.
  WindowHandle next = 1;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

MessageTarget::MessageTarget() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  handle_ = r.next++;
  r.targets.emplace(handle_, this);
}

MessageTarget::~MessageTarget() { detachHandle(); }

void MessageTarget::detachHandle() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.targets.erase(handle_);
}

bool IsWindow(WindowHandle window) {
  if (window == 0) return false;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  return r.targets.count(window) != 0;
}

PostResult PostToWindow(WindowHandle window, std::uint32_t msg, WParam wparam, LParam lparam) {
  if (window == 0) return PostResult::failed;
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.targets.find(window);
  if (it == r.targets.end()) return PostResult::failed;
  return it->second->post(msg, wparam, lparam);
}

std::uint32_t RegisterWindowMessageId(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::uint32_t, std::less<>> ids;
  std::lock_guard lock(mutex);
  auto it = ids.find(name);
  if (it != ids.end()) return it->second;
  // Names are never removed, so the count is the next free offset: the first name gets 0xC000, the
  // second 0xC001.
  const auto id = static_cast<std::uint32_t>(0xC000 + ids.size());
  ids.emplace(std::string(name), id);
  return id;
}

PostResult MessageQueue::post(std::uint32_t msg, WParam wparam, LParam lparam) {
  {
    std::lock_guard lock(mutex_);
    if (capacity_ > 0 && queue_.size() >= capacity_) return PostResult::queueFull;
    queue_.push_back({msg, wparam, lparam});
  }
  cv_.notify_one();
  return PostResult::posted;
}

std::optional<MessageQueue::Message> MessageQueue::tryTake() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  Message m = queue_.front();
  queue_.pop_front();
  return m;
}

std::optional<MessageQueue::Message> MessageQueue::take(int timeoutMs) {
  std::unique_lock lock(mutex_);
  // The condition is tested again after a wake-up, so a spurious one, or a message another reader
  // took first, does not end the wait early.
  if (!cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !queue_.empty(); }))
    return std::nullopt;
  Message m = queue_.front();
  queue_.pop_front();
  return m;
}

std::size_t MessageQueue::size() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void MessageQueue::setCapacity(std::size_t capacity) {
  std::lock_guard lock(mutex_);
  // Lowering it drops nothing; post() refuses until enough waiting messages are taken.
  capacity_ = capacity;
}

}  // namespace zuv
