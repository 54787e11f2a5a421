// The ZUV710 family's configuration snapshot in a recording's first cluster.
#include <typeinfo>

#include "core/ubConvert.h"
#include "sillek/card/uHeaderParsers.h"
#include "sillek/model/uZUV710.h"

namespace sillek {

namespace {
std::uint8_t Byte(std::span<const std::uint8_t> c, std::size_t o) { return o < c.size() ? c[o] : 0; }
std::uint16_t Word(std::span<const std::uint8_t> c, std::size_t o) { return zuv::BytesToWord(Byte(c, o + 1), Byte(c, o)); }
float Packed(std::span<const std::uint8_t> c, std::size_t o) {
  return zuv::Bytes3ToSingle(Byte(c, o + 2), Byte(c, o + 1), Byte(c, o));
}
// Signed, so 0xFF9C reads as -1.00 and not 655.36 minus a hundredth-scale error.
float Hundredths(std::span<const std::uint8_t> c, std::size_t o) {
  return static_cast<float>(static_cast<std::int16_t>(Word(c, o)) / 100.0);
}
}  // namespace

// Works from the channel flags down: they are decoded first because the analog, acceleration and
// calibration blocks all test them. Fields of a block that is skipped keep the values the model
// already had.
void ParseHeaderZUV710(const TCardClusterInfo& info, std::span<const std::uint8_t> c, TZUV& zuv) {
  auto& z = dynamic_cast<TZUV710&>(zuv);  // std::bad_cast for a model of another family
  z.ID_CLASS = info.ZUV_CLASS;
  z.ID_VER = info.ZUV_VER;
  z.ID_VER_PC = info.ZUV_VER_PC;
  z.SN = info.ZUV_SN;

  // Only bits set in both words enable a channel. Bits 8 and 14 are moved to entries 16 and 17, so
  // 0x4100 enables just those two, and entry 8 is left untouched.
  const std::uint16_t e = Word(c, 78) & Word(c, 80);
  for (std::size_t k = 0; k <= 12; ++k)
    if (k != 8) z.CH_EN[k] = (e >> k) & 1;
  z.CH_EN[16] = (e >> 8) & 1;
  z.CH_EN[17] = (e >> 14) & 1;
  z.CH_EN[13] = false;

  using Z = TZUV710;
  // Must be cleared first, since the calls below only switch options on.
  z.INT_CFG = 0;
  const std::uint8_t b82 = Byte(c, 82), b83 = Byte(c, 83);
  // The position in the table is the bit number in byte 82: a value of 0x05 sets the first and
  // third entries.
  const Z::TINT_CFG low[8] = {Z::cINT_MS_14BAR, Z::cINT_MS_TC,       Z::cINT_MS_NEG, Z::cINT_200G,
                              Z::cINT_EXT_SHOCK, Z::cINT_LIGHT_MAXIM, Z::cINT_LIGHT,  Z::cINT_SDCARD};
  for (int i = 0; i < 8; ++i)
    if ((b82 >> i) & 1) z.Set(low[i], true);
  if (b83 & 1) z.Set(Z::cINT_POSTRIG, true);
  if (b83 & 2) z.Set(Z::cINT_RECTIMER, true);

  for (std::size_t k = 0; k < 4; ++k) {
    if (!z.CH_EN[9 + k]) continue;
    // Records are 15 bytes apart, so channel 11 starts at 114; the last byte of each is not read.
    const std::size_t o = 84 + 15 * k;
    z.A_NAME_USR[k] = SnapshotText(c, o, 4);
    z.A_UNIT_USR[k] = SnapshotText(c, o + 4, 4);
    z.A_OFS_USR[k] = Packed(c, o + 8);
    z.A_GAIN_USR[k] = Packed(c, o + 11);
  }
  if (z.CH_EN[2]) {
    float* axis[6] = {&z.X2G_OFS_USR, &z.X2G_GAIN_USR, &z.Y2G_OFS_USR, &z.Y2G_GAIN_USR, &z.Z2G_OFS_USR, &z.Z2G_GAIN_USR};
    for (std::size_t i = 0; i < 6; ++i) *axis[i] = Packed(c, 144 + 3 * i);
  }

  z.CAL_RH = z.CAL_T = z.CAL_T_RH = false;
  const std::uint8_t flags = Byte(c, 171);
  z.CAL_RH = (flags & 1) && z.CH_EN[5];
  z.CAL_T = (flags & 2) && z.CH_EN[7];
  // Channel 6 calibration applies only if channel 7 calibration does not, and both share the four
  // values read below.
  if (!z.CAL_T) z.CAL_T_RH = (flags & 4) && z.CH_EN[6];
  if (z.CAL_RH) {
    z.CAL_RH_SET_LO = Hundredths(c, 174);
    z.CAL_RH_ACT_LO = Hundredths(c, 176);
    z.CAL_RH_SET_HI = Hundredths(c, 178);
    z.CAL_RH_ACT_HI = Hundredths(c, 180);
  }
  if (z.CAL_T || z.CAL_T_RH) {
    z.CAL_T_SET_LO = Hundredths(c, 182);
    z.CAL_T_ACT_LO = Hundredths(c, 184);
    z.CAL_T_SET_HI = Hundredths(c, 186);
    z.CAL_T_ACT_HI = Hundredths(c, 188);
  }
  z.CheckCalMode();
  z.NAME = SnapshotText(c, 162, 6);
  // Month and day count from zero in the snapshot, hence the added ones; an impossible date
  // becomes the epoch constant.
  if (!zuv::TryEncodeDateTime(2000 + Byte(c, 168), Byte(c, 169) + 1, Byte(c, 170) + 1, 0, 0, 0, 0, z.CAL_DATE))
    z.CAL_DATE = zuv::kEpoch2000;
  z.CAL_INFO = SnapshotText(c, 172, 2);

  // Reset first, so a model without the extended pressure sensor never keeps a valid flag from
  // earlier use.
  z.EXT_PSENSOR.bValid = false;
  if (z.existsExtendedPSensor()) {
    z.EXT_PSENSOR.bValid = Byte(c, 190) & 1;
    z.EXT_PSENSOR.INT_PINT = Byte(c, 191);
    z.EXT_PSENSOR.INT_PEXT = Byte(c, 192);
  }
}

}  // namespace sillek
