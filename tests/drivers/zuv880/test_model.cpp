// The ZUV880 model: free memory, copies and the record setup.
#include <gtest/gtest.h>

#include <memory>

#include "core/ubClasses.h"
#include "drivers/zuv880/uZUV880.h"

namespace zuv {
namespace {

// Builds models in memory, without a logger or tool, and checks the free-memory display, the
// copying of a model and the comparison of record setups. Each model goes through NewModel, which
// runs the after-construction step that make_unique does not. SameRecordSetup is tested by itself
// and also used to judge the copies.
std::unique_ptr<TZUV880> NewModel() {
  auto m = std::make_unique<TZUV880>();
  RunAfterConstruction(*m);
  return m;
}

// Fixes the clock for one scope. The destructor puts the default back even when a failed ASSERT
// leaves the test early, so later tests do not run on a frozen tick.
struct TickGuard {
  explicit TickGuard(std::uint64_t now) {
    SetTickCountProc([now] { return now; });
  }
  ~TickGuard() { SetTickCountProc(nullptr); }
};

TEST(ModelZUV880, FreeMemoryFollowsRecordingStateAndPageCount) {
  TickGuard tick(5000);
  // Storage is counted in pages of 4096 bytes and the free share is rounded, halves to even. 4096
  // * 4096 bytes are 4096 pages: with 2047 used, 2049 / 4096 is 50.02 %. Of 8 pages, one used
  // leaves 7 / 8 = 87.5, shown as 88, and three used leave 5 / 8 = 62.5, shown as 62.
  struct Case {
    bool rec;
    std::uint64_t storage;
    std::int64_t pages;
    // With the page count unknown (-1), the memory counts as free while the tick is below this
    // value: at tick 5000 a limit of 6000 holds and one of 5000 has already passed.
    std::uint64_t until;
    bool known;
    int percent;
    const char* caption;
  } cases[] = {
      {false, 4096 * 4096ull, 4000, 0, true, 100, "100%"},  // stopped: all free
      {true, 4096 * 4096ull, -1, 6000, true, 100, "100%"},  // just started
      {true, 4096 * 4096ull, -1, 5000, false, 0, ""},       // start-up tick passed
      {true, 4096 * 4096ull, 2047, 0, true, 50, "50%"},     // 50.02 rounds to 50
      {true, 4096 * 4096ull, 4096, 0, true, 0, "0%"},
      {true, 4096 * 4096ull, 4097, 0, false, 0, ""},        // more pages than storage
      {true, 4095, 0, 0, false, 0, ""},                     // no whole page
      {true, 4096 * 8ull, 1, 0, true, 88, "88%"},           // 87.5 to even
      {true, 4096 * 8ull, 3, 0, true, 62, "62%"},           // 62.5 to even
  };
  for (const auto& c : cases) {
    auto m = NewModel();
    m->FRecState = c.rec;
    m->FStorageSize = c.storage;
    m->SetRecordUsage(c.pages, c.until);
    const TFreeMemoryZUV880 f = m->DisplayedFreeMemory();
    SCOPED_TRACE(std::string(c.caption) + " pages " + std::to_string(c.pages));
    EXPECT_EQ(f.Known, c.known);
    EXPECT_EQ(f.Percent, c.percent);
    EXPECT_EQ(m->getMemoryCapacity(), c.caption);
    // The two texts differ when the value is unknown: Caption returns the text passed in,
    // getMemoryCapacity an empty one.
    EXPECT_EQ(f.Caption("---"), c.known ? c.caption : "---");
  }
}

TEST(ModelZUV880, CopyKeepsSettingsRulesAndRecordMark) {
  auto m = NewModel();
  m->FSettingsJson = R"({"device":{"name":"a"}})";
  m->FSettingsVersion = 1;
  m->FSettingsDeviceName = "Hall";
  m->FFirmwareVersion = "1.2.3";
  m->FStorageSize = 1 << 20;
  m->FRecordStoreMode = rsmLinearOnce;
  m->FStartAt = 46000.5;
  m->FDiffTime = -3;
  m->FValidDiffTime = true;
  m->FVamoSensors.Add({42, "h", "T", 3, "10s"});
  m->FVamoPortRules.Set(0, "30s");
  m->FVamoPortRules.Set(7, "10s");
  m->FVamoSensorRules.Set(42, "1m");
  m->FDefaultVamoSamplePeriod = "5s";
  m->ConfigSections().RecordSection().isChanged = true;
  m->FRecChannelList.SetChannel(42, 1, "T", "C", "h");

  // createCopy returns a pointer to a base type; release gives up its ownership and the new
  // unique_ptr takes it over at once.
  auto copy = std::unique_ptr<TZUV880>(static_cast<TZUV880*>(m->createCopy().release()));
  EXPECT_TRUE(copy->SameRecordSetup(*m));
  EXPECT_EQ(copy->FSettingsJson, m->FSettingsJson);
  EXPECT_EQ(copy->FSettingsVersion, 1u);
  EXPECT_EQ(copy->FSettingsDeviceName, "Hall");
  EXPECT_EQ(copy->FFirmwareVersion, "1.2.3");
  EXPECT_EQ(copy->FStorageSize, 1u << 20);
  EXPECT_EQ(copy->FDiffTime, -3);
  EXPECT_TRUE(copy->FValidDiffTime);
  ASSERT_EQ(copy->FVamoSensors.Count(), 1);
  EXPECT_EQ(copy->FVamoSensors[0], m->FVamoSensors[0]);
  EXPECT_EQ(copy->FDefaultVamoSamplePeriod, "5s");
  EXPECT_TRUE(copy->ConfigSections().RecordSection().isChanged);
  EXPECT_EQ(copy->FRecChannelList.Count(), 1);

  // A copy onto a model with more rules replaces them, not merges.
  auto other = NewModel();
  other->FVamoPortRules.Set(5, "1h");
  // Port 5 exists in the target alone, so it shows whether the old rules are dropped.
  other->CopyRecordSetup(*m);
  EXPECT_FALSE(other->FVamoPortRules.Contains(5));
  EXPECT_TRUE(other->SameRecordSetup(*m));

  // Copying onto itself loses nothing.
  m->copyFrom(*m);
  EXPECT_EQ(m->FVamoPortRules.Count(), 2);
  EXPECT_TRUE(m->SameRecordSetup(*copy));
}

TEST(ModelZUV880, SameRecordSetupComparesEachPartOfTheSetup) {
  auto a = NewModel();
  a->FVamoPortRules.Set(1, "10s");
  a->FVamoPortRules.Set(2, "1m");
  auto b = NewModel();
  b->FVamoPortRules.Set(2, "1m");  // other insertion order
  b->FVamoPortRules.Set(1, "10s");
  EXPECT_TRUE(a->SameRecordSetup(*b));

  b->FVamoPortRules.Set(1, "10 s");  // a blank makes another text
  EXPECT_FALSE(a->SameRecordSetup(*b));
  // Each difference is undone before the next one is made, so every EXPECT_FALSE rests on a single
  // part of the setup.
  b->FVamoPortRules.Set(1, "10s");

  b->FVamoSensorRules.Set(7, "1s");
  EXPECT_FALSE(a->SameRecordSetup(*b));
  b->FVamoSensorRules.Clear();

  b->FRecordStoreMode = rsmRing;
  EXPECT_FALSE(a->SameRecordSetup(*b));
  b->FRecordStoreMode = rsmUnknown;

  b->FStartAt = 1;
  EXPECT_FALSE(a->SameRecordSetup(*b));
}

}  // namespace
}  // namespace zuv
