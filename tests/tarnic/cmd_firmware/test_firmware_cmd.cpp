// firmware upgrade and upgrade-core in-process against the simulator's
// firmware store, with a port lister that shows the logger only while it is
// on the bus.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "tarnic/internal/app/cli/entry.h"
#include "tests/sim/zuv880/fwupd/fwupdstore.h"
#include "tests/tarnic/pkg/fwupd/package_builder.h"

using namespace tarnic;
using namespace tarnic::cli;
using fwupdtest::Package;

namespace {

struct Out {
  int code;
  std::string out, err;
};

// Stands in for the system's list of serial ports. List() asks each store anew whether its logger
// is present, so a logger drops out of the list while it restarts and comes back later; an entry
// with a null store is listed at all times. The pointers are not owned: simulators and stores must
// outlive the Bus.
struct Bus {
  struct Entry {
    zuvsim::Simulator* sim;
    zuvsim::FwupdAttachment* store;
    std::string usbSerial;
  };
  std::vector<Entry> loggers;
  std::vector<serial::PortDetails> List() const {
    std::vector<serial::PortDetails> v;
    for (const auto& e : loggers)
      if (!e.store || e.store->Present()) v.push_back({e.sim->Path(), true, "37E3", "0015", e.usbSerial, "ZUV880 Logger"});
    return v;
  }
};

// Calls Main() in this process with captured output and a replaced environment. After a reset the
// program looks for the logger every 50 ms until the deadline, so the short times of the simulator
// do not slow the tests down.
Out RunIt(std::vector<std::string> args, const Bus& bus, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  reporter::StringOutput out, err;
  Env env;
  env.out = &out;
  env.err = &err;
  // Captures the bus by reference and builds the list on each call; a list made once here would
  // not show the logger leaving and returning.
  env.lister = [&bus]() -> Result<std::vector<serial::PortDetails>> { return bus.List(); };
  // The packages are signed for the test key, so its public half must be in place or they would
  // all be refused.
  env.fwupdKey = fwupdtest::TestPublicKey();
  env.rediscoverInterval = std::chrono::milliseconds(50);
  env.rediscoverDeadline = deadline;
  const int code = Main(args, env, BuildInfo{}, false);
  return {code, out.str(), err.str()};
}

class Firmware : public ::testing::Test {
 protected:
  Firmware() {
    setenv("TZ", "UTC", 1);
    char tmpl[] = "/tmp/zuv-fw-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  // Cleans up the package file and then the directory, which rmdir() removes only when empty. A
  // test that creates other files in dir_ has to delete them itself, as
  // UpgradeCoreOnlyUnderInternal does.
  ~Firmware() override {
    unlink(file_.c_str());
    rmdir(dir_.c_str());
  }
  // Uses the same name each time, so a later package overwrites the earlier one and a single
  // unlink() at the end is enough.
  std::string Write(const Package& p) {
    file_ = dir_ + "/pkg.fwupd";
    p.Write(file_);
    return file_;
  }
  std::string dir_, file_;
};

struct FlowCase {
  const char* name;
  std::string loggerVersion;
  // Different values mean that the logger wants another network core image.
  std::uint32_t netHave, netWant;
  bool withNetwork;
  std::uint32_t pkgNet;
  // How long the logger is off the bus while it restarts; with stayAway set it does not come back.
  int awayMs;
  bool stayAway;
  int code;
  const char* message;  // in the output of the run
  // Numbers of the images the logger installed, in order: 0 is the application, 1 the network
  // core.
  std::vector<std::int16_t> taken;
};

TEST_F(Firmware, FlowTable) {
  // The application is sent when the logger's version string differs at all from v1.5.0-g5e6f7a8,
  // so a "-dirty" build of that version is replaced too. The network core is sent when have and
  // want differ, as with 3 and 7. A package with network version 6 is refused after the
  // application went in, leaving {0}; a package without a network image is refused before anything
  // is installed.
  const FlowCase cases[] = {
      {"up to date", "v1.5.0-g5e6f7a8", 3, 3, false, 0, 100, false, 0,
       "logger is already up to date, no update needed", {}},
      {"application only", "v1.4.2-g1a2b3c4", 3, 3, false, 0, 150, false, 0, "firmware update completed successfully",
       {0}},
      {"application and network", "v1.4.2-g1a2b3c4", 3, 7, true, 7, 150, false, 0,
       "firmware update completed successfully", {0, 1}},
      {"network only", "v1.5.0-g5e6f7a8", 3, 7, true, 7, 150, false, 0, "firmware update completed successfully", {1}},
      {"modified build of the same version", "v1.5.0-g5e6f7a8-dirty", 3, 3, false, 0, 100, false, 0,
       "firmware update completed successfully", {0}},
      {"unsupported network version", "v1.4.2-g1a2b3c4", 3, 7, true, 6, 100, false, 1,
       "fwupd file contains unsupported network core version, expected version 7, got 6", {0}},
      {"network wanted, none in the package", "v1.5.0-g5e6f7a8", 3, 7, false, 0, 100, false, 1,
       "fwupd file contains no network core image, but the logger wants network core version 7", {}},
      {"the deadline passes", "v1.4.2-g1a2b3c4", 3, 3, false, 0, 100, true, 1, "context deadline exceeded", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zuvsim::Simulator sim;
    {
      std::lock_guard<std::mutex> lk(sim.mutex());
      sim.logger().version = c.loggerVersion;
      sim.logger().netHave = c.netHave;
      sim.logger().netWant = c.netWant;
    }
    zuvsim::FwupdState st;
    st.awayMs = c.awayMs;
    st.stayAway = c.stayAway;
    // Declared after sim, which it refers to, and therefore destroyed before it.
    zuvsim::FwupdAttachment store(sim, st);
    Bus bus{{{&sim, &store, "123"}}};
    Package p;
    p.withNetwork = c.withNetwork;
    p.netVersion = c.pkgNet;
    // The logger that stays away gets 600 ms, so the case need not wait ten seconds for its
    // time-out. The others are back after 150 ms at most.
    const auto r = RunIt({"firmware", "upgrade", Write(p)}, bus,
                         c.stayAway ? std::chrono::milliseconds(600) : std::chrono::milliseconds(10000));
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    // Some messages are progress and some are errors, so both streams are searched.
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
    const auto s = store.State();
    EXPECT_EQ(s.taken, c.taken);
    EXPECT_EQ(s.crcFailures, 0);
    // Compares the stored image byte for byte; cases that did not install the application first
    // have none to compare.
    if (!c.taken.empty() && c.taken[0] == 0) {
      EXPECT_EQ(s.images.at(0), p.app);
    }
    if (c.code == 0 && !c.taken.empty()) {
      // The logger came back with the new versions, and info shows them.
      const auto info = RunIt({"--json", "info"}, bus);
      ASSERT_EQ(info.code, 0) << info.err;
      const auto j = nlohmann::json::parse(info.out);
      EXPECT_EQ(j["sw_version"], "v1.5.0-g5e6f7a8");
      EXPECT_EQ(j["net_core_version"]["have"], j["net_core_version"]["want"]);
    }
  }
}

// A package whose inner archive differs by one byte is refused before any
// link is opened: the logger sees no frame.
TEST_F(Firmware, TamperedPackageSendsNothing) {
  zuvsim::Simulator sim;
  zuvsim::FwupdAttachment store(sim);
  Bus bus{{{&sim, &store, "123"}}};
  Package p;
  // Package{} without this change installs in the next test, so the flipped byte is the sole
  // reason for the refusal.
  p.flipInnerByte = true;
  const auto r = RunIt({"firmware", "upgrade", Write(p)}, bus);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("error creating fwupd context from file: invalid signature"), std::string::npos) << r.err;
  EXPECT_TRUE(sim.Requests().empty());
}

// With --port, the logger found again after the reset must be the same one:
// a second logger that appears first on the bus is left alone.
TEST_F(Firmware, RediscoveryKeepsToTheSameLogger) {
  zuvsim::Simulator other, sim;
  {
    std::lock_guard<std::mutex> lk(other.mutex());
    // Gives the second logger a serial number of its own, which is what can tell the two apart,
    // since the port under test has no USB serial.
    other.logger().serial = 999;
  }
  zuvsim::FwupdAttachment store(sim);
  zuvsim::FwupdAttachment otherStore(other);
  // The port of our logger carries no USB serial number, as a port given by
  // hand on some systems.
  Bus bus{{{&other, &otherStore, "999"}, {&sim, &store, ""}}};
  const auto r = RunIt({"--port", sim.Path(), "firmware", "upgrade", Write(Package{})}, bus);
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(store.State().taken, (std::vector<std::int16_t>{0}));
  EXPECT_TRUE(otherStore.State().images.empty());
  // Other commands to this logger are allowed, such as asking for its serial; 90 is the firmware
  // command and must not appear.
  for (const auto& f : other.Requests()) EXPECT_NE(f.cmd, 90) << "a firmware frame went to the other logger";
}

TEST_F(Firmware, UpgradeCoreOnlyUnderInternal) {
  zuvsim::Simulator sim;
  zuvsim::FwupdAttachment store(sim);
  Bus bus{{{&sim, &store, "123"}}};
  const auto img = fwupdtest::Image(2100, 5);
  const std::string path = dir_ + "/image.bin";
  // The count must match the image length given above. The temporary stream closes here, so the
  // file is complete before the program reads it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(img.data()), 2100);
  auto r = RunIt({"--port", sim.Path(), "firmware", "upgrade-core", "--net", path}, bus);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("needs --internal"), std::string::npos) << r.err;
  EXPECT_TRUE(sim.Requests().empty());

  r = RunIt({"--internal", "--port", sim.Path(), "firmware", "upgrade-core", "--net", path}, bus);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("not signature-checked"), std::string::npos) << r.err;
  EXPECT_NE((r.out + r.err).find("mark update ready"), std::string::npos);
  // --net selects image 1. The image is stored and marked ready, but no reset is sent, so
  // installing it is left to a later restart.
  EXPECT_EQ(store.State().images.at(1), img);
  EXPECT_EQ(store.State().ready, (std::set<std::int16_t>{1}));
  EXPECT_TRUE(sim.ResetCodes().empty());

  // --internal is present this time, so the misspelt type is what makes the command fail.
  r = RunIt({"--internal", "--port", sim.Path(), "firmware", "upgrade-core", "--type", "nett", path}, bus);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("unsupported value for image type. Use only 'app' or 'net' with --type"), std::string::npos);
  unlink(path.c_str());
}

}  // namespace
