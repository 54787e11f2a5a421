/*
 * Turns the configuration byte of a radio module into a list of channels, and the raw numbers that
 * arrive for them into values, names, units and texts. Initialize builds the list from cfg and
 * ctrl and has to run first, as a new module has no channels. Values then go in by list index, and
 * getValidValue takes each one out once. The kind stored in a channel's ID selects its name, unit
 * and scale. The module list passes questions on by index and answers an index out of range with
 * an empty text or 0.
 */
#include "sillek/model/uRFSModul.h"

#include <algorithm>

#include "sillek/model/uValueText.h"

namespace sillek {

bool TRFSChannel::getValue(std::int32_t& value) {
  if (!FNewValue) {
    value = 0;
    return false;
  }
  // Only the flag is cleared, so it alone tells whether a value is waiting; FValue keeps the old
  // number.
  FNewValue = false;
  value = FValue;
  return true;
}

std::string TRFSModul::KindName(std::int32_t kind) {
  static const char* const kNames[] = {"RH", "T_RH", "DP", "T", "P1", "P2", "P3", "P4", "P5", "T2", "EXT",
                                       "Tambient slot 1", "Tsurface slot 1", "Heatflux slot 1", "Thf slot 1",
                                       "Tambient slot 2", "Tsurface slot 2", "Heatflux slot 2", "Thf slot 2", "cap"};
  // Kinds count from 1, so 1 is "RH" and 20 is "cap". Others, such as the 0 that Initialize can
  // assign, come out as digits.
  if (kind >= 1 && kind <= 20) return kNames[kind - 1];
  return std::to_string(kind);
}

std::string TRFSModul::KindUnit(std::int32_t kind) {
  switch (kind) {
    case 1: return "%rH";
    case 2: case 3: case 4: case 10: case 12: case 13: case 15: case 16: case 17: case 19: return DegreeUnit();
    case 5: case 6: case 7: case 8: case 9: return "mbar";
    case 14: case 18: return "W/m2";
    case 20: return "cnts";
    default: return {};
  }
}

float TRFSModul::KindValue(std::int32_t kind, std::int32_t x) {
  // Tenths are the default scale: a raw 215 of kind 4 is 21.5.
  double f = 0.1;
  double v = x;
  switch (kind) {
    case 7: case 20: f = 1; break;
    case 9: f = 2; break;
    case 10: {
      // The low 14 bits as a signed number, in quarter degrees.
      std::int32_t t = x & 0x3FFF;
      // Bit 13 is the sign: 0x3FFF becomes 16383 - 16384 = -1, which is -0.25 degrees.
      if (t & 0x2000) t -= 0x4000;
      v = t;
      f = 0.25;
      break;
    }
    case 12: case 13: case 15: case 16: case 17: case 19: f = 0.01; break;
    case 14: case 18: f = 0.05; break;
    default: break;
  }
  return static_cast<float>(v * f);
}

void TRFSModul::AddChannel(std::int32_t kind, std::int32_t rfsID) {
  TRFSChannel c;
  c.ID = kind;
  c.rfsID = rfsID;
  FChannels.push_back(c);
}

// Rebuilds the list from nothing, so values not yet taken are lost and earlier Channel pointers
// become invalid.
void TRFSModul::Initialize() {
  FChannels.clear();
  rfs_channels = 0;
  if (isTransparentMode()) {
    // All eight slot kinds are added whatever cfg says, so a later setTransparentConfig needs to
    // change only the map, not the list.
    for (int k = 12; k <= 19; ++k) AddChannel(k, k);
    // cfg is passed to itself, so without bInit the call would return as unchanged and leave the
    // map unfilled.
    setTransparentConfig(cfg, true);
  } else {
    if (cfg & 1) {
      // Bits 3 to 5 pick kinds 5 to 11, and 7 picks kind 0. With cfg 0x0D the field is 1, so kind
      // 6 comes first, then kinds 1 to 3, and rfs_channels is 4.
      const int field = (cfg >> 3) & 7;
      const int kind = field == 7 ? 0 : 5 + field;
      AddChannel(kind, kind);
      ++rfs_channels;
    }
    if (cfg & 2) {
      AddChannel(4, 4);
      ++rfs_channels;
    }
    if (cfg & 4)
      for (int k = 1; k <= 3; ++k) {
        AddChannel(k, k);
        ++rfs_channels;
      }
  }
  // The counter comes last in both modes and is not part of rfs_channels.
  AddChannel(20, 256);
}

// Bits 4 and 5 of the configuration describe slot 1, bits 6 and 7 slot 2. The map lists the rfsIDs
// in the order of their positions in a transmission.
void TRFSModul::setTransparentConfig(std::uint8_t newcfg, bool bInit) {
  if (!isTransparentMode() || (!bInit && newcfg == cfg)) return;
  cfg = newcfg;
  tm_channels = 0;
  const auto put = [&](std::int32_t id) {
    if (tm_channels < 4) tm_channel_map[static_cast<std::size_t>(tm_channels++)] = id;
  };
  switch ((cfg >> 4) & 3) {
    case 1: put(12); break;
    case 2: put(13); break;
    case 3: put(14); put(15); break;
    default: break;
  }
  switch ((cfg >> 6) & 3) {
    case 1: put(16); break;
    case 2: put(17); break;
    case 3:
      put(18);
      // At most three positions are used: cfg 0xF0 gives 14, 15, 18 and drops 19, while 0xD0 gives
      // 12, 18, 19.
      if (tm_channels < 3) put(19);
      break;
    default: break;
  }
}

// Outside transparent mode a position already is the list index. A -1 from the search is harmless
// to the setters, which ignore an index out of range.
int TRFSModul::getChannelIndex(int pos) const {
  if (isTransparentMode() && pos >= 0 && pos < 3) return findRFSChannel(tm_channel_map[static_cast<std::size_t>(pos)]);
  return pos;
}

int TRFSModul::findRFSChannel(std::int32_t rfsID) const {
  for (int i = 0; i < getChannels(); ++i)
    if (FChannels[static_cast<std::size_t>(i)].rfsID == rfsID) return i;
  return -1;
}

void TRFSModul::setRFSChannelValue(int rfs_channel, std::int16_t value) { setRFSChannelValue32(rfs_channel, value); }

void TRFSModul::setRFSChannelValue32(int rfs_channel, std::int32_t value) {
  if (rfs_channel < 0 || rfs_channel >= getChannels()) return;
  FChannels[static_cast<std::size_t>(rfs_channel)].setValue(value);
}

const TRFSChannel* TRFSModul::Channel(int i) const {
  return i >= 0 && i < getChannels() ? &FChannels[static_cast<std::size_t>(i)] : nullptr;
}

std::string TRFSModul::getChannelName(int channel) const {
  const TRFSChannel* c = Channel(channel);
  return c ? KindName(c->ID) : std::string();
}

std::string TRFSModul::getChannelUnit(int channel) const {
  const TRFSChannel* c = Channel(channel);
  return c ? KindUnit(c->ID) : std::string();
}

float TRFSModul::calcChValue(int channel, std::int32_t x) const {
  const TRFSChannel* c = Channel(channel);
  return c ? KindValue(c->ID, x) : 0.0f;
}

// Reading consumes the value: a second call returns false until a new one is set. On false, y is
// left untouched.
bool TRFSModul::getValidValue(int channel, float& y, std::string& text) {
  text.clear();
  if (channel < 0 || channel >= getChannels()) return false;
  TRFSChannel& c = FChannels[static_cast<std::size_t>(channel)];
  std::int32_t raw = 0;
  if (!c.getValue(raw)) return false;
  y = calcChValue(channel, raw);
  // These kinds have the scales 1 and 2, so their values have no fraction to show.
  const bool whole = c.ID == 7 || c.ID == 9 || c.ID == 20;
  text = FixedValueText(y, whole ? 0 : 1);
  return true;
}

int TRFSModul::getRateSec() const {
  switch (rate) {
    case 1: return 3600;
    case 2: return 900;
    case 3: return 60;
    case 4: return 10;
    // Code 5 and unknown codes both count as one second; getRateStr tells them apart.
    default: return 1;
  }
}

std::string TRFSModul::getRateStr() const {
  switch (rate) {
    case 1: return "1hr";
    case 2: return "15min";
    case 3: return "1min";
    case 4: return "10s";
    case 5: return "1s";
    default: return "?";
  }
}

std::string TRFSModul::getBatStr() const {
  switch (bat) {
    case 0: return "SL-550 (800 mAh)";
    case 1: return "SL-840 (240 mAh)";
    case 2: return "LiPo-Akku (240 mAh)";
    default: return "?";
  }
}

int TRFSModulList::findModulNo(std::uint8_t modul_no) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)]->modul_no == modul_no) return i;
  return -1;
}

int TRFSModulList::findModulSN(std::uint16_t modul_sn) const {
  for (int i = 0; i < Count(); ++i)
    if (FItems[static_cast<std::size_t>(i)]->sn == modul_sn) return i;
  return -1;
}

std::string TRFSModulList::getModulName(int modul) const {
  const TRFSModul* m = GetItem(modul);
  return m ? m->getModulName() : std::string();
}

std::string TRFSModulList::getChannelName(int modul, int channel) const {
  const TRFSModul* m = GetItem(modul);
  return m ? m->getChannelName(channel) : std::string();
}

std::string TRFSModulList::getChannelUnit(int modul, int channel) const {
  const TRFSModul* m = GetItem(modul);
  return m ? m->getChannelUnit(channel) : std::string();
}

float TRFSModulList::calcChValue(int modul, int channel, std::int32_t x) const {
  const TRFSModul* m = GetItem(modul);
  return m ? m->calcChValue(channel, x) : 0.0f;
}

// Sorting moves the modules to other indexes, so results of findModulNo and findModulSN must be
// fetched again, while TRFSModul pointers stay valid. Modules with equal keys keep their order.
void TRFSModulList::Initialize(std::uint8_t ctrl) {
  if (ctrl == 1)
    std::stable_sort(FItems.begin(), FItems.end(), [](const auto& a, const auto& b) { return a->sn < b->sn; });
  else
    std::stable_sort(FItems.begin(), FItems.end(),
                     [](const auto& a, const auto& b) { return a->position < b->position; });
}

}  // namespace sillek
