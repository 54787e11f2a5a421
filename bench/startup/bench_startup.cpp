// Start to the first paint of the main window: Dovrane against a bare Qt
// program that shows an empty QMainWindow, both started the same way (a
// fresh process, the same probe plugin, the same environment), in turns,
// under the offscreen platform and under Xvfb. Each start gets fresh
// settings folders after a first run that stored them, as at a user's
// later starts. The medians and their ratio are printed, the ratio last.
// Beside them the floor that no code of Dovrane's can go below: the bare
// program with every shared library Dovrane loads, and that with one line
// of text in its window (the first text of a process loads the fonts).
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr int kRounds = 10;

long long MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdoutFd = -1) {
  std::vector<char*> a, e;
  for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
  e.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&fa, stdoutFd, 1);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// The environment of a start: ours without the simulator seams, with the
// probe, the platform, and private settings folders.
std::vector<std::string> StartEnv(const fs::path& home, const std::string& platform, const std::string& display,
                                  const fs::path& out, const std::string& preload) {
  std::vector<std::string> env;
  for (char** p = environ; *p; ++p) {
    const std::string s = *p;
    const std::string name = s.substr(0, s.find('='));
    if (name.rfind("ZUV_", 0) == 0 || name.rfind("XDG_", 0) == 0 || name.rfind("QT_", 0) == 0 || name == "HOME" ||
        name == "DISPLAY" || name == "WAYLAND_DISPLAY")
      continue;
    env.push_back(s);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
  env.push_back("XDG_DATA_HOME=" + (home / "data").string());
  env.push_back("XDG_DOCUMENTS_DIR=" + (home / "docs").string());
  env.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
  env.push_back("QT_QPA_PLATFORM=" + platform);
  if (!display.empty()) env.push_back("DISPLAY=" + display);
  env.push_back("QT_PLUGIN_PATH=" ZUV_PROBE_DIR);
  env.push_back("QT_QPA_GENERIC_PLUGINS=zuvstartupprobe");
  env.push_back("ZUV_STARTUP_PROBE_OUT=" + out.string());
  if (!preload.empty()) env.push_back("LD_PRELOAD=" + preload);
  return env;
}

// Milliseconds from the spawn to the probe's note; nullopt when the
// program ended without painting a main window or took over 30 s.
// `preload` and `text` make the floor: libraries loaded before the bare
// program, a text shown in its window.
std::optional<double> TimeStart(const std::string& exe, const fs::path& home, const std::string& platform,
                                const std::string& display, const std::string& preload = {},
                                const std::string& text = {}) {
  for (const char* d : {"config", "data", "docs", "run"}) fs::create_directories(home / d);
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  const fs::path out = home / "probe.txt";
  fs::remove(out);
  const auto env = StartEnv(home, platform, display, out, preload);
  std::vector<std::string> argv{exe};
  if (!text.empty()) argv.push_back(text);
  const long long t0 = MonotonicNs();
  const pid_t pid = Spawn(argv, env);
  if (pid < 0) return std::nullopt;
  int status = 0;
  bool done = false;
  for (int i = 0; i < 30000 && !done; ++i) {
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) done = true;
    else ::usleep(1000);
  }
  if (!done) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return std::nullopt;
  }
  std::ifstream in(out);
  long long t1 = 0;
  if (!(in >> t1)) return std::nullopt;
  return static_cast<double>(t1 - t0) / 1e6;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Starts Xvfb on a free display; empty when there is none.
std::string StartXvfb(pid_t& pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<std::string> env;
  for (char** p = environ; *p; ++p) env.emplace_back(*p);
  std::string xvfb;
  for (const char* d : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(d, X_OK) == 0) xvfb = d;
  if (xvfb.empty()) {
    close(fds[0]);
    close(fds[1]);
    return {};
  }
  pid = Spawn({xvfb, "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, env, fds[1]);
  close(fds[1]);
  std::string num;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') num += c;
  close(fds[0]);
  if (pid < 0 || num.empty()) return {};
  return ":" + num;
}

// Every shared library the program loads, as the dynamic loader lists them
// (asked as ldd asks it), joined for LD_PRELOAD.
std::string LoadedLibraries(const std::string& exe) {
  std::string list;
  FILE* p = ::popen(("LD_TRACE_LOADED_OBJECTS=1 '" + exe + "'").c_str(), "r");
  if (p == nullptr) return list;
  char line[4096];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::istringstream in(line);
    std::string name, arrow, path;
    if (in >> name >> arrow >> path && arrow == "=>" && path.front() == '/')
      list += (list.empty() ? "" : ":") + path;
  }
  ::pclose(p);
  return list;
}

struct Result {
  double dovrane = 0, bare = 0, libraries = 0, librariesText = 0;
  bool ok = false;
};

Result Measure(const std::string& platform, const std::string& display, const fs::path& root,
               const std::string& libraries) {
  Result r;
  std::vector<double> dov, bare, libs, libsText;
  const fs::path homeD = root / (platform + "-dovrane"), homeB = root / (platform + "-bare");
  // A first start of each stores its settings; it is not counted.
  TimeStart(ZUV_DOVRANE_EXE, homeD, platform, display);
  TimeStart(ZUV_BARE_EXE, homeB, platform, display);
  for (int i = 0; i < kRounds; ++i) {
    const auto b = TimeStart(ZUV_BARE_EXE, homeB, platform, display);
    const auto d = TimeStart(ZUV_DOVRANE_EXE, homeD, platform, display);
    const auto l = TimeStart(ZUV_BARE_EXE, homeB, platform, display, libraries);
    const auto t = TimeStart(ZUV_BARE_EXE, homeB, platform, display, libraries, "Dovrane");
    if (!b || !d || !l || !t) {
      std::printf("%s: a start painted no main window\n", platform.c_str());
      return r;
    }
    bare.push_back(*b);
    dov.push_back(*d);
    libs.push_back(*l);
    libsText.push_back(*t);
  }
  r.dovrane = Median(dov);
  r.bare = Median(bare);
  r.libraries = Median(libs);
  r.librariesText = Median(libsText);
  r.ok = true;
  std::printf("%-9s Dovrane %8.1f ms   bare QMainWindow %7.1f ms   (median of %d)\n", platform.c_str(), r.dovrane,
              r.bare, kRounds);
  std::printf("%-9s floor: bare with Dovrane's libraries %7.1f ms (%.2fx), and a line of text %7.1f ms (%.2fx)\n",
              platform.c_str(), r.libraries, r.libraries / r.bare, r.librariesText, r.librariesText / r.bare);
  return r;
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("bench_startup_" + std::to_string(::getpid()));
  fs::create_directories(root);
  const std::string libraries = LoadedLibraries(ZUV_DOVRANE_EXE);
  const Result off = Measure("offscreen", "", root, libraries);
  pid_t xpid = -1;
  const std::string display = StartXvfb(xpid);
  Result x;
  if (display.empty()) std::printf("xcb       Xvfb is not installed: skipped\n");
  else x = Measure("xcb", display, root, libraries);
  if (xpid > 0) {
    kill(xpid, SIGTERM);
    waitpid(xpid, nullptr, 0);
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  if (off.ok) std::printf("start to first paint, offscreen: Dovrane / bare = %.2fx\n", off.dovrane / off.bare);
  if (x.ok) std::printf("start to first paint, Xvfb:      Dovrane / bare = %.2fx\n", x.dovrane / x.bare);
  return off.ok ? 0 : 1;
}
