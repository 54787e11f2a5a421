// The simulator's own page encoder against the parser and the record model:
// two independent sides of the page format must agree.
#include <gtest/gtest.h>

#include <cmath>

#include "tarnic/pkg/zuv880/record/pageparser.h"
#include "tarnic/pkg/zuv880/record/record.h"
#include "tests/sim/zuv880/flash/flashstore.h"

using namespace tarnic::record;
using namespace tarnic::zuv880;

// Each recording is read page by page into one parser and one record that live until its last
// page, and the totals are then compared with what the sample store is known to hold.
TEST(SimulatorStore, RecordingsParseBack) {
  const zuvsim::FlashStore fs = zuvsim::SampleStore();
  ASSERT_EQ(fs.Recordings().size(), 3u);
  const auto& c = fs.Recordings()[2];
  EXPECT_LT(c.endPage, c.startPage) << "the newest recording wraps";
  const std::uint32_t pages = fs.Size() / zuvsim::kPage;
  // Values per recording, as rows times channels; the second has one less because a single NaN is
  // not kept.
  std::size_t expected[3] = {700 * 2, 500 * 4 - 1, 6000 * 2};
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& sr = fs.Recordings()[k];
    PageParser p;
    Record r("x", 1, "n");
    std::size_t nan = 0;
    // The image is a ring: after the last page comes page 0. The end test stands at the bottom so
    // that the end page itself is still parsed.
    for (std::uint32_t pg = sr.startPage;; pg = (pg + 1) % pages) {
      p.SetPageData(std::string_view(reinterpret_cast<const char*>(fs.Image().data()) + std::size_t(pg) * 4096, 4096));
      RecordHdr h;
      ASSERT_FALSE(p.GetHeader(h));
      EXPECT_EQ(Ns(h.StartTime), FromDeviceSeconds(sr.startSec));
      EXPECT_EQ(h.FirstPage, pg == sr.startPage);
      tarnic::Error e = p.GetData(
          [&](std::uint32_t serial, std::uint8_t ch, std::int64_t t, const std::optional<VamoSensorId>& id, float v) {
            // The parser hands the NaN on, and the record is what leaves it out; counting here
            // tells the two apart.
            if (std::isnan(v)) ++nan;
            // Values with a sensor id belong to a Vamo sensor; the others are filed under serial
            // 1, with which the record was made.
            if (id) r.AddVamoData(serial, ch, t, v, id->Hash);
            else r.AddInternalData(1, ch, t, v);
          },
          [&](const Event& ev) { r.AddEvent(ev); }, [&](const VamoSensor& s) { r.AddVamoSensor(s); });
      ASSERT_FALSE(e) << e.text();
      if (pg == sr.endPage) break;
    }
    r.Finalize();
    std::size_t n = 0;
    for (const auto& [ch, d] : r.data().Internal) n += d.Value.size();
    for (const auto& [id, s] : r.data().Vamo)
      for (const auto& [ch, d] : s.Channels) n += d.Value.size();
    EXPECT_EQ(n, expected[k]) << k;
    EXPECT_EQ(nan, k == 1 ? 1u : 0u);
    ASSERT_FALSE(r.data().EndTime.IsZero());
    // Every row counts for a whole period: 500 rows of 5 tenths end 250 seconds after the start.
    EXPECT_EQ(Ns(r.data().EndTime), FromDeviceSeconds(sr.startSec) + std::int64_t(sr.rows) * sr.periodTenths * kNsPerTenth);
    if (k == 1) {
      ASSERT_EQ(r.data().Vamo.size(), 1u);
      const auto& s = r.data().Vamo.begin()->second;
      EXPECT_EQ(s.Name, "T-Probe");
      EXPECT_EQ(s.Channels.at(1).Symbol, "RH");
      EXPECT_EQ(s.Channels.at(0).Value.size(), 499u);  // the NaN is gone
      EXPECT_EQ(s.Channels.at(1).Value.size(), 500u);
      // Rows are half a second apart.
      EXPECT_EQ(s.Channels.at(0).Time[1] - s.Channels.at(0).Time[0], 5 * kNsPerTenth);
    }
  }
}
