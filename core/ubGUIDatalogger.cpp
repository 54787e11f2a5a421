#include "core/ubGUIDatalogger.h"

#include <map>
#include <mutex>

namespace zuv {

namespace {
std::mutex& registryMutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, TFrameRef>& registry() {
  static std::map<std::string, TFrameRef> r;
  return r;
}
}  // namespace

void RegisterGuiClass(const std::string& name, TFrameRef ref) {
  std::lock_guard l(registryMutex());
  registry()[name] = ref;
}

TFrameRef FindGuiClass(const std::string& name) {
  std::lock_guard l(registryMutex());
  const auto it = registry().find(name);
  return it == registry().end() ? TFrameRef{} : it->second;
}

}  // namespace zuv
