#include "sillek/card/uHeaderParsers.h"

#include <bit>
#include <typeinfo>

#include "core/ubConvert.h"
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

void ParseHeaderZUV610C(const TCardClusterInfo& info, std::span<const std::uint8_t> c, TZUV& zuv) {
  auto& z = As<TZUV610C>(zuv);
  SetIdentity(info, z);
  z.ZUVNAME = SnapshotText(c, 78, 12);
  const bool named = Byte(c, 90) & 1;
  const int count = std::min<int>(Byte(c, 91), 32);
  z.Channels.Clear();
  for (int i = 0; i < 32; ++i) {
    auto ch = std::make_unique<TZuvChannel>();
    ch->Info.dGain = 1;
    ch->Info.dOfs = 0;
    ch->ChNo = i;
    z.Channels.Add(std::move(ch));
  }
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
      if (inf.sName.empty()) inf.sName = "CH" + std::to_string(i);
      inf.sUnit = TZUV610C::getChUnitFromID(inf.chID);
    }
  }
}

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
