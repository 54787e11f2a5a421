/*
 * Lists executable files as menu items, starts programs detached from this process, and formats
 * the local time zone. Listing scans the given folder and then each direct subfolder through one
 * helper, so both levels follow the same file test and sort order. Opening a target goes through
 * the same spawn routine as a tool, so its success means that the opener was started, not that the
 * target was shown.
 */
#include "shell/ubExternalTools.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

extern char** environ;

namespace zuv::shell {
namespace fs = std::filesystem;

namespace {
std::vector<fs::path> ExecutablesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // A separate error code per entry lets an unreadable entry be skipped; an error in ec would
    // end the whole scan.
    std::error_code e2;
    if (!it->is_regular_file(e2)) continue;
    if (::access(it->path().c_str(), X_OK) == 0) out.push_back(it->path());
  }
  // Directory iteration has no defined order, so the sort is what keeps the list the same from
  // call to call.
  std::sort(out.begin(), out.end());
  return out;
}
}  // namespace

std::vector<TExternalToolItem> ListExternalTools(const std::string& folder) {
  std::vector<TExternalToolItem> items;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return items;
  for (const auto& p : ExecutablesIn(folder)) items.push_back({p.string(), p.stem().string(), ""});
  std::vector<fs::path> subs;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code e2;
    if (it->is_directory(e2)) subs.push_back(it->path());
  }
  std::sort(subs.begin(), subs.end());
  for (const auto& d : subs)
    for (const auto& p : ExecutablesIn(d)) items.push_back({p.string(), p.stem().string(), d.filename().string()});
  return items;
}

bool SpawnDetached(const std::string& program, const std::vector<std::string>& args) {
  // The pointers borrow the strings of program and args, which outlive the spawn call; the list
  // must end with a null pointer.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // A name without a slash, such as xdg-open, is looked up in PATH; one with a slash is used as a
  // path.
  const int rc = program.find('/') == std::string::npos
                     ? posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ)
                     : posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  // Someone must reap it; the program does not wait for its tools.
  std::thread([pid] {
    // The pid is captured by value because the detached thread outlives this call. An interrupted
    // wait is repeated; any other result ends the thread.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

bool OpenWithDesktop(const std::string& target) { return SpawnDetached("xdg-open", {target}); }

std::string TimeZoneLine() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  long off = local.tm_gmtoff;
  const char sign = off < 0 ? '-' : '+';
  // The sign is taken off first so that the divisions work on a positive number: -12600 seconds
  // gives " (-03:30:00)".
  if (off < 0) off = -off;
  char buf[64];
  std::snprintf(buf, sizeof buf, " (%c%02ld:%02ld:%02ld)", sign, off / 3600, (off / 60) % 60, off % 60);
  return std::string(local.tm_zone ? local.tm_zone : "") + buf;
}

}  // namespace zuv::shell
