// What the tool bridge costs on top of running the tool. Three figures,
// each against a baseline measured in the same run:
//   - the lock query ("protection status") through the bridge against
//     posix_spawn of the same tool command whose output is drained unparsed;
//   - the read-out order of one recording of 100,000 values into a .zuvrec
//     file against the same tool read-out with its events drained;
//   - the setup write order (name and port rules) against the tool runs it
//     makes, each with its lock query, spawned back to back.
// The ratios are printed last.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ubController.h"
#include "drivers/serial/uSerialReadout.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "drivers/zuv880/uSettingsZUV880.h"
#include "tests/core/framework_support.h"
#include "tests/sim/zuv880/flash/attach.h"
#include "tests/sim/zuv880/settings/settingsstore.h"
#include "tests/sim/zuv880/sim.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Runs the tool with its output on a pipe that is read and thrown away.
void SpawnDrained(const std::vector<std::string>& args) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, p[1], 1);
  posix_spawn_file_actions_adddup2(&fa, p[1], 2);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(p[1]);
  char buf[65536];
  while (read(p[0], buf, sizeof buf) > 0) {
  }
  close(p[0]);
  int st = 0;
  waitpid(pid, &st, 0);
}

zuvsim::Logger ZUV880Logger() {
  zuvsim::Logger l = zuvsim::DefaultLogger();
  l.swNumber = zuv::kZUV880ClassID;
  return l;
}

zuvsim::FlashStore BigStore() {
  zuvsim::FlashStore fs(1024 * zuvsim::kPage);
  zuvsim::SimRecording r;
  r.startSec = 36000000;
  r.startPage = 0;
  r.rows = 50000;  // two internal channels: 100,000 values
  r.periodTenths = 10;
  r.value = [](std::uint32_t row, std::size_t ch) { return float(row % 1000) * 0.25f + float(ch); };
  fs.Add(r);
  return fs;
}

}  // namespace

int main() {
  const std::string tool = ZUV880_TARNIC;
  zuv::TCliZUV880::SetToolPath(tool);
  zuv::RegisterZUV880();
  namespace fs = std::filesystem;
  // The tool keeps its signing key in a configuration folder of the run.
  char configTemplate[] = "/tmp/bench_zuv880_config_XXXXXX";
  if (!mkdtemp(configTemplate)) return 1;
  const std::string config = configTemplate;
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  zuvsim::Simulator sim{ZUV880Logger()};
  zuvsim::SettingsAttachment settings{sim, zuvsim::SettingsState{}};
  settings.Edit([](zuvsim::SettingsState& s) {
    s.role = 2;
    s.locked = false;
    const char key[] = "ZUV880 settings signing key!";
    s.signingKey.assign(key, key + sizeof key - 1);
  });
  zuvsim::FlashAttachment flash{sim, BigStore()};

  // Lock query.
  const int kQueries = 20;
  auto t0 = Clock::now();
  for (int i = 0; i < kQueries; ++i)
    SpawnDrained({tool, "--machine-readable", "--port", sim.Path(), "protection", "status"});
  const double spawnQ = Seconds(Clock::now() - t0);
  t0 = Clock::now();
  int unlocked = 0;
  for (int i = 0; i < kQueries; ++i) {
    zuv::TCliZUV880 cli;
    if (cli.QueryProtection(sim.Path(), nullptr) == zuv::cpdLoggerUnlocked) ++unlocked;
  }
  const double bridgeQ = Seconds(Clock::now() - t0);

  // Read-out.
  const fs::path dir = fs::temp_directory_path() / ("bench_zuv880_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const auto readout = std::make_shared<zuv::TReadoutConfiguration>(dir.string() + "/");
  zuv::TZuvPort port;
  port.comport = sim.Path();
  port.useCLI = true;
  port.id_class = zuv::kZUV880ClassID;
  port.id_ver_pc = 0x0104;
  port.id_sn = 123456;
  port.CliDetection = zuv::cpdLoggerUnlocked;
  zuv::TControllerList list;
  bool isNew = false;
  auto* c = dynamic_cast<zuv::TControllerZUV880*>(list.addZuv(port, isNew));
  if (!c) {
    std::printf("no ZUV880 controller\n");
    return 1;
  }
  c->setActivePort(true);
  zuv::test::GuiLoop gui{[&](int id) -> zuv::TBaseController* { return list.findController(id); }};
  zuv::MessageQueue& frame = gui.newWindow();
  auto run = [&](zuv::TOrder o) {
    c->startOrder(o, frame.handle(), o == zuv::orderRecordsReadout ? readout : nullptr);
    gui.pumpUntil([&] { return !c->HasPendingWork(); }, 120000);
  };
  run(zuv::orderReadInitialInfo);
  run(zuv::orderRecordsList);
  if (c->RecordInfoList()->Count() != 1) {
    std::printf("record list not read\n");
    return 1;
  }
  t0 = Clock::now();
  SpawnDrained({tool, "--machine-readable", "--port", sim.Path(), "record", "rdl", "1"});
  const double spawnR = Seconds(Clock::now() - t0);
  c->RecordInfoList()->Items(0)->bSelected = true;
  t0 = Clock::now();
  run(zuv::orderRecordsReadout);
  const double bridgeR = Seconds(Clock::now() - t0);
  const bool wrote = c->ReadoutFileList().size() == 1 && fs::file_size(c->ReadoutFileList()[0]) > 0;

  // Setup write: a new name and all eight port rules each time.
  run(zuv::orderReadSetup);
  const int kWrites = 5;
  int written = 0;
  t0 = Clock::now();
  for (int i = 0; i < kWrites; ++i) {
    zuv::TZUV880& s = *c->ZUVSetup();
    const std::string name = "Bench " + std::to_string(i);
    s.FSettingsDeviceName = name;
    s.ConfigSections().Device().isChanged = true;
    for (int p = 0; p < 8; ++p) s.FVamoPortRules.Set(p, i % 2 ? "10s" : "30s");
    s.ConfigSections().RecordSection().isChanged = true;
    run(zuv::orderWriteSetup);
    if (c->ZUVSetup()->FSettingsDeviceName == name && !c->ZUVSetup()->ConfigSections().Changed()) ++written;
  }
  const double bridgeW = Seconds(Clock::now() - t0);
  // The same tool runs: every command after its lock query.
  const std::string file = config + "/settings.json";
  std::ofstream(file) << c->ZUVSetup()->FSettingsJson;
  const std::vector<std::vector<std::string>> commands = {
      {"record", "st"},   {"info"},          {"settings", "validate", file}, {"settings", "write", file},
      {"settings", "apply"}, {"time", "set"}, {"info"},                        {"time", "get"},
      {"settings", "read"},  {"vamo", "ls", "--all"}, {"vamo", "i", "1234"}};
  t0 = Clock::now();
  for (int i = 0; i < kWrites; ++i) {
    for (const auto& cmd : commands) {
      SpawnDrained({tool, "--machine-readable", "--port", sim.Path(), "protection", "status"});
      std::vector<std::string> args = {tool, "--machine-readable", "--port", sim.Path()};
      args.insert(args.end(), cmd.begin(), cmd.end());
      SpawnDrained(args);
    }
  }
  const double spawnW = Seconds(Clock::now() - t0);
  list.Clear();
  fs::remove_all(dir);
  fs::remove_all(config);

  std::printf("lock query: %d runs, tool alone %.3f s, through the bridge %.3f s (%d unlocked)\n", kQueries, spawnQ,
              bridgeQ, unlocked);
  std::printf("read-out of 100000 values: tool alone %.3f s, order into .zuvrec %.3f s (%s)\n", spawnR, bridgeR,
              wrote ? "file written" : "NO FILE");
  std::printf("ratio lock query bridge/tool: %.2f (goal <= 1.2)\n", bridgeQ / spawnQ);
  std::printf("setup write: %d orders, tool runs alone %.3f s, orders %.3f s (%d written)\n", kWrites, spawnW, bridgeW,
              written);
  std::printf("ratio read-out order/tool: %.2f (goal <= 1.5)\n", bridgeR / spawnR);
  std::printf("ratio setup write order/tool: %.2f (goal <= 1.15)\n", bridgeW / spawnW);
  return 0;
}
