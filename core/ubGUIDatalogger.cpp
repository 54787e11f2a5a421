/*
 * Keeps the program-wide map from screen names to GUI classes, with one mutex for registering and
 * lookup. An unknown name yields an empty reference.
 */
#include "core/ubGUIDatalogger.h"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace zuv {

namespace {
std::mutex& registryMutex() {
  // Built on first use, so registering also works during static initialisation.
  static std::mutex m;
  return m;
}
std::map<std::string, TFrameRef, std::less<>>& registry() {
  static std::map<std::string, TFrameRef, std::less<>> r;
  return r;
}
}  // namespace

void RegisterGuiClass(TScreenName name, TFrameRef ref) {
  std::lock_guard l(registryMutex());
  registry()[std::string(name.Text())] = ref;
}

TFrameRef FindGuiClass(TScreenName name) {
  std::lock_guard l(registryMutex());
  const auto it = registry().find(name.Text());
  return it == registry().end() ? TFrameRef{} : it->second;
}

}  // namespace zuv
