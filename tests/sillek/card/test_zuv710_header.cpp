// The ZUV710 configuration snapshot of a first cluster into the model.
#include <gtest/gtest.h>

#include <typeinfo>

#include "core/ubConvert.h"
#include "sillek/card/uHeaderParsers.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV710.h"
#include "tests/sillek/card/CardFixture.h"

using namespace sillek;
using namespace cardfixture;

namespace {

// Runs the parser in the constructor, so a test can read the filled model straight from a
// temporary. The info is filled by hand: the logger version comes from the ver argument, not from
// the cluster, which lets one cluster be parsed as different versions.
struct Parsed {
  TZUV710 z;
  explicit Parsed(const Cluster& c, std::uint16_t ver = 0x0205) {
    TCardClusterInfo info;
    info.ZUV_CLASS = c.cls;
    info.ZUV_VER = ver;
    info.ZUV_VER_PC = c.verPc;
    info.ZUV_SN = c.sn;
    const auto bytes = Make(c);
    ParseHeaderZUV710(info, bytes, z);
  }
};

// Each pair is an offset in the snapshot and the bytes to place there, added after what
// Zuv710Cluster has already put in.
Cluster With(std::uint16_t enable, std::vector<std::pair<std::size_t, Bytes>> more) {
  Cluster c = Zuv710Cluster(0x0200, enable);
  for (auto& m : more) c.snapshot.push_back(std::move(m));
  return c;
}

TEST(Zuv710Header, EnableWordAndOptions) {
  // 0x4205 has bits 0, 2, 9 and 14 set. The low bits keep their number as channel index, while bit
  // 14 turns on channel 17, just as bit 8 turns on 16 below.
  Parsed p(With(0x4205, {}));
  const TZUV710& z = p.z;
  EXPECT_EQ(z.ID_CLASS, 0x6606);
  EXPECT_EQ(z.ID_VER, 0x0205);
  EXPECT_EQ(z.SN, 200013u);
  for (std::size_t k : {0u, 2u, 9u, 17u}) EXPECT_TRUE(z.CH_EN[k]) << k;
  for (std::size_t k : {1u, 3u, 4u, 5u, 6u, 7u, 10u, 11u, 12u, 13u, 16u}) EXPECT_FALSE(z.CH_EN[k]) << k;
  EXPECT_TRUE(Parsed(With(0x0100, {})).z.CH_EN[16]);  // bit 8 is the marker channel

  struct Opt {
    std::uint8_t b82, b83;
    std::uint32_t want;
  } opts[] = {{0x20, 0, 1u << TZUV710::cINT_LIGHT_MAXIM},
              {0x40, 0, 1u << TZUV710::cINT_LIGHT},
              {0x80, 0, 1u << TZUV710::cINT_SDCARD},
              {0x09, 0, (1u << TZUV710::cINT_MS_14BAR) | (1u << TZUV710::cINT_200G)},
              {0, 3, (1u << TZUV710::cINT_POSTRIG) | (1u << TZUV710::cINT_RECTIMER)}};
  // The enable word is zero here, so the options must come from bytes 82 and 83 alone. The rows
  // with two bits set check that the options add up.
  for (const auto& o : opts)
    EXPECT_EQ(Parsed(With(0, {{82, {o.b82, o.b83}}})).z.INT_CFG, o.want) << int(o.b82) << " " << int(o.b83);
}

TEST(Zuv710Header, InputsAxesAndExtendedSensor) {
  Bytes a2 = Text("Flow", 4);
  Cat(a2, Text("l/m", 4));
  Cat(a2, Packed(-1.5f));
  Cat(a2, Packed(0.25f));
  Bytes axes;
  for (float f : {0.5f, 0.004f, -0.25f, 0.003f, 1.0f, 0.002f}) Cat(axes, Packed(f));
  Cluster c = With((1 << 2) | (1 << 10), {{99, a2}, {144, axes}, {84, Text("Nope", 4)}, {190, {1, 34, 7}}});
  Parsed p(c);
  EXPECT_EQ(p.z.A_NAME_USR[1], "Flow");
  EXPECT_EQ(p.z.A_UNIT_USR[1], "l/m");
  EXPECT_FLOAT_EQ(p.z.A_OFS_USR[1], -1.5f);
  EXPECT_FLOAT_EQ(p.z.A_GAIN_USR[1], 0.25f);
  EXPECT_EQ(p.z.A_NAME_USR[0], "");  // input 1 not enabled: not read
  // The third packed value lands in the Y offset and the sixth in the Z gain, so each axis takes
  // an offset followed by its gain.
  EXPECT_FLOAT_EQ(p.z.Y2G_OFS_USR, -0.25f);
  EXPECT_NEAR(p.z.Z2G_GAIN_USR, 0.002f, 1e-5);
  EXPECT_TRUE(p.z.isExtendedPSensor());
  EXPECT_EQ(p.z.EXT_PSENSOR.INT_PINT, 34);
  EXPECT_EQ(p.z.GetChUnit(0), "bar");
  EXPECT_FALSE(Parsed(c, 0x0201).z.EXT_PSENSOR.bValid);  // before 2.02 the bytes mean nothing
}

TEST(Zuv710Header, CalibrationAndDate) {
  const Bytes rh = [] {
    Bytes b;
    for (std::int16_t w : {1000, 1100, 9000, 8900}) Cat(b, LE16(static_cast<std::uint16_t>(w)));
    return b;
  }();
  // Flag bit 0 with the humidity channel on: the points are read.
  Parsed on(With(1 << 5, {{171, {0x01}}, {174, rh}, {168, {23, 11, 30}}, {172, Text("ok", 2)}}));
  EXPECT_TRUE(on.z.CAL_RH);
  // The points are stored in hundredths as little-endian words: the first, 1000, reads as 10.0 and
  // the last, 8900, as 89.0.
  EXPECT_FLOAT_EQ(on.z.CAL_RH_SET_LO, 10.0f);
  EXPECT_FLOAT_EQ(on.z.CAL_RH_ACT_HI, 89.0f);
  EXPECT_EQ(on.z.CAL_INFO, "ok");
  double want;
  // The date bytes 23, 11, 30 count the year from 2000 and the month and day from zero, which
  // gives 31 December 2023.
  zuv::TryEncodeDateTime(2023, 12, 31, 0, 0, 0, 0, want);
  EXPECT_EQ(on.z.CAL_DATE, want);
  // Without the channel: off, and the points stay as they were.
  Parsed off(With(0, {{171, {0x01}}, {174, rh}, {168, {23, 1, 30}}}));
  EXPECT_FALSE(off.z.CAL_RH);
  EXPECT_EQ(off.z.CAL_RH_SET_LO, 0.0f);
  EXPECT_EQ(off.z.CAL_DATE, zuv::kEpoch2000);  // February 31
  // T takes precedence over T(RH); equal points switch the calibration off.
  const Bytes t = [] {
    Bytes b;
    for (std::int16_t w : {0, 100, 5000, 5100}) Cat(b, LE16(static_cast<std::uint16_t>(w)));
    return b;
  }();
  // The same flags 0x06 ask for both calibrations here and in the next case; enable bit 7 decides
  // which one wins.
  Parsed both(With((1 << 6) | (1 << 7), {{171, {0x06}}, {182, t}}));
  EXPECT_TRUE(both.z.CAL_T);
  EXPECT_FALSE(both.z.CAL_T_RH);
  Parsed trh(With(1 << 6, {{171, {0x06}}, {182, t}}));
  EXPECT_TRUE(trh.z.CAL_T_RH);
  Parsed flat(With(1 << 7, {{171, {0x02}}, {182, Bytes(8, 0)}}));
  EXPECT_FALSE(flat.z.CAL_T);
}

TEST(Zuv710Header, ModelOfAnotherFamilyIsRefused) {
  TZUV610 other;
  TCardClusterInfo info;
  const auto bytes = Make(Zuv710Cluster(0x0200, 0));
  // The info stays at its defaults because the type of the model alone must cause the refusal: a
  // failed cast to a reference throws std::bad_cast.
  EXPECT_THROW(ParseHeaderZUV710(info, bytes, other), std::bad_cast);
}

}  // namespace
