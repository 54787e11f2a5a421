/*
 * Turns the configuration snapshot inside a recording's first cluster into the fields of a logger
 * model, one parser per family. Each parser casts the model to its family's class, which throws on
 * a mismatch, then copies the identity from the already decoded cluster info, and two of them go
 * on to read settings at fixed offsets. The small readers at the top assemble little-endian values
 * and return zeros beyond the span. Enabled channels are decoded before the calibration blocks
 * because those test the channel flags.
 */
#include "sillek/card/uHeaderParsers.h"

#include <bit>
#include <typeinfo>

#include "core/ubConvert.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/model/uZUV64.h"

namespace sillek {

namespace {

// Reads that fall outside the cluster give zeros: a short buffer never
// reaches the parsers from the scan, but nothing here relies on that.
std::uint8_t Byte(std::span<const std::uint8_t> c, std::size_t o) { return o < c.size() ? c[o] : 0; }
std::uint16_t Word(std::span<const std::uint8_t> c, std::size_t o) { return zuv::BytesToWord(Byte(c, o + 1), Byte(c, o)); }
float SingleLE(std::span<const std::uint8_t> c, std::size_t o) {
  return zuv::BytesToSingle(Byte(c, o + 3), Byte(c, o + 2), Byte(c, o + 1), Byte(c, o));
}

template <class T>
T& As(TZUV& zuv) {
  return dynamic_cast<T&>(zuv);  // std::bad_cast for a model of another family
}

void SetIdentity(const TCardClusterInfo& info, TZUV& zuv) {
  zuv.ID_CLASS = info.ZUV_CLASS;
  zuv.ID_VER = info.ZUV_VER;
  zuv.ID_VER_PC = info.ZUV_VER_PC;
  zuv.SN = info.ZUV_SN;
}

}  // namespace

// Trims by narrowing the range b to e from both ends, then converts what is left; a field of
// blanks or zeros gives an empty string. Bytes from 0x80 up become two UTF-8 bytes, for example
// 0xB5 gives 0xC2 0xB5, so the result can be longer than n.
std::string SnapshotText(std::span<const std::uint8_t> c, std::size_t offset, std::size_t n) {
  std::size_t b = 0, e = n;
  while (b < e && Byte(c, offset + b) <= ' ') ++b;
  while (e > b && Byte(c, offset + e - 1) <= ' ') --e;
  std::string s;
  for (std::size_t i = b; i < e; ++i) {
    const std::uint8_t ch = Byte(c, offset + i);
    if (ch < 0x80) {
      s += static_cast<char>(ch);
    } else {  // ISO 8859-1 to UTF-8
      s += static_cast<char>(0xC0 | (ch >> 6));
      s += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  return s;
}

void ParseHeaderZUV610(const TCardClusterInfo& info, std::span<const std::uint8_t> c, TZUV& zuv) {
  auto& z = As<TZUV610>(zuv);
  SetIdentity(info, z);
  const auto packed = [&](std::size_t o) { return zuv::Bytes3ToSingle(Byte(c, o + 2), Byte(c, o + 1), Byte(c, o)); };
  // The cast to a signed 16-bit value must come before the division, or negative settings would
  // turn into large positive ones: 0xFF9C is -100 and gives -1.00.
  const auto hundredths = [&](std::size_t o) { return static_cast<float>(static_cast<std::int16_t>(Word(c, o)) / 100.0); };
  const auto plain = [&](std::size_t o) { return static_cast<float>(static_cast<std::int16_t>(Word(c, o))); };

  // A channel counts as enabled only when its bit is set in both words. Entry 13 is forced off
  // whatever the words hold.
  const std::uint16_t mask = Word(c, 78) & Word(c, 80);
  for (int n = 0; n <= 14; ++n) z.CH_EN[static_cast<std::size_t>(n)] = n != 13 && ((mask >> n) & 1);
  z.INT_CFG = Word(c, 82) & 0x0FFFu;

  // Channels 9 to 12 have 15-byte records, so channel 10 starts at 99. Four name bytes, four unit
  // bytes and two 3-byte numbers use 14 of them. A disabled channel keeps the model's values.
  for (std::size_t k = 0; k < 4; ++k) {
    if (!z.CH_EN[9 + k]) continue;
    const std::size_t o = 84 + 15 * k;
    z.A_NAME_USR[k] = SnapshotText(c, o, 4);
    z.A_UNIT_USR[k] = SnapshotText(c, o + 4, 4);
    z.A_OFS_USR[k] = packed(o + 8);
    z.A_GAIN_USR[k] = packed(o + 11);
  }
  if (z.CH_EN[2]) {
    z.SMB_CFG = 0;
    const std::uint8_t acc = Byte(c, 190);
    if (acc & 1) z.SMB_CFG |= 1u << cSMB_HIGH_G;
    // The same bit selects a different option depending on the acceleration sensor fitted.
    if (acc & 2) z.SMB_CFG |= (z.IsAcc() == cACC_SMB380 || z.IsAcc() == cACC_ADXL345) ? 1u << cSMB_PEAK : 1u << cSMB_FAST;
    float* low[6] = {&z.X2G_OFS_USR, &z.X2G_GAIN_USR, &z.Y2G_OFS_USR, &z.Y2G_GAIN_USR, &z.Z2G_OFS_USR, &z.Z2G_GAIN_USR};
    float* high[6] = {&z.X10G_OFS_USR, &z.X10G_GAIN_USR, &z.Y10G_OFS_USR,
                      &z.Y10G_GAIN_USR, &z.Z10G_OFS_USR, &z.Z10G_GAIN_USR};
    // Six 3-byte values fill 144 to 161 for the low range and 192 to 209 for the high one, in the
    // order of the pointer tables.
    for (std::size_t i = 0; i < 6; ++i) {
      *low[i] = packed(144 + 3 * i);
      *high[i] = packed(192 + 3 * i);
    }
  }
  z.CAL_RH = z.CAL_T = z.CAL_T_RH = false;
  const std::uint8_t flags = Byte(c, 171);
  if (z.IsExtended()) {
    z.CAL_RH = (flags & 1) && z.CH_EN[5];
    z.CAL_T = (flags & 2) && z.CH_EN[7];
    // The two temperature calibrations exclude each other: the one on channel 6 is taken only when
    // the one on channel 7 is off.
    if (!z.CAL_T) z.CAL_T_RH = (flags & 4) && z.CH_EN[6];
  }
  if (z.CH_EN[5]) {
    z.CAL_RH_SET_LO = hundredths(174);
    z.CAL_RH_ACT_LO = hundredths(176);
    z.CAL_RH_SET_HI = hundredths(178);
    z.CAL_RH_ACT_HI = hundredths(180);
  }
  if (z.CH_EN[7] && z.IsExtended()) {
    const TT_MODE m = z.GetTMode();
    // In these modes the calibration points are whole numbers, so a stored 250 stays 250 instead
    // of becoming 2.50.
    const bool raw = m == cT_LIGHT || m == cT_THERMO1 || m == cT_THERMO4;
    const auto get = [&](std::size_t o) { return raw ? plain(o) : hundredths(o); };
    z.CAL_T_SET_LO = get(182);
    z.CAL_T_ACT_LO = get(184);
    z.CAL_T_SET_HI = get(186);
    z.CAL_T_ACT_HI = get(188);
  } else if (z.CH_EN[6] && z.IsExtended()) {
    z.CAL_T_SET_LO = hundredths(182);
    z.CAL_T_ACT_LO = hundredths(184);
    z.CAL_T_SET_HI = hundredths(186);
    z.CAL_T_ACT_HI = hundredths(188);
  }
  if (z.IsExtended()) {
    z.CheckCalMode();
    z.NAME = SnapshotText(c, 162, 6);
    // Month and day are stored from zero: bytes 24, 0, 14 mean 15 January 2024. Bytes that form no
    // valid date fall back to the epoch constant.
    if (!zuv::TryEncodeDateTime(2000 + Byte(c, 168), Byte(c, 169) + 1, Byte(c, 170) + 1, 0, 0, 0, 0, z.CAL_DATE))
      z.CAL_DATE = zuv::kEpoch2000;
    z.CAL_INFO = SnapshotText(c, 172, 2);
  }
  z.EXT_PSENSOR.bValid = false;
  if (z.existsExtendedPSensor()) {
    z.EXT_PSENSOR.bValid = Byte(c, 210) & 1;
    z.EXT_PSENSOR.INT_PINT = Byte(c, 211);
    z.EXT_PSENSOR.INT_PEXT = Byte(c, 212);
  }
}

void ParseHeaderZUV610C(const TCardClusterInfo& info, std::span<const std::uint8_t> c, TZUV& zuv) {
  auto& z = As<TZUV610C>(zuv);
  SetIdentity(info, z);
  z.ZUVNAME = SnapshotText(c, 78, 12);
  const bool named = Byte(c, 90) & 1;
  const int count = std::min<int>(Byte(c, 91), 32);
  z.Channels.Clear();
  // All 32 channels are created with gain 1 and offset 0, so those beyond the stored count still
  // exist with neutral scaling. The loop below relies on this when it fetches channels by index.
  for (int i = 0; i < 32; ++i) {
    auto ch = std::make_unique<TZuvChannel>();
    ch->Info.dGain = 1;
    ch->Info.dOfs = 0;
    ch->ChNo = i;
    z.Channels.Add(std::move(ch));
  }
  // A record is a 2-byte ID and two 4-byte floats, followed by 6 bytes each for name and unit when
  // names are stored.
  const std::size_t recSize = named ? 22 : 10;
  for (int i = 0; i < count; ++i) {
    const std::size_t o = 92 + static_cast<std::size_t>(i) * recSize;
    if (o + recSize > c.size()) break;
    TZuvChannelInfo& inf = z.Channels.GetItem(i)->Info;
    inf.chID = Word(c, o);
    inf.dGain = SingleLE(c, o + 2);
    inf.dOfs = SingleLE(c, o + 6);
    if (named) {
      inf.sName = SnapshotText(c, o + 10, 6);
      inf.sUnit = SnapshotText(c, o + 16, 6);
    } else {
      inf.sName = TZUV610C::getChNameFromID(inf.chID);
      // An ID without a known name is labelled by its position, so the fourth channel becomes CH3.
      if (inf.sName.empty()) inf.sName = "CH" + std::to_string(i);
      inf.sUnit = TZUV610C::getChUnitFromID(inf.chID);
    }
  }
}

// Copies only the identity; the snapshot bytes are not read. Version words up to 0x1FF, 0x200 to
// 0x2FF, and 0x300 upwards each require a different model class.
void ParseHeaderZUV64(const TCardClusterInfo& info, std::span<const std::uint8_t>, TZUV& zuv) {
  // The generation's class must match the version word the model was made for.
  if (info.ZUV_VER_PC < 0x200)
    SetIdentity(info, As<TZUV64>(zuv));
  else if (info.ZUV_VER_PC >= 0x300)
    SetIdentity(info, As<TZUV64c>(zuv));
  else
    SetIdentity(info, As<TZUV64b>(zuv));
}

}  // namespace sillek
