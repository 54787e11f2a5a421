// The family registry and the controller list: which class an identified
// logger gets, and when a known controller is reused or replaced.
#include <gtest/gtest.h>

#include "core/ubController.h"
#include "core/ubRegisteredZUV.h"
#include "tests/core/fake_family.h"

namespace zuv {
namespace {

using test::FakeController;
using test::kFakeClass;
using test::OtherController;
using test::UnsupportedController;

// Builds an identified port record with error mpeOK. By default it owns a default-constructed
// TComHandle, so a test can follow that one object by its address; with withHandle false the
// pointer stays null.
TZuvPort makePort(const std::string& com, std::uint16_t cls, std::uint16_t ver, std::uint32_t sn,
                  bool withHandle = true) {
  TZuvPort p;
  p.comport = com;
  p.id_class = cls;
  p.id_ver_pc = ver;
  p.id_sn = sn;
  p.error = mpeOK;
  if (withHandle) p.comport_handle = std::make_unique<TComHandle>();
  return p;
}

TEST(FamilyRegistry, ClassAndVersionDecideTheController) {
  test::RegisterFakeFamily();
  // The two 0x6610 ranges leave a gap from 0x0111 to 0x01FF. Version 0x0150 below falls into it
  // and is reported as too high, although a later range exists; 0x0050 lies under both and is too
  // low.
  RegisteredZuvList().addController(0x6610, 0x0100, 0x0110, TControllerRef::of<FakeController>());
  RegisteredZuvList().addController(0x6610, 0x0200, 0x0210, TControllerRef::of<OtherController>());
  struct Case {
    std::uint16_t cls, ver;
    // The detection result outranks the version: 0x0150 of kFakeClass is supported when unlocked,
    // but gets the placeholder when the logger is locked or its interface is too new.
    TCliPortDetection lock;
    TLoggerSupportStatus status;
    TControllerRef ref;
  } cases[] = {
      {kFakeClass, 0x0250, cpdNone, lssSupported, TControllerRef::of<OtherController>()},
      {kFakeClass, 0x0100, cpdNone, lssSupported, TControllerRef::of<FakeController>()},
      {kFakeClass, 0x00FF, cpdNone, lssUnsupportedVersionTooLow, TControllerRef::of<UnsupportedController>()},
      {kFakeClass, 0x0300, cpdNone, lssUnsupportedVersionTooHigh, TControllerRef::of<UnsupportedController>()},
      {0x6610, 0x0150, cpdNone, lssUnsupportedVersionTooHigh, TControllerRef::of<UnsupportedController>()},
      {0x6610, 0x0050, cpdNone, lssUnsupportedVersionTooLow, TControllerRef::of<UnsupportedController>()},
      {0x1234, 0x0100, cpdNone, lssUnsupportedModel, TControllerRef::of<UnsupportedController>()},
      {kFakeClass, 0x0150, cpdLoggerLocked, lssUnsupportedLocked, TControllerRef::of<UnsupportedController>()},
      {kFakeClass, 0x0150, cpdInterfaceTooNew, lssUnsupportedVersionTooHigh,
       TControllerRef::of<UnsupportedController>()},
      {kFakeClass, 0x0150, cpdLoggerUnlocked, lssSupported, TControllerRef::of<FakeController>()},
  };
  for (const auto& c : cases) {
    TZuvPort p = makePort("p", c.cls, c.ver, 1, false);
    p.CliDetection = c.lock;
    // Starts as supported, so the unsupported rows pass only if getController writes the status
    // itself.
    TLoggerSupportStatus s = lssSupported;
    EXPECT_TRUE(RegisteredZuvList().getController(p, s) == c.ref) << std::hex << c.cls << " " << c.ver;
    EXPECT_EQ(s, c.status) << std::hex << c.cls << " " << c.ver;
  }
  // The registry is shared with the other tests, so the family is registered anew after the
  // additions above.
  test::RegisterFakeFamily();
}

// Gives each test a fresh list and a clock it can move: the tick hook reads `now` at every call,
// so adding to `now` lets time pass without waiting.
struct ControllerListTest : ::testing::Test {
  void SetUp() override {
    test::RegisterFakeFamily();
    SetTickCountProc([this] { return now; });
  }
  void TearDown() override {
    SetupViewActiveProc = nullptr;
    // The clock hook holds this fixture's address and must be gone before the fixture is
    // destroyed.
    SetTickCountProc(nullptr);
  }
  // Takes the port by value so that tests can pass temporaries. Tests that check what is left in
  // the port afterwards call addZuv directly with their own variable.
  TController* add(TZuvPort p, bool& isNew, bool defer = false) { return list.addZuv(p, isNew, false, defer); }

  std::uint64_t now = 1000;
  TControllerList list;
};

TEST_F(ControllerListTest, SameLoggerElsewhereIsReusedAndTheHandleMovesIn) {
  bool isNew = false;
  TZuvPort p = makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 4711);
  // Remembered before addZuv takes the handle, to show later that the same object arrived in the
  // controller.
  TComHandle* h = p.comport_handle.get();
  TController* a = list.addZuv(p, isNew);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(a->ControllerID(), 1);
  EXPECT_EQ(a->ZuvPort().comport_handle.get(), h);
  EXPECT_FALSE(p.comport_handle);  // one owner of the open port
  EXPECT_NE(dynamic_cast<FakeController*>(a), nullptr);

  // Removing a port only makes its controller inactive. It stays in the list, so `a` remains valid
  // and can be found again.
  list.removeZuv("/dev/ttyUSB0");
  EXPECT_FALSE(a->ActivePort());
  EXPECT_FALSE(list.areAllActive());
  // Class and serial number 4711 match while the port name differs, so the controller is reused
  // and takes the new name.
  TController* b = add(makePort("/dev/ttyUSB3", kFakeClass, 0x0105, 4711), isNew);
  EXPECT_EQ(b, a);
  EXPECT_FALSE(isNew);
  EXPECT_EQ(a->ZuvPort().comport, "/dev/ttyUSB3");
  EXPECT_TRUE(a->ActivePort());
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(ControllerListTest, OtherLoggerOnAKnownPortReplacesOnlyWhenReplaceable) {
  bool isNew = false;
  TController* a = add(makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 1), isNew);
  // Reports the Setup view as open for `a` only, which blocks its replacement by serial number 2.
  SetupViewActiveProc = [a](const TController& c) { return &c == a; };
  TController* b = add(makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 2), isNew);
  EXPECT_EQ(b, a);  // Setup view active: kept, only marked
  EXPECT_FALSE(isNew);
  EXPECT_TRUE(a->ReplacementPending);
  EXPECT_EQ(a->SupportStatus(), lssSupported);
  // While the replacement is pending the status still reads supported, but orders are refused,
  // since the port now leads to another logger.
  EXPECT_FALSE(a->AcceptsLoggerOrders());

  SetupViewActiveProc = nullptr;
  // The same port and serial number as before, now with no Setup view in the way: `a` leaves the
  // list and its pointer is not used from here on.
  TController* c = add(makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 2), isNew);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(c->ControllerID(), 2);  // ids are never reused
  EXPECT_EQ(c->ZuvPort().id_sn, 2u);

  // Deferred: marked only, even when it could be replaced.
  TController* d = add(makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 3), isNew, true);
  EXPECT_EQ(d, c);
  EXPECT_TRUE(c->ReplacementPending);
}

TEST_F(ControllerListTest, NewFirmwareRangeGivesANewControllerClass) {
  bool isNew = false;
  TController* a = add(makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 7), isNew);
  // Serial number and port are unchanged, but 0x0201 belongs to OtherController's range. An
  // existing object cannot change its class, so a new one takes its place.
  TController* b = add(makePort("/dev/ttyUSB0", kFakeClass, 0x0201, 7), isNew);
  EXPECT_TRUE(isNew);
  EXPECT_NE(dynamic_cast<OtherController*>(b), nullptr);
  EXPECT_EQ(list.Count(), 1);
  (void)a;
  // An unsupported logger gets the placeholder and its port is not kept open.
  TZuvPort p = makePort("/dev/ttyUSB1", 0x1234, 0x0100, 8);
  // `p` is passed directly so that both ends can be checked: the handle is neither kept by the
  // controller nor left in the caller's record.
  TController* u = list.addZuv(p, isNew);
  EXPECT_NE(dynamic_cast<UnsupportedController*>(u), nullptr);
  EXPECT_EQ(u->SupportStatus(), lssUnsupportedModel);
  EXPECT_FALSE(u->ZuvPort().comport_handle);
  EXPECT_FALSE(p.comport_handle);
}

TEST_F(ControllerListTest, UnlockedLoggerGetsTheEditedSetupAsDraft) {
  bool isNew = false;
  TZuvPort locked = makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 9);
  // Version 0x0105 is supported, so the lock alone leads to the placeholder here.
  locked.CliDetection = cpdLoggerLocked;
  TController* a = add(std::move(locked), isNew);
  ASSERT_NE(dynamic_cast<UnsupportedController*>(a), nullptr);
  // The placeholder's setup copy was edited for this logger.
  a->ZUVSetup()->SN = 9;
  // Class and serial number in the copy are those of the logger that comes back below.
  a->ZUVSetup()->ID.MCLASS = kFakeClass;
  a->ZUVSetup()->ZUVNAME = "edited";
  a->ZUVSetup()->ConfigSections().Device().isChanged = true;

  TZuvPort unlocked = makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 9);
  unlocked.CliDetection = cpdLoggerUnlocked;
  // Replaces the placeholder, so `a` is not used after this call. The edits have to reach the new
  // controller as its draft.
  TController* b = add(std::move(unlocked), isNew);
  EXPECT_TRUE(isNew);
  ASSERT_NE(dynamic_cast<FakeController*>(b), nullptr);
  ASSERT_NE(b->SetupDraft(), nullptr);
  EXPECT_EQ(static_cast<TZUV*>(b->SetupDraft())->ZUVNAME, "edited");
  // Taking the draft hands its ownership to the caller; a second look finds none.
  std::unique_ptr<TBaseZUV> d = b->TakeSetupDraft();
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(b->SetupDraft(), nullptr);
}

TEST_F(ControllerListTest, MatchingRulesVirtualControllersAndTilePositions) {
  bool isNew = false;
  TController* a = add(makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 0), isNew);
  // Serial number 0: matched by COM name only.
  TController* b = add(makePort("/dev/ttyUSB1", kFakeClass, 0x0105, 0), isNew);
  // Equal serial numbers of 0 do not count as a match, unlike 4711 in the reuse test; otherwise
  // two loggers without a number would share one controller.
  EXPECT_NE(a, b);
  EXPECT_TRUE(isNew);
  TZuvPort vp = makePort("/dev/ttyUSB1", kFakeClass, 0x0105, 0);
  // The port name equals that of `b`, yet a virtual controller is added as a new entry beside the
  // physical one.
  TController* v = list.addZuv(vp, isNew, true);
  EXPECT_TRUE(isNew);
  EXPECT_NE(v, b);
  EXPECT_TRUE(v->IsVirtual());
  EXPECT_FALSE(v->CanAccessPhysicalLogger());
  EXPECT_EQ(list.Count(), 3);
  // findID and findZuv return positions counted from 0, not ids. The name lookup gives 1, the
  // physical controller, although the virtual one at 2 has the same name; a mere prefix of a name
  // gives -1.
  EXPECT_EQ(list.findID(v->ControllerID()), 2);
  EXPECT_EQ(list.findZuv("/dev/ttyUSB1"), 1);
  EXPECT_EQ(list.findZuv("/dev/ttyUSB"), -1);

  list.deleteController(1);
  // After the deletion GuiID is numbered without a gap, as position plus one.
  EXPECT_EQ(list.getItem(0)->GuiID, 1);
  EXPECT_EQ(list.getItem(1)->GuiID, 2);
  EXPECT_THROW(list.getItem(2), std::out_of_range);
}

TEST_F(ControllerListTest, DisconnectGraceFollowsTheClock) {
  bool isNew = false;
  TController* a = add(makePort("/dev/ttyUSB0", kFakeClass, 0x0105, 5), isNew);
  list.removeZuv("/dev/ttyUSB0");
  // Removal happened at tick 1000. At 31000 exactly 30000 have passed, which is not enough; at
  // 31001 the grace is over.
  now += 30000;
  EXPECT_FALSE(a->IsSafeToDisconnect());
  now += 1;
  EXPECT_TRUE(a->IsSafeToDisconnect());
}

}  // namespace
}  // namespace zuv
