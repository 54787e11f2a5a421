// Port identification against the logger simulator.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ubCommand.h"
#include "core/ubMessages.h"
#include "core/ubTransfer.h"
#include "core/ubZuvPort.h"
#include "tests/core/link_support.h"

extern char** environ;

namespace zuv {
namespace {

using sim::Fault;
using sim::SimFrame;

class IdentifyTest : public test::SimFixture {
 protected:
  // Runs one identification of `path` and collects it as the Dataloggers
  // view does on WM_USER+2.
  TZuvPort* identify(const std::string& path, bool useCLI = false, bool* ok = nullptr) {
    EXPECT_EQ(ports.StartPortThread(window.handle(), path, useCLI), 1);
    auto msg = window.take(10000);
    EXPECT_TRUE(msg.has_value());
    if (!msg) return nullptr;
    EXPECT_EQ(msg->msg, WM_USER + 2);
    EXPECT_EQ(msg->wparam, 0u);
    TZuvPort* port = nullptr;
    const bool identified = ports.FinishPortThread(msg->lparam, port);
    if (ok != nullptr) *ok = identified;
    EXPECT_NE(port, nullptr);
    if (port != nullptr) {
      EXPECT_EQ(static_cast<LParam>(port->ID), msg->lparam);
      EXPECT_EQ(port->thread_id, 0u);
      EXPECT_EQ(identified, port->error == mpeOK);
    }
    return port;
  }

  MessageQueue window;
  TZuvPortList ports;
};

TEST_F(IdentifyTest, KnownClassesAreIdentifiedWithTheirSerialNumber) {
  struct Case {
    std::uint16_t classId;
    int serialGroup;  // the group the serial number is asked with
  } cases[] = {
      {0x6617, 1}, {0x6601, 1}, {0x6627, 1}, {0x6600, 6}, {0x6400, 6}, {0x661C, 1},
  };
  for (const auto& c : cases) {
    sim.clearLog();
    auto logger = sim.logger();
    logger.classId = c.classId;
    logger.versionPC = 0x0213;
    logger.serial = 0x01020304u + c.classId;
    sim.setLogger(logger);
    bool ok = false;
    TZuvPort* port = identify(sim.path(), false, &ok);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(ok) << std::hex << c.classId;
    EXPECT_EQ(port->error, mpeOK);
    EXPECT_EQ(port->id_class, c.classId);
    EXPECT_EQ(port->id_ver_pc, 0x0213);
    EXPECT_EQ(port->id_sn, logger.serial) << std::hex << c.classId;
    EXPECT_EQ(port->retry_counter, 0);
    EXPECT_EQ(sim.countRequests(c.serialGroup, c.serialGroup == 1 ? 3 : 0), 1) << std::hex << c.classId;
    // The identified port stays open for the controller, at 9600.
    ASSERT_NE(port->comport_handle, nullptr);
    EXPECT_EQ(port->comport_handle->Port.baudrate(), 9600u);
    port->closePort();
  }
}

TEST_F(IdentifyTest, IdentifiedHandleCarriesTheControllersLink) {
  TZuvPort* port = identify(sim.path());
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(port->error, mpeOK);
  // The controller's record takes the handle over; the copy never holds it.
  TZuvPort controllerPort;
  controllerPort.copyFrom(*port);
  EXPECT_EQ(controllerPort.comport_handle, nullptr);
  controllerPort.takeHandleFrom(*port);
  EXPECT_EQ(port->comport_handle, nullptr);
  ASSERT_NE(controllerPort.comport_handle, nullptr);

  TComTransfer transfer;
  TComCommand cmd;
  cmd.setTransfer(&transfer);
  transfer.openComport2(controllerPort.comport_handle.get());
  std::uint16_t c = 0, v = 0, p = 0;
  EXPECT_TRUE(cmd.DetectZUV(c, v, p));
  EXPECT_EQ(c, sim.logger().classId);
  EXPECT_TRUE(controllerPort.closePort());
}

TEST_F(IdentifyTest, UnknownClassEndsWithTheClassErrorAndAClosedPort) {
  auto logger = sim.logger();
  logger.classId = 0x6631;
  sim.setLogger(logger);
  TZuvPort* port = identify(sim.path());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->error, mpeCLASS);
  EXPECT_EQ(port->id_class, 0x6631);
  EXPECT_EQ(port->comport_handle, nullptr);
  EXPECT_EQ(sim.countRequests(1, 3), 0);
  // The port was closed: it can be opened again at once.
  EXPECT_NE(OpenComport(sim.path(), 9600, 3, nullptr), nullptr);
}

TEST_F(IdentifyTest, SilentDeviceGivesComErrorAfterThreeAttempts) {
  sim.setDefaultFault(Fault::silence);
  TZuvPort* port = identify(sim.path());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->error, mpeCOM);
  EXPECT_EQ(port->comport_handle, nullptr);
  EXPECT_EQ(sim.countRequests(0), 3);
  // Two wake-ups to start, two after each failed attempt.
  EXPECT_EQ(sim.count(SimFrame::wakeUp), 2 + 6);
  EXPECT_EQ(clock.countSleeps(200), 3);
}

TEST_F(IdentifyTest, LateEchoIsNotTakenForTheClassAnswer) {
  // The class request is preceded on the line by a repeated echo answer:
  // its group byte gives it away, and the class is asked again.
  sim.scriptFaults({Fault::none, Fault::staleFirst});
  TZuvPort* port = identify(sim.path());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->error, mpeOK);
  EXPECT_EQ(port->id_class, sim.logger().classId);
  EXPECT_EQ(sim.countRequests(1, 1), 2);
  port->closePort();
}

TEST_F(IdentifyTest, FaultyAnswersAreRetried) {
  for (Fault f : {Fault::badCrc, Fault::allZero, Fault::shortAnswer, Fault::wrongGroup}) {
    sim.clearLog();
    sim.scriptFaults({f});
    TZuvPort* port = identify(sim.path());
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->error, mpeOK) << static_cast<int>(f);
    EXPECT_EQ(sim.countRequests(0), 2) << static_cast<int>(f);
    port->closePort();
  }
}

TEST_F(IdentifyTest, SerialNumberOfAnEarlierLoggerIsNotKept) {
  TZuvPort* port = identify(sim.path());
  ASSERT_NE(port, nullptr);
  ASSERT_EQ(port->id_sn, sim.logger().serial);
  port->closePort();
  // Another logger of class 0x661C on the same port, which does not give
  // its serial number: identified, with no number rather than the old one.
  auto logger = sim.logger();
  logger.classId = 0x661C;
  sim.setLogger(logger);
  class NoSerial : public sim::SimCommandSet {
    bool handle(sim::SerialLoggerSim&, const std::uint8_t* req, sim::SimReply& reply) override {
      if ((req[0] & 0x7F) != 1 || req[1] != 3) return false;
      reply.answer = false;
      return true;
    }
  };
  sim.addCommandSet(std::make_unique<NoSerial>());
  port = identify(sim.path());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->error, mpeOK);
  EXPECT_EQ(port->id_class, 0x661C);
  EXPECT_EQ(port->id_sn, 0u);
  port->closePort();
}

TEST_F(IdentifyTest, MissingPortAndRescanLimit) {
  const std::string path = "/dev/zuv-no-such-port";
  TZuvPort* port = identify(path);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->error, mpePORT);
  EXPECT_EQ(port->retry_counter, 1);
  // The rescan restarts it until ten attempts have been made.
  int rescans = 0;
  for (;;) {
    const int started = ports.RescanPorts(window.handle());
    if (started == 0) break;
    ASSERT_EQ(started, 1);
    ++rescans;
    auto msg = window.take(5000);
    ASSERT_TRUE(msg.has_value());
    TZuvPort* p = nullptr;
    EXPECT_FALSE(ports.FinishPortThread(msg->lparam, p));
  }
  EXPECT_EQ(rescans, 9);
  EXPECT_EQ(port->retry_counter, 10);
  // Ports are kept by name and keep their id.
  EXPECT_EQ(ports.Count(), 1);
  EXPECT_EQ(ports.findComPort(path), 0);
  EXPECT_EQ(ports.findComPort(path + "x"), -1);
  TZuvPort* none = nullptr;
  EXPECT_FALSE(ports.FinishPortThread(999, none));
  EXPECT_EQ(none, nullptr);
}

TEST_F(IdentifyTest, SecondStartWhileRunningIsRefused) {
  sim.setDefaultFault(Fault::silence);
  ASSERT_EQ(ports.StartPortThread(window.handle(), sim.path(), false), 1);
  EXPECT_EQ(ports.StartPortThread(window.handle(), sim.path(), false), -2);
  auto msg = window.take(10000);
  ASSERT_TRUE(msg.has_value());
  TZuvPort* port = nullptr;
  EXPECT_FALSE(ports.FinishPortThread(msg->lparam, port));
  EXPECT_EQ(ports.StartPortThread(window.handle(), sim.path(), false), 1);
  ports.StopPortThreads();
  EXPECT_EQ(port->thread_id, 0u);
  EXPECT_EQ(port->comport_handle, nullptr);
  // Shut down: nothing starts any more.
  EXPECT_EQ(ports.StartPortThread(window.handle(), sim.path(), false), 0);
}

TEST_F(IdentifyTest, ToolDetectionFillsTheRecord) {
  // Without the ZUV880 support installed a tool port is no logger.
  CliDetectPortProc = nullptr;
  TZuvPort* port = identify(sim.path(), true);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->error, mpeCLASS);
  EXPECT_EQ(port->id_class, 0);

  struct Case {
    TCliPortDetection result;
    TZuvPortError error;
  } cases[] = {{cpdLoggerUnlocked, mpeOK}, {cpdCommunicationError, mpeCOM}, {cpdNone, mpeCLASS}};
  for (const auto& c : cases) {
    std::string seenPort;
    CliDetectPortProc = [&](const std::string& comport, const TZuvPortThread& thread, TZuvPortIdentity& id) {
      seenPort = comport;
      EXPECT_FALSE(thread.isTerminated());
      // The tool opens the port itself: ours is closed by now.
      EXPECT_NE(OpenComport(comport, 9600, 3, nullptr), nullptr);
      id = {0x6631, 4711, 7};
      return c.result;
    };
    port = identify(sim.path(), true);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(seenPort, sim.path());
    EXPECT_EQ(port->error, c.error);
    EXPECT_EQ(port->CliDetection, c.result);
    EXPECT_EQ(port->id_class, 0x6631);
    if (c.error == mpeOK) {
      EXPECT_EQ(port->id_sn, 4711u);
      EXPECT_EQ(port->id_ver_pc, 7);
    }
    EXPECT_EQ(port->comport_handle, nullptr);
  }
  CliDetectPortProc = nullptr;
  EXPECT_EQ(sim.countRequests(0), 0);
}

TEST_F(IdentifyTest, APathSeenAsAnotherKindIsIdentifiedAsTheKindItArrivesAs) {
  int toolRuns = 0;
  CliDetectPortProc = [&](const std::string&, const TZuvPortThread&, TZuvPortIdentity& id) {
    ++toolRuns;
    id = {0x6631, 4711, 7};
    return cpdCommunicationError;
  };
  TZuvPort* port = identify(sim.path(), false);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->error, mpeOK);
  port->closePort();
  // The path comes back as a tool-driven device: the tool identifies it.
  port = identify(sim.path(), true);
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(toolRuns, 1);
  EXPECT_TRUE(port->useCLI);
  EXPECT_EQ(port->error, mpeCOM);
  // A rescan retries it as that kind.
  const int serialRequests = sim.countRequests(0);
  EXPECT_EQ(ports.RescanPorts(window.handle()), 1);
  ASSERT_TRUE(window.take(10000).has_value());
  ports.StopPortThreads();
  EXPECT_EQ(toolRuns, 2);
  EXPECT_EQ(sim.countRequests(0), serialRequests);
  CliDetectPortProc = nullptr;
}

TEST(BackgroundClose, ClosesOnceAndGivesUpWaitingWhenTerminated) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.open());
  THandle h = OpenComport(pty.slavePath(), 9600, 3, nullptr);
  ASSERT_NE(h, nullptr);
  BackgroundCloseComport(std::move(h));
  EXPECT_EQ(h, nullptr);
  // Closed by the time the call returns.
  EXPECT_NE(OpenComport(pty.slavePath(), 9600, 3, nullptr), nullptr);
  const std::atomic<bool> terminated{true};
  THandle again = OpenComport(pty.slavePath(), 9600, 3, nullptr);
  ASSERT_NE(again, nullptr);
  BackgroundCloseComport(std::move(again), &terminated);
  BackgroundCloseComport(nullptr, &terminated);
}

// The simulator program and the core: identify a logger by the pty path the
// program prints. The link's own time-outs apply: the program runs in a
// process of its own, which a busy machine may keep waiting longer than
// the shortened test time-outs allow, and a logger that answers costs none
// of them.
TEST(SimulatorProgram, IsIdentifiedByItsPtyPath) {
  const std::string exe = std::string(ZUV_BINARY_DIR) + "/tests/sim/app/zuv_serial_sim";
  if (::access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "simulator program not built";
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  const char* argv[] = {exe.c_str(), "--class", "0x6617", "--serial", "987654", nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  std::string path;
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') path += ch;
  ::close(out[0]);

  MessageQueue window;
  TZuvPortList ports;
  ASSERT_EQ(ports.StartPortThread(window.handle(), path, false), 1);
  auto msg = window.take(10000);
  ASSERT_TRUE(msg.has_value());
  TZuvPort* port = nullptr;
  EXPECT_TRUE(ports.FinishPortThread(msg->lparam, port));
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->id_class, 0x6617);
  EXPECT_EQ(port->id_sn, 987654u);
  port->closePort();
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
}  // namespace zuv
