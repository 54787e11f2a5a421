/*
 * Gives the channels, tasks and lists of several logger units one shared behaviour, with the unit
 * tag on each object as the selector. A channel or task keeps its unit from construction, and
 * Traits turns that tag into flags which decide whether a channel gets a limit object, how its
 * name is formed and which extra fields a copy takes. Owning lists duplicate their items through
 * CreateCopy, so a copied list shares no item with its source. The searches return an index for
 * GetItem, or -1.
 */
#include "sillek/model/uChannelList.h"

#include <fmt/format.h>

#include "core/ubConvert.h"

namespace sillek::chlist {

const TUnitTraits& Traits(TUnit unit) {
  //                                 vamo   limit  recmask fastpk taskno pen
  static const TUnitTraits k6x0W{true, true, false, true, true, true};
  // The initialisers are positional, so their order must stay that of the members of TUnitTraits.
  static const TUnitTraits k620c{false, false, false, false, false, true};
  static const TUnitTraits k630WD{false, false, false, true, true, true};
  static const TUnitTraits k71{false, false, false, true, true, true};
  static const TUnitTraits k58{false, false, true, false, false, false};
  static const TUnitTraits k590c{false, false, false, false, false, true};
  switch (unit) {
    case TUnit::ZUV6x0W: return k6x0W;
    case TUnit::ZUV620c: return k620c;
    case TUnit::ZUV630WD: return k630WD;
    case TUnit::ZUV71: return k71;
    case TUnit::ZUV58: return k58;
    // Leaves the switch for the final return, which also serves a value outside the enumerators.
    case TUnit::ZUV590c: break;
  }
  return k590c;
}

std::string GeneralValueText15(float value) {
  // Widening exposes the float's rounding: 0.1f gives 0.100000001490116, not 0.1.
  std::string s = fmt::format("{:.15g}", static_cast<double>(value));
  const char sep = zuv::FormatSettings.DecimalSeparator;
  if (sep != '.')
    for (char& c : s)
      if (c == '.') c = sep;
  return s;
}

// --- channel ---

TZuvChannel::TZuvChannel(TUnit unit) : Unit(unit) {
  if (Traits(unit).channelLimit) Limit = std::make_unique<TZuvChannelLimit>();
}

std::string TZuvChannel::GetName() const {
  if (!Traits(Unit).vamoChannels || (VamoChannelType != 1 && VamoChannelType != 2)) return Info.sName;
  // A plug-in sensor: its serial number moves from wherever it stood in the
  // name to a " Vamo <sn>" suffix.
  const std::string sn = std::to_string(VamoChannelSN);
  std::string name = Info.sName;
  // Each search restarts at the front, so a match formed by an erasure goes too: with 12, "A1122"
  // becomes "A12", then "A". The loop ends because sn has at least one digit.
  for (std::size_t at; (at = name.find(sn)) != std::string::npos;) name.erase(at, sn.size());
  return name + " Vamo" + sn;
}

bool TZuvChannel::GetValue(float& value, std::string& text) const {
  // The virtual call lets an override of GetValue() supply both the number and its text.
  value = GetValue();
  // Only the low three bits give the decimals, 0 to 7; a format of 0x12 means 2.
  text = zuv::FormatDecimals(Info.nDispFmt & 7, value);
  return true;
}

std::string TZuvChannel::GetValueStr(float x) const { return zuv::FormatDecimals(Info.nDispFmt & 7, x); }

std::unique_ptr<TZuvChannel> TZuvChannel::CreateCopy() const {
  return MakeCopy(*this, Unit);
}

void TZuvChannel::CopyFrom(const TZuvChannel& s) {
  CopyChannelState(*this, s);
  // The destination's unit decides what is taken, not the source's.
  const TUnitTraits& t = Traits(Unit);
  if (t.vamoChannels) {
    VamoChannelType = s.VamoChannelType;
    VamoChannelSN = s.VamoChannelSN;
  }
  // Levels are copied into the existing object, so each channel keeps its own; if either side has
  // none, the destination's limit stays as it was.
  if (Limit && s.Limit) {
    CopyLimitLevels(*Limit, *s.Limit);
    Limit->ble_condition = s.Limit->ble_condition;
  }
  if (t.copyRecMask) {
    RecMask = s.RecMask;
    RecRateL = s.RecRateL;
    RecRateH = s.RecRateH;
  }
}

// --- task ---

std::unique_ptr<TZuvTask> TZuvTask::CreateCopy() const {
  return MakeCopy(*this, Unit);
}

void TZuvTask::CopyFrom(const TZuvTask& s) {
  if (&s == this) return;
  // Fields a unit's layout lacks stay zero on both sides, so copying the
  // whole set is copying the unit's layout.
  CopyTaskSettings(*this, s);
  Enabled = s.Enabled;
  CFG = s.CFG;
  FChannels = s.FChannels;
}

void TZuvTask::setFastPeak(bool active) { SetFastPeakOption(*this, active); }

// With duplicate ids the lowest index wins.
int TZuvTaskList::FindTaskID(std::uint16_t id) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->ID == id) return i;
  return -1;
}

void TZuvViewGraphicList::CopyFrom(const TZuvViewGraphicList& s) {
  // The base empties this list before cloning, and returns early when both are the same list.
  TOwnList<TZuvViewGraphic>::CopyFrom(s);
  ymin = s.ymin;
  ystep = s.ystep;
  yfmt = s.yfmt;
}

int TIntZuvTaskList::FindTaskNo(std::uint8_t task_no) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->task_no == task_no) return i;
  return -1;
}

// Entries keyed by task_no leave all_task_no at its default 0, so a search for 0 can match one of
// them.
int TIntZuvTaskList::FindAllTaskNo(std::uint8_t all_task_no) const {
  for (int i = 0; i < Count(); ++i)
    if (GetItem(i)->all_task_no == all_task_no) return i;
  return -1;
}

std::string TIntAllTask::getName(std::uint16_t taskID) {
  const char* name = "";
  switch (taskID) {
    case 1: name = "T1"; break;
    case 2: name = "RH"; break;
    case 3: name = "P"; break;
    case 4: name = "ACC"; break;
    case 5: name = "L"; break;
    case 7: name = "T2"; break;
    case 8: name = "DMS"; break;
    case 9: name = "P2"; break;
    case 29: name = "BAT"; break;
    case 30: name = "AIN"; break;
    case 31: name = "VAMO_T1"; break;
    case 32: name = "VAMO_RH"; break;
    case 33: name = "VAMO_P"; break;
    case 34: name = "VAMO_TRACKING"; break;
    case 40: name = "SE"; break;
    default: break;
  }
  // The number is appended even without a name, so unnamed ids stay distinguishable; 7 gives "T2
  // (7)".
  return std::string(name) + " (" + std::to_string(taskID) + ")";
}

}  // namespace sillek::chlist
