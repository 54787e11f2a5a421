// The entry in-process, with a port lister in place of udev, since a
// pseudo-terminal has no USB ids.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "tarnic/internal/app/cli/entry.h"
#include "tests/sim/zuv880/sim.h"

using namespace tarnic;
using namespace tarnic::cli;

namespace {

// Drives the command-line entry in-process. RunIt hands Main in-memory outputs and a fixed port
// list, then returns the exit code and both texts as one Out. Logger dresses a simulator's
// pseudo-terminal path with USB ids, so discovery can pick it and the command then talks to the
// simulator behind it. The argument pre-scans, serial normalising and version text are called
// directly, without Main.
struct Out {
  int code;
  std::string out, err;
};

// The outputs are passed as plain pointers to locals, so their text is read only after Main has
// returned. The lister keeps its own copy of the ports.
Out RunIt(std::vector<std::string> args, std::vector<serial::PortDetails> ports) {
  reporter::StringOutput out, err;
  Env env;
  env.out = &out;
  env.err = &err;
  env.lister = [ports]() -> Result<std::vector<serial::PortDetails>> { return ports; };
  const int code = Main(args, env, BuildInfo{}, false);
  return {code, out.str(), err.str()};
}

serial::PortDetails Logger(const std::string& path, const std::string& sn) {
  return {path, true, "37E3", "0015", sn, "ZUV880 Logger"};
}

TEST(Discovery, ListShowsOnlyZuv880) {
  const std::vector<serial::PortDetails> ports = {
      Logger("/dev/ttyACM0", "456"), {"/dev/ttyUSB0", true, "0403", "6001", "A1", "FT232R"}};
  auto r = RunIt({"list"}, ports);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "- /dev/ttyACM0: ZUV880 Logger - SN456\n");
  r = RunIt({"ls", "--json"}, ports);
  EXPECT_EQ(nlohmann::json::parse(r.out)[0],
            nlohmann::json::parse(R"({"port":"/dev/ttyACM0","vid":"37E3","pid":"0015","serial":"456","product":"ZUV880 Logger"})"));
  // With no ports the text form prints nothing, but the JSON form still prints an empty array, so
  // a reader can parse the output either way.
  r = RunIt({"list"}, {});
  EXPECT_EQ(r.out, "");
  r = RunIt({"list", "--json"}, {});
  EXPECT_EQ(r.out, "[]\n");
}

TEST(Discovery, ChoosesByUsbSerialAndWarnsOnSeveral) {
  setenv("TZ", "UTC", 1);
  zuvsim::Simulator a, b;
  {
    // Only b's serial is changed, under the simulator's mutex. The two devices then answer
    // differently, which shows which one was opened.
    std::lock_guard<std::mutex> lk(b.mutex());
    b.logger().serial = 456;
  }
  const std::vector<serial::PortDetails> ports = {Logger(a.Path(), "123"), Logger(b.Path(), "456")};
  auto r = RunIt({"--json", "info"}, ports);
  ASSERT_EQ(r.code, 0) << r.err;
  // The first port carries USB serial 123, yet the answer is 123456: the value comes from the
  // device, not from the port list.
  EXPECT_EQ(nlohmann::json::parse(r.out)["serial"], 123456);
  EXPECT_EQ(r.err, "Multiple ZUV880 devices found; using the first one. Use --serial or --port to select a specific device.\n");

  r = RunIt({"--json", "info", "--sn", " sn#456 "}, ports);
  EXPECT_EQ(nlohmann::json::parse(r.out)["serial"], 456);
  EXPECT_EQ(r.err, "");

  // In machine-readable mode the warning moves from stderr into the event stream on stdout.
  r = RunIt({"--machine-readable", "info"}, ports);
  EXPECT_NE(r.out.find(R"({"type":"warning","data":{"message":"Multiple ZUV880)"), std::string::npos);

  // The blank after SN survives normalising, so " 456" matches neither port.
  r = RunIt({"info", "--serial", "SN 456"}, ports);
  EXPECT_EQ(r.err, "no ZUV880 device found\n");
}

TEST(Discovery, NormalisesSerialNumbers) {
  for (const char* s : {"SN123", "sn#123", "#123", " 123 "}) EXPECT_EQ(NormaliseSerial(s), "123") << s;
  // Outer blanks go before the prefix does, and what follows the prefix is not trimmed again.
  EXPECT_EQ(NormaliseSerial("SN 123"), " 123");
}

TEST(Entry, PreScans) {
  EXPECT_TRUE(InternalArgument({"info", "--internal"}));
  EXPECT_FALSE(InternalArgument({"--internal=true"}));
  // Both spellings set the same value and the later one wins.
  EXPECT_EQ(StdoutPipeArgument({"--stdout-pipe", "a", "--stdout=b"}).value, "b");
  EXPECT_EQ(StdoutPipeArgument({"--", "--stdout-pipe="}).value, "");
  EXPECT_EQ(StdoutPipeArgument({"--stdout", "--json"}).err.text(), "--stdout requires a pipe path");
  EXPECT_TRUE(MachineReadableArgument({"--machine-readable"}));
  EXPECT_FALSE(MachineReadableArgument({"--machine-readable", "--machine-readable=false"}));
  // A value that is no boolean leaves the earlier setting standing, while a plain false overrides
  // it.
  EXPECT_TRUE(MachineReadableArgument({"--machine-readable", "--machine-readable=maybe"}));
  EXPECT_FALSE(MachineReadableArgument({"--", "--machine-readable"}));
}

TEST(Entry, VersionComposition) {
  setenv("TZ", "UTC", 1);
  BuildInfo b;
  b.gitVersion = "v1.2-0-g3fa9d";
  EXPECT_EQ(GenVersion(b).Version, "v1.2");
  // Five commits past the tag become a third number, v1.2.5; zero commits leave the tag alone, and
  // text of another shape passes unchanged.
  b.gitVersion = "v1.2-5-g3fa9d";
  EXPECT_EQ(GenVersion(b).Version, "v1.2.5");
  b.gitVersion = "nightly";
  EXPECT_EQ(GenVersion(b).Version, "nightly");
  // Without a git version the text falls back to v1.0 and the revision: seven digits plus -dirty
  // when modified, all sixteen when not.
  b.gitVersion.clear();
  b.revision = "0123456789abcdef";
  b.modified = "true";
  b.toolchain = "GNU 12.2.0";
  b.buildTime = "2025-03-05T14:02:09+01:00";
  const auto v = GenVersion(b);
  EXPECT_EQ(v.VersionString, "v1.0 (0123456-dirty) (GNU 12.2.0) (Wed Mar  5 13:02:09 UTC 2025)");
  EXPECT_EQ(v.ToJson()["build_time"], "2025-03-05T14:02:09+01:00");
  b.modified = "false";
  // A build time that can't be parsed drops out of the text, while the JSON gives the zero time.
  b.buildTime = "yesterday";
  EXPECT_EQ(GenVersion(b).VersionString, "v1.0 (0123456789abcdef) (GNU 12.2.0)");
  EXPECT_EQ(GenVersion(b).ToJson()["build_time"], "0001-01-01T00:00:00Z");
}

TEST(Entry, AliasesRunTheNamedCommand) {
  zuvsim::Simulator sim;
  // The port list is empty, so these runs depend on -p alone. The start event names the full
  // command, not the alias typed.
  auto r = RunIt({"--machine-readable", "sensor", "ch", "-p", sim.Path()}, {});
  EXPECT_NE(r.out.find(R"({"type":"start","data":{"command":"sensor channels","version":1}})"), std::string::npos);
  r = RunIt({"--machine-readable", "vamo", "ls", "--all", "-p", sim.Path()}, {});
  EXPECT_NE(r.out.find(R"("command":"vamo list")"), std::string::npos);
  EXPECT_EQ(r.code, 0);
}

}  // namespace
