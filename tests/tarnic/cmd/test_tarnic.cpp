// The tarnic program against the ZUV880 simulator, in plain, JSON and
// machine-readable runs.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fstream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/sim/zuv880/sim.h"
#include "tests/tarnic/cmd/run.h"

using tarnictest::Run;
using tarnictest::Tarnic;
using Json = nlohmann::json;

namespace {

// Parses the program's output as one JSON value for each line and keeps their order. Json::parse()
// throws on a line that is not JSON, a blank one included, so stray plain text in the stream fails
// the calling test. Empty output gives an empty vector, and the newline that ends the last line
// adds no extra entry.
std::vector<Json> Events(const std::string& out) {
  std::vector<Json> ev;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) ev.push_back(Json::parse(line));
  return ev;
}

// Reduces the events to their "type" values in order, so one comparison with a list checks number,
// order and kind at once. The events are const here, so operator[] cannot add a missing key: each
// event passed in must have a "type".
std::vector<std::string> Types(const std::vector<Json>& ev) {
  std::vector<std::string> t;
  for (auto& e : ev) t.push_back(e["type"]);
  return t;
}

// GoogleTest builds a new fixture for each TEST_F, so statuses, counters and logger edits made on
// sim in one test do not reach the next. Within one test they add up over the runs.
class TarnicTest : public ::testing::Test {
 protected:
  // Runs the program against the simulator. The port goes behind the caller's arguments, so the
  // flags and subcommands under test stay in the places where the test put them. Tests that need
  // no port, or a condition for stopping, call Tarnic() directly.
  tarnictest::Run T(std::vector<std::string> args) {
    args.push_back("--port");
    args.push_back(sim.Path());
    return Tarnic(args);
  }
  // Changes the simulated logger under the simulator's mutex. The lock is held while f runs and
  // std::mutex is not recursive, so f must not call Edit() or lock sim.mutex() itself.
  template <class F>
  void Edit(F f) {
    std::lock_guard<std::mutex> lk(sim.mutex());
    f(sim.logger());
  }
  zuvsim::Simulator sim;
};

TEST(TarnicProgram, HelpAndVersion) {
  auto r = Tarnic({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("ZUV880 Command Line Interface"), std::string::npos);
  EXPECT_NE(r.out.find("vamo"), std::string::npos);
  // A command group without a subcommand prints its help and counts as success, not as a usage
  // error.
  r = Tarnic({"sensor"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("channels"), std::string::npos);
  r = Tarnic({"help", "vamo", "list"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("--all"), std::string::npos);

  r = Tarnic({"--version"});
  EXPECT_EQ(r.code, 0);
  // rfind() with position 0 can match at index 0 and nowhere else, which makes it a test for a
  // prefix. The other rfind(..., 0) checks here work the same way.
  EXPECT_EQ(r.out.rfind("Tarnic version v", 0), 0u) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  r = Tarnic({"--version", "--json"});
  EXPECT_TRUE(Json::parse(r.out).contains("build_time"));
  r = Tarnic({"--machine-readable", "--version"});
  auto ev = Events(r.out);
  EXPECT_EQ(Types(ev), (std::vector<std::string>{"start", "output", "end"}));
  EXPECT_EQ(ev[0]["data"]["command"], "version");
  // Compared as parsed JSON, so key order and spacing do not matter, but an additional or missing
  // key fails.
  EXPECT_EQ(ev[2]["data"], Json::parse(R"({"exit_code":0,"state":"success"})"));
}

TEST(TarnicProgram, HelpIsAnEventWhenMachineReadable) {
  // Each row gives the arguments, the command name expected in the start event and a piece of the
  // help text. The name is that of the command being explained: "help vamo list" reports "vamo
  // list", not "help", and the bare program reports "Tarnic". The last row gets its help without
  // asking for it, because "record" is given nothing more.
  const struct {
    std::vector<std::string> args;
    std::string command, text;
  } cases[] = {
      {{"--machine-readable", "--help"}, "Tarnic", "ZUV880 Command Line Interface"},
      {{"--machine-readable", "help", "vamo", "list"}, "vamo list", "--all"},
      {{"--machine-readable", "sensor", "--help"}, "sensor", "channels"},
      {{"--machine-readable", "record"}, "record", "format"},
  };
  for (const auto& c : cases) {
    auto r = Tarnic(c.args);
    EXPECT_EQ(r.code, 0);
    std::vector<Json> ev;
    // The assignment sits inside the macro because Events() throws on a line that is not JSON;
    // this way the raw output is shown with the failure. ev is declared outside so that the checks
    // below can use it.
    ASSERT_NO_THROW(ev = Events(r.out)) << "every line is one JSON object:\n" << r.out;
    ASSERT_EQ(Types(ev), (std::vector<std::string>{"start", "output", "end"})) << r.out;
    EXPECT_EQ(ev[0]["data"]["command"], c.command);
    EXPECT_EQ(ev[1]["data"]["kind"], "value");
    EXPECT_NE(ev[1]["data"]["value"].get<std::string>().find(c.text), std::string::npos);
    EXPECT_EQ(ev[2]["data"], Json::parse(R"({"exit_code":0,"state":"success"})"));
  }
}

TEST(TarnicProgram, CommandLineErrors) {
  // Outside any action a machine-readable run still gets start, error, end
  // and nothing on standard error.
  auto r = Tarnic({"--machine-readable", "info", "--bogus"});
  EXPECT_EQ(r.code, 1);
  auto ev = Events(r.out);
  ASSERT_EQ(Types(ev), (std::vector<std::string>{"start", "error", "end"}));
  // The bad flag belongs to "info", yet the start event carries the program's own name: the
  // command line was refused before an action ran.
  EXPECT_EQ(ev[0]["data"], Json::parse(R"({"command":"Tarnic","version":1})"));
  EXPECT_NE(ev[1]["data"]["message"].get<std::string>().find("--bogus"), std::string::npos);
  EXPECT_EQ(ev[2]["data"], Json::parse(R"({"exit_code":1,"state":"error"})"));
  EXPECT_EQ(r.err, "");

  // The same mistake in a plain run goes to standard error and leaves standard output empty, the
  // reverse of the machine-readable run above.
  r = Tarnic({"info", "--bogus"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("--bogus"), std::string::npos);
  EXPECT_EQ(r.out, "");

  // A misspelt command is answered with the nearest known one, on a line of its own behind a tab.
  r = Tarnic({"inof"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Did you mean this?\n\tinfo"), std::string::npos) << r.err;

  // Both the sensor id and the port are unusable. Just the exit code is checked, so the test does
  // not depend on which of the two is noticed first.
  r = Tarnic({"sensor", "info", "abc", "--port", "/nonexistent"});
  EXPECT_EQ(r.code, 1);
}

TEST(TarnicProgram, OutputTargetErrors) {
  // Three ways to leave out the path: an empty value after "=", the flag as last argument, and the
  // flag followed by another flag. In the third row "--json" must not be taken for the path. The
  // message names the flag as it was typed.
  const struct { std::vector<std::string> args; std::string err; } cases[] = {
      {{"info", "--stdout-pipe="}, "--stdout-pipe requires a pipe path\n"},
      {{"info", "--stdout"}, "--stdout requires a pipe path\n"},
      {{"--stdout", "--json", "info"}, "--stdout requires a pipe path\n"},
  };
  for (const auto& c : cases) {
    auto r = Tarnic(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // The directory does not exist, so opening fails. The check stops at the prefix and leaves the
  // system's reason after it open.
  auto r = Tarnic({"--stdout-pipe", "/nonexistent/pipe", "reset", "--list-codes"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.rfind("Error opening output file: ", 0), 0u);
  // After a bare "--" the flag is not looked at by the pre-scan.
  r = Tarnic({"reset", "--list-codes", "--", "--stdout-pipe="});
  EXPECT_EQ(r.err.find("requires a pipe path"), std::string::npos);
}

TEST(TarnicProgram, EventStreamThroughSocketAndFile) {
  // mkdtemp() replaces the six X in place, so this must be a writable array and not a pointer to a
  // literal. The name is kept short because sun_path has a small fixed size (108 bytes on Linux);
  // with "/pipe" it comes to 27 characters and the terminating zero.
  char dir[] = "/tmp/tarnic-sockXXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  const std::string path = std::string(dir) + "/pipe";
  const int l = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strcpy(a.sun_path, path.c_str());
  ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Listening starts before the program does. A connection that arrives before the thread reaches
  // accept() then waits in the queue instead of being refused.
  listen(l, 1);
  std::string got;
  // Collects what the program writes until read() returns 0, which happens when the program's end
  // of the socket is closed. The thread is the sole writer of got, and the test reads it after
  // join(), so no lock is needed.
  std::thread t([&] {
    const int c = accept(l, nullptr, nullptr);
    char buf[4096];
    ssize_t n;
    while ((n = read(c, buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    close(c);
  });
  auto r = Tarnic({"--machine-readable", "--stdout-pipe", path, "reset", "--list-codes"});
  t.join();
  close(l);
  EXPECT_EQ(r.code, 0);
  // With an output target given, the events go there and nothing is repeated on standard output.
  EXPECT_EQ(r.out, "");
  auto ev = Events(got);
  ASSERT_EQ(Types(ev), (std::vector<std::string>{"start", "output", "end"}));
  EXPECT_EQ(ev[1]["data"]["value"], "Reset codes:\n 1 - cold\n 2 - warm\n 3 - bootloader\n");

  // A longer file keeps nothing of its old content behind the stream.
  const std::string file = std::string(dir) + "/out.ndjson";
  // The temporary stream is closed at the end of this statement, so all 5000 bytes are in the file
  // before the run. If the program did not cut the file to zero length, the x left behind the
  // events would make Events() throw.
  std::ofstream(file) << std::string(5000, 'x');
  r = Tarnic({"--machine-readable", "--stdout", file, "reset", "--list-codes"});
  EXPECT_EQ(r.code, 0);
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Events(content).size(), 3u);
  // rmdir() removes an empty directory only, so both files go first. Closing the listening socket
  // does not delete its name, hence the unlink() of path as well.
  unlink(file.c_str());
  unlink(path.c_str());
  rmdir(dir);
}

TEST_F(TarnicTest, Info) {
  // Values picked to show the conversions: 1048576 bytes print as 1024kB, and a configTime of
  // 36000 prints as 01:00:00 on 2024-01-01, which is what 36000 tenths of a second after midnight
  // make. netHave and netWant differ so that "(want 6)" is printed.
  Edit([](zuvsim::Logger& l) {
    l.storageSize = 1048576;
    l.netHave = 5;
    l.netWant = 6;
    l.configTime = 36000;
  });
  auto r = T({"info"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Serial: 123456\nName: LAB\nInterface Version: 1\nSoftware Number: 880\nHardware Number: 3\n"
            "Software Version: 1.4.2 (v1.4.2-g1a2b3c4)\nSettings Version: 1\nInternal Storage Size: 1024kB\n"
            "Net Core Version: 5 (want 6)\nConfig Time: 2024-01-01 01:00:00 +0000 UTC\nFree Space: 4096kB\n");
  EXPECT_EQ(r.err, "");

  r = T({"info", "--json"});
  auto j = Json::parse(r.out);
  EXPECT_EQ(j["serial"], 123456);
  EXPECT_EQ(j["config_time"], "2024-01-01T01:00:00Z");
  EXPECT_EQ(j["net_core_version"], Json::parse(R"({"have":5,"want":6})"));

  // A short info answer and no network core version. The JSON value keeps its fields and fills
  // them with zero values, 0 for the free space and the year 1 for the configuration time, while
  // the plain text drops the lines for network core and configuration time.
  Edit([](zuvsim::Logger& l) {
    l.infoLength = 70;
    l.netHave = 0;
  });
  r = T({"--machine-readable", "info"});
  auto ev = Events(r.out);
  ASSERT_EQ(Types(ev), (std::vector<std::string>{"start", "output", "end"}));
  EXPECT_EQ(ev[1]["data"]["value"]["free_space"], 0);
  EXPECT_EQ(ev[1]["data"]["value"]["config_time"], "0001-01-01T00:00:00Z");
  r = T({"info"});
  EXPECT_EQ(r.out.find("Net Core"), std::string::npos);
  EXPECT_EQ(r.out.find("Config Time"), std::string::npos);
}

TEST_F(TarnicTest, DeviceErrorsAndTimeouts) {
  // The device reports failures as negative errno numbers: -13 is EACCES and becomes "Permission
  // denied". Command 1 is the one that "info" sends.
  sim.SetStatus(1, -13);
  auto r = T({"info"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "error on logger: Permission denied\n");
  EXPECT_EQ(r.out, "");
  r = T({"--machine-readable", "info"});
  auto ev = Events(r.out);
  ASSERT_EQ(Types(ev), (std::vector<std::string>{"start", "error", "end"}));
  EXPECT_EQ(ev[1]["data"]["message"], "error on logger: Permission denied");
  EXPECT_EQ(r.err, "");

  // A damaged answer ends the reader; the exchange runs into its time-out
  // and the diagnostics name the frame error.
  sim.SetHandler(1, nullptr);
  sim.CorruptNextResponses(1);
  r = T({"-v", "info"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("ERROR [serial] ReadPkg: invalid CRC"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("waiting for response: context deadline exceeded"), std::string::npos);

  // No answer comes at all now, so this run also ends by time-out. It uses another command, which
  // shows its two-word name in the start event.
  sim.SetSilent(true);
  r = T({"--machine-readable", "-vv", "time", "get"});
  EXPECT_EQ(r.code, 1);
  ev = Events(r.out);
  EXPECT_EQ(ev.front()["data"]["command"], "time get");
  EXPECT_EQ(ev.back()["data"], Json::parse(R"({"exit_code":1,"state":"error"})"));
  bool logged = false;
  // How many log events -vv produces is not fixed, so the stream is checked from its ends, with
  // one search in between for a log event from the serial layer. The error comes directly before
  // the end event, hence size() - 2 below.
  for (auto& e : ev) logged |= e["type"] == "log" && e["data"]["source"] == "serial";
  EXPECT_TRUE(logged);
  EXPECT_EQ(ev[ev.size() - 2]["data"]["message"], "waiting for response: context deadline exceeded");
}

TEST_F(TarnicTest, NoLoggerFound) {
  // Run without T(), so no --port is passed and the program has to look for a logger itself. The
  // simulator is running but is not found that way.
  auto r = Tarnic({"info"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "no ZUV880 device found\n");
  r = Tarnic({"info", "--port", "/nonexistent/ttyACM9"});
  EXPECT_EQ(r.err, "open serial port: '/nonexistent/ttyACM9' - Serial port not found\n");
}

TEST_F(TarnicTest, DebugDiagnosticsStayOffStdout) {
  // The most talkative level together with --json: debug lines must go to standard error, or the
  // JSON on standard output could no longer be parsed.
  auto r = T({"-vvv", "--json", "values"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.err.find("DEBUG [serial] Received response: "), std::string::npos);
  EXPECT_TRUE(Json::parse(r.out).is_array());
}

TEST_F(TarnicTest, Time) {
  // The logger is three seconds behind. diff is the PC's time minus the logger's in nanoseconds,
  // so it comes out positive.
  Edit([](zuvsim::Logger& l) { l.clockOffset = -3; });
  // The PC's time is taken before asking, and the logger counts whole
  // seconds: the difference is 3 s, or 2 s by the rounding, less the
  // seconds the answer took to come on a busy machine.
  const auto asked = static_cast<std::int64_t>(time(nullptr));
  auto r = T({"time", "get", "--json"});
  const auto answered = static_cast<std::int64_t>(time(nullptr));
  ASSERT_EQ(r.code, 0) << r.err;
  auto j = Json::parse(r.out);
  const auto diff = j["diff"].get<std::int64_t>();
  EXPECT_EQ(diff % 1000000000LL, 0) << diff;
  EXPECT_LE(diff, 3000000000LL);
  // A slow answer lets the logger's clock run on and so makes the difference smaller, never
  // larger; the upper bound can stay fixed while the lower one gives way. If the answer took 1 s,
  // anything from (2 - 1) s = 1000000000 up to 3000000000 passes.
  EXPECT_GE(diff, (2 - (answered - asked)) * 1000000000LL);
  r = T({"time", "get"});
  EXPECT_EQ(r.out.rfind("Time on logger: ", 0), 0u);
  EXPECT_NE(r.out.find(" +0000 UTC (diff "), std::string::npos);

  const auto before = static_cast<std::int64_t>(time(nullptr));
  r = T({"time", "set"});
  const auto after = static_cast<std::int64_t>(time(nullptr));
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  // Must be ASSERT: the value is dereferenced next, which needs it to be there. The bounds allow
  // one second on either side for rounding, so with before and after both 100, a set time of 99 to
  // 101 passes.
  ASSERT_TRUE(sim.LastSetTime());
  EXPECT_GE(*sim.LastSetTime(), before - 1);
  EXPECT_LE(*sim.LastSetTime(), after + 1);
}

TEST_F(TarnicTest, Reset) {
  // Without an argument the code defaults to 1, the cold reset.
  auto r = T({"reset"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(sim.ResetCodes(), (std::vector<std::uint8_t>{1}));
  // "0" and "4" lie just outside the valid 1 to 3. "257" would turn into the valid 1 if it were
  // cut to a byte before the range check (257 - 256 = 1), and "-1" must reach the command as a
  // value instead of being rejected as an unknown flag.
  for (const char* bad : {"4", "0", "257", "-1", "abc"}) {
    r = T({"reset", bad});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, std::string("invalid reset code: ") + bad + "\n");
  }
  // Still the single entry from the first run: none of the refused codes was sent.
  EXPECT_EQ(sim.ResetCodes().size(), 1u);
  r = Tarnic({"reset", "--list-codes"});
  EXPECT_EQ(r.out, "Reset codes:\n 1 - cold\n 2 - warm\n 3 - bootloader\n");
  r = T({"--machine-readable", "reset", "2"});
  // A command that succeeds without printing anything yields no output event, so "end" follows
  // "start" directly.
  EXPECT_EQ(Types(Events(r.out)), (std::vector<std::string>{"start", "end"}));
  EXPECT_EQ(sim.ResetCodes().back(), 2);
}

TEST_F(TarnicTest, InternalSensors) {
  // The second sensor is a copy of the first, taken after the channel edits, so the two differ in
  // id, name and readiness alone.
  Edit([](zuvsim::Logger& l) {
    l.sensors[0].baseChannel = 10;
    l.sensors[0].channels.resize(2);
    zuvsim::InternalSensor off = l.sensors[0];
    off.id = 2;
    off.ready = false;
    off.name = "Shock";
    l.sensors.push_back(off);
  });
  auto r = T({"sensor", "ls"});
  EXPECT_EQ(r.out, "Internal sensors:\n 1 - Climate\n 2 - Shock (not available)\n");
  r = T({"--json", "sensor", "list"});
  // Compares the whole object, so a sensor that is not ready must list these three fields and no
  // others.
  EXPECT_EQ(Json::parse(r.out)[1], Json::parse(R"({"id":2,"ready":false,"name":"Shock"})"));

  // Plain text counts channels from one on top of the base: 10 + 0 + 1 = 11 for the first. JSON
  // keeps the zero-based number, so the same channel is 10 there.
  r = T({"sensor", "ch"});
  EXPECT_EQ(r.out, "Internal channels:\n 11: Temperature, T [°C]\n 12: Humidity, RH [%]\n");
  r = T({"--json", "sensor", "channels"});
  auto j = Json::parse(r.out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["channel"], 10);
  EXPECT_EQ(j[1]["display_accuracy"]["fmt"], "%0.1f");

  // The details number channels within the sensor, without the base: 1 and 2 in plain text, but
  // keys "0" and "1" in JSON. That is why key "1" further down is humidity with the unit "%".
  r = T({"sensor", "i", "1"});
  EXPECT_EQ(r.out,
            "Ready: true\nSample period: 1s\nBase channel: 10\nName: Climate\nChannels:\n  1: T, Temperature, °C\n"
            "  2: RH, Humidity, %\nInfo: internal climate sensor\n");
  r = T({"-v", "sensor", "info", "1"});
  EXPECT_NE(r.out.find("Internal Name: sht4x\n"), std::string::npos);
  r = T({"--machine-readable", "sensor", "info", "1"});
  auto ev = Events(r.out);
  EXPECT_EQ(ev[1]["data"]["value"]["channels"]["1"]["unit"], "%");

  r = T({"sensor", "info", "9"});
  EXPECT_EQ(r.err, "invalid sensor id: 9\n");
  r = T({"sensor", "info"});
  EXPECT_EQ(r.err, "no or invalid sensor id\n");
  EXPECT_EQ(r.code, 1);
}

TEST_F(TarnicTest, VamoSensors) {
  // Port 255 marks a sensor that is known but not plugged in. It is put in front of the connected
  // one to show the difference in order: plain text lists the plugged-in sensor first, JSON keeps
  // the logger's order and gives the port as -1.
  Edit([](zuvsim::Logger& l) {
    zuvsim::VamoSensor off = l.vamos[0];
    off.port = 255;
    off.serial = 99;
    off.name = "Old";
    l.vamos.insert(l.vamos.begin(), off);
  });
  auto r = T({"vamo", "ls"});
  EXPECT_EQ(r.out, "Vamo sensors:\n Port 1 - Light - 1234/AEBAGBA\n");
  r = T({"vamo", "ls", "--all"});
  EXPECT_EQ(r.out, "Vamo sensors:\n Port 1 - Light - 1234/AEBAGBA\n        - Old - 99/AEBAGBA\n");
  r = T({"--json", "vamo", "list", "--all"});
  auto j = Json::parse(r.out);
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0]["port"], -1);
  // The hash bytes 1, 2, 3, 4 are AEBAGBA in base32. JSON carries the padded form with "=", plain
  // text and the command line use the form without it.
  EXPECT_EQ(j[1]["uid"], Json::parse(R"({"serial":1234,"hash":"AEBAGBA="})"));

  r = T({"vamo", "i", "1234/AEBAGBA"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "Port: 1\nSample period 1s\nLast plugged in: 2024-01-01 01:00:00 +0000 UTC\nSerial '1234/AEBAGBA'\n"
            "SWNumber: 17\nVersion: 2.3\nName: Light\nChannel(s):\n  1: Illuminance (E) in 'lx'\n");
  const auto reqs = sim.Requests();
  // The request holds the serial as four little-endian bytes, 1234 = 0x04D2 giving D2 04 00 00,
  // followed by the four hash bytes. When the serial is given alone, as in the next run, the hash
  // part is sent as zeros.
  EXPECT_EQ(reqs.back().payload, (std::vector<std::uint8_t>{0xD2, 0x04, 0, 0, 1, 2, 3, 4}));
  r = T({"--json", "vamo", "info", "1234"});
  EXPECT_EQ(Json::parse(r.out)["sw_version_major"], 2);
  EXPECT_EQ(sim.Requests().back().payload, (std::vector<std::uint8_t>{0xD2, 0x04, 0, 0, 0, 0, 0, 0}));

  // A padded hash is refused even though JSON prints one: "=" is the eighth character, byte 7
  // counted from zero. "1234/" fails because the slash announces a hash that is then empty, while
  // "1234" without a slash is accepted above. Serial 0 is not valid.
  const struct { const char* arg; const char* err; } bad[] = {
      {"1234/AEBAGBA=", "invalid hash: illegal base32 data at input byte 7 (AEBAGBA=)\n"},
      {"0/AEBAGBA", "invalid serial number\n"},
      {"x/AEBAGBA", "invalid serial number\n"},
      {"1234/", "invalid hash: too short ()\n"},
  };
  for (const auto& b : bad) {
    r = T({"vamo", "info", b.arg});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, b.err) << b.arg;
  }
  r = T({"vamo", "info"});
  EXPECT_EQ(r.err, "no sensor specified\n");

  r = T({"vamo", "ch"});
  EXPECT_EQ(r.out, "VamoSensor channels:\n- 1234/AEBAGBA\n   1: Illuminance, E [lx]\n");
  r = T({"--json", "vamo", "ch"});
  j = Json::parse(r.out);
  // The unplugged sensor has no entry here. Port and channel are zero-based in JSON, so the 0 in
  // both corresponds to "Port 1" and channel 1 in plain text.
  ASSERT_EQ(j.size(), 1u);
  EXPECT_EQ(j[0]["channels"][0]["channel"], 0);
  EXPECT_EQ(j[0]["port"], 0);
}

TEST_F(TarnicTest, Values) {
  // Numbers print in short form, so a million appears as 1e+06. JSON puts all three readings into
  // one array, the two internal ones first; the Vamo reading at index 2 is identified by its uid.
  auto r = T({"values"});
  EXPECT_EQ(r.out, "Internal Sensors:\n 1: 21.5\n 2: 45.25\nVamo Sensor SN1234:\n 1: 1e+06\n");
  r = T({"--json", "values"});
  auto j = Json::parse(r.out);
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[2]["uid"]["serial"], 1234);
  EXPECT_EQ(j[0]["time"], "2024-01-01T01:00:00Z");
  r = T({"--machine-readable", "values"});
  EXPECT_EQ(Events(r.out)[1]["data"]["value"][1]["value"], 45.25);
  // Status 0 carries no errno, so the message ends after "error on logger" without a reason.
  sim.SetStatus(51, 0);
  r = T({"values"});
  EXPECT_EQ(r.err, "error on logger\n");
}

TEST_F(TarnicTest, OnlineStreamsUntilInterrupt) {
  Edit([](zuvsim::Logger& l) {
    zuvsim::Frame s;
    s.cmd = 0x4002;
    // Read against the event expected below: eight little-endian bytes with 0x8CA0 = 36000 for the
    // time 01:00:00, then 1 for "attached", the serial 1234, the hash bytes 1 to 4, and port 0.
    s.payload = {0xA0, 0x8C, 0, 0, 0, 0, 0, 0, 1, 0xD2, 0x04, 0, 0, 1, 2, 3, 4, 0};
    l.onlinePackets.push_back(s);
    zuvsim::Frame other;
    other.cmd = 0x4014;
    l.onlinePackets.push_back(other);
    // -16 is EBUSY on Linux. The command carries on streaming despite it, whereas -5 in
    // OnlineRefusedByLogger ends the run.
    l.onlineOnStatus = -16;
  });
  // Tarnic() hands the output so far to this predicate; once it holds four full lines, the run is
  // interrupted. 130 is the usual 128 plus 2 for SIGINT. More lines may arrive before the program
  // stops, so the size is checked with GE.
  auto lines = [](const std::string& out) { return std::count(out.begin(), out.end(), '\n') >= 4; };
  auto r = Tarnic({"online", "--port", sim.Path(), "--pretty"}, lines);
  EXPECT_EQ(r.code, 130);
  auto ev = Events(r.out);
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(ev[0]["type"], "measurement");
  EXPECT_EQ(ev[0]["data"]["name"], "Temperature");
  EXPECT_EQ(ev[0]["data"]["unit"], "°C");
  EXPECT_EQ(ev[0]["data"]["value"], 22.25);
  EXPECT_EQ(ev[1]["type"], "sensor");
  EXPECT_EQ(ev[1]["data"], Json::parse(R"({"time":"2024-01-01T01:00:00Z","type":"attached",)"
                                       R"("uid":{"serial":1234,"hash":"AEBAGBA="},"port":0})"));
  // An interrupted run must still switch online mode off, and do so once, or the logger would go
  // on sending after the program has gone.
  EXPECT_EQ(sim.OnlineOffCount(), 1);
  EXPECT_FALSE(sim.Online());

  auto mr = Tarnic({"--machine-readable", "online", "--port", sim.Path()}, lines);
  EXPECT_EQ(mr.code, 130);
  ev = Events(mr.out);
  EXPECT_EQ(ev.front()["type"], "start");
  // In machine-readable mode each online event is wrapped: the outer type is that of the stream,
  // and the measurement sits in data.value. The interrupt adds an error event before the end
  // event, whose state is "cancelled" rather than "error".
  EXPECT_EQ(ev[1]["data"]["value"]["type"], "measurement");
  EXPECT_EQ(ev.back()["data"], Json::parse(R"({"exit_code":130,"state":"cancelled"})"));
  EXPECT_EQ(ev[ev.size() - 2]["type"], "error");
  // Two in total, one for each run, because both use the same simulator.
  EXPECT_EQ(sim.OnlineOffCount(), 2);
}

TEST_F(TarnicTest, OnlineIntoAClosedPipe) {
  // As `tarnic online | head -1`: the reader goes away after one line.
  auto first = [](const std::string& out) { return out.find('\n') != std::string::npos; };
  // CloseOutput replaces the interrupt: once the first line is there, the reading end is closed
  // and the next write fails. The program has to survive that as an ordinary error, since a
  // process killed by the signal could not switch online mode off.
  auto r = Tarnic({"online", "--port", sim.Path()}, first, {}, nullptr, nullptr, tarnictest::Then::CloseOutput);
  EXPECT_EQ(r.code, 1) << "not killed by SIGPIPE";
  EXPECT_NE(r.err.find("could not write output: "), std::string::npos) << r.err;
  EXPECT_EQ(sim.OnlineOffCount(), 1) << "online mode is switched off";
  EXPECT_FALSE(sim.Online());
}

TEST_F(TarnicTest, OnlineGoesOnAfterAGarbledPacket) {
  sim.CorruptOnlinePacket(3);
  // Waits for eight lines so that the stream has gone well past the damaged packet. A damaged
  // answer to a request ends in a time-out; a damaged online packet costs no more than itself.
  auto many = [](const std::string& out) { return std::count(out.begin(), out.end(), '\n') >= 8; };
  auto r = Tarnic({"online", "--port", sim.Path()}, many);
  EXPECT_EQ(r.code, 130) << r.err;
  auto ev = Events(r.out);
  EXPECT_GE(ev.size(), 8u);
  for (const auto& e : ev) EXPECT_EQ(e["type"], "measurement");
  EXPECT_EQ(sim.OnlineOffCount(), 1);
}

TEST_F(TarnicTest, OnlineEndsWhenTheLoggerIsUnplugged) {
  // Uses the stop condition as a hook. It returns false throughout, so no interrupt is requested
  // and the program must end by itself, with 1 instead of 130. It is called repeatedly as output
  // grows, so HungUp() keeps the hang-up to a single time.
  auto unplug = [&](const std::string& out) {
    if (std::count(out.begin(), out.end(), '\n') >= 2 && !sim.HungUp()) sim.HangUp();
    return false;
  };
  auto r = Tarnic({"online", "--port", sim.Path()}, unplug);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("logger disconnected"), std::string::npos) << r.err;
}

TEST_F(TarnicTest, OnlineRefusedByLogger) {
  Edit([](zuvsim::Logger& l) { l.onlineOnStatus = -5; });
  auto r = T({"online"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "error on logger: I/O error\n");
}

}  // namespace
