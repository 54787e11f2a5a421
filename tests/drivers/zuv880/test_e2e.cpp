// The real tool against the ZUV880 simulator: detection and lock state
// through the core's hooks.
#include <gtest/gtest.h>

#include "core/ubThread.h"
#include "core/ubZuvPort.h"
#include "drivers/zuv880/uCliZUV880.h"
#include "tests/drivers/zuv880/support.h"
#include "tests/sim/zuv880/settings/settingsstore.h"
#include "tests/sim/zuv880/sim.h"

using namespace zuv880test;

namespace {

// Calls the detection and lock hooks directly, with no controller in between, and lets them run
// the tool on the simulator's port. WithTarnic sets the tool path and installs the hooks before
// each test, and checks afterwards that no child process or runtime entry remains. The class code
// and version given here are what detection has to report.
zuvsim::Logger ZUV880Logger() {
  zuvsim::Logger l = zuvsim::DefaultLogger();
  l.swNumber = 0x6631;
  l.verMajor = 1;
  l.verMinor = 4;
  return l;
}

class WithTarnic : public ::testing::Test {
 protected:
  void SetUp() override {
    RuntimeDir();
    zuv::TCliZUV880::SetToolPath(ZUV880_TARNIC);
    zuv::InstallZUV880Hooks();
  }
  void TearDown() override {
    EXPECT_EQ(zuv::platform::LiveChildCount(), 0u);
    for (const auto& e : Entries(RuntimeDir())) EXPECT_EQ(e.rfind("zuv880-", 0), std::string::npos) << e;
  }
  zuv880test::StretchedToolLimits stretched;
  zuvsim::Simulator sim{ZUV880Logger()};
  zuvsim::SettingsAttachment settings{sim, zuvsim::SettingsState{}};
};

}  // namespace

TEST_F(WithTarnic, DetectionGivesUnlockedStateClassAndVersion) {
  settings.Edit([](zuvsim::SettingsState& s) {
    s.role = 2;
    s.locked = false;
  });
  zuv::TZuvPort port;
  zuv::TZuvPortThread thread(0, &port);
  zuv::TZuvPortIdentity id;
  // InstallZUV880Hooks fills this hook in SetUp; a missing one ends the test before the call.
  ASSERT_TRUE(zuv::CliDetectPortProc);
  EXPECT_EQ(zuv::CliDetectPortProc(sim.Path(), thread, id), zuv::cpdLoggerUnlocked);
  EXPECT_EQ(id.ClassID, 0x6631);
  EXPECT_EQ(id.SN, 123456u);
  // The major number goes into the high byte and the minor into the low one: 1 * 256 + 4 is
  // 0x0104.
  EXPECT_EQ(id.Version, 0x0104);
}

TEST_F(WithTarnic, TheLockHookReportsALockedLogger) {
  settings.Edit([](zuvsim::SettingsState& s) {
    s.role = -1;
    s.locked = true;
  });
  ASSERT_TRUE(zuv::ProtectionCheckHook);
  EXPECT_EQ(zuv::ProtectionCheckHook(sim.Path(), nullptr, nullptr), zuv::cpdLoggerLocked);
  // A callback that returns false gives the same answer as no callback.
  EXPECT_EQ(zuv::ProtectionCheckHook(sim.Path(), nullptr, [] { return false; }), zuv::cpdLoggerLocked);
}

TEST_F(WithTarnic, AnotherFamilyOrNoLoggerIsNotDetected) {
  {
    zuvsim::Simulator other;  // the simulator's own class code, not the ZUV880's
    zuv::TZuvPort port;
    zuv::TZuvPortThread thread(0, &port);
    zuv::TZuvPortIdentity id;
    EXPECT_EQ(zuv::CliDetectPort(other.Path(), thread, id), zuv::cpdNone);
  }
  // This logger has the right class code, so its silence alone has to lead to cpdNone.
  sim.SetSilent(true);
  zuv::TZuvPort port;
  zuv::TZuvPortThread thread(0, &port);
  zuv::TZuvPortIdentity id;
  EXPECT_EQ(zuv::CliDetectPort(sim.Path(), thread, id), zuv::cpdNone);
}
