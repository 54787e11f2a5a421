// Companion classes of the channel-list loggers (ZUV6x0W, ZUV620C, ZUV630WD,
// ZUV71, ZUV58, ZUV590C): channels, measuring tasks, display views and
// internal tasks. The units of these loggers carry near-identical copies of
// these classes; here there is one set, and a unit tag on the objects picks
// the few places where a unit behaves differently (the traits table).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ubZUV.h"
#include "sillek/model/uZUV610C.h"  // TZuvChannelLimit: the same record

namespace sillek::chlist {

using zuv::TSetZuvChannelMask;
using zuv::TZuvChannelCal;
using zuv::TZuvChannelInfo;
using sillek::TZuvChannelLimit;

enum class TUnit { ZUV6x0W, ZUV620c, ZUV630WD, ZUV71, ZUV58, ZUV590c };

// Where the units' copies differ.
struct TUnitTraits {
  bool vamoChannels;    // channels carry the plug-in sensor type and serial number
  bool channelLimit;    // channels own a limit object
  bool copyRecMask;     // a channel copy takes RecMask and the two rates
  bool fastPeak;        // tasks have the fast-peak operations
  bool intTaskNo;       // internal tasks keyed by task_no (else by all_task_no)
  bool penwidth;        // display graphics carry a pen width
};
const TUnitTraits& Traits(TUnit unit);

// An owning list whose items copy themselves with CreateCopy.
template <class T>
class TOwnList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  T* GetItem(int i) const { return i >= 0 && i < Count() ? FItems[static_cast<std::size_t>(i)].get() : nullptr; }
  T* Add(std::unique_ptr<T> item) {
    FItems.push_back(std::move(item));
    return FItems.back().get();
  }
  void Clear() { FItems.clear(); }
  void CopyFrom(const TOwnList& source) {
    if (&source == this) return;
    FItems.clear();
    for (const auto& s : source.FItems) FItems.push_back(s->CreateCopy());
  }

 private:
  std::vector<std::unique_ptr<T>> FItems;
};

class TZuvChannel : public TZuvChannelSettings {
 public:
  explicit TZuvChannel(TUnit unit);
  virtual ~TZuvChannel() = default;

  TUnit Unit;
  std::uint16_t ChID = 0;  // ZUV58 and ZUV590C
  bool Enabled = false, Calibrated = false, Math = false;
  std::uint8_t VamoChannelType = 0;  // 1 or 2: a plug-in sensor (ZUV6x0W)
  std::uint32_t VamoChannelSN = 0;
  bool RecActive = false;
  std::int32_t TaskNo = 0, ChNo = 0;
  float fValue = 0;
  std::unique_ptr<TZuvChannelLimit> Limit;  // ZUV6x0W only

  virtual std::string GetName() const;
  virtual std::string GetUnit() const { return Info.sUnit; }
  virtual std::uint8_t GetFmt() const { return Info.nDispFmt; }
  virtual float GetValue() const { return fValue; }
  virtual bool GetValue(float& value, std::string& text) const;
  virtual std::string GetValueStr(float x) const;
  virtual std::string GetValueStr() const { return GetValueStr(GetValue()); }
  virtual std::unique_ptr<TZuvChannel> CreateCopy() const;
  virtual void CopyFrom(const TZuvChannel& source);
};
using TZuvChannelList = TOwnList<TZuvChannel>;

class TZuvTask {
 public:
  explicit TZuvTask(TUnit unit) : Unit(unit) {}
  virtual ~TZuvTask() = default;

  TUnit Unit;
  std::uint16_t ID = 0;
  std::string Name;
  bool Enabled = false;  // ZUV58, ZUV590C
  std::uint16_t task_config = 0, reg_config = 0, CFG = 0;
  std::uint32_t MeasRate = 0, MeasRateMin = 0, PreTime = 0, Options = 0;

  void AddChannel(std::int32_t channel) { FChannels.push_back(channel); }
  int ChannelCount() const { return static_cast<int>(FChannels.size()); }
  std::int32_t GetChannel(int i) const { return FChannels.at(static_cast<std::size_t>(i)); }
  virtual std::unique_ptr<TZuvTask> CreateCopy() const;
  virtual void CopyFrom(const TZuvTask& source);

  // Fast peak, for the units that have it (false and nothing elsewhere).
  bool isFastPeakAvailable() const { return Traits(Unit).fastPeak && ((reg_config >> 8) & 1); }
  bool isFastPeakActive() const { return isFastPeakAvailable() && (Options & 1); }
  void setFastPeak(bool active);

 private:
  std::vector<std::int32_t> FChannels;
};

class TZuvTaskList : public TOwnList<TZuvTask> {
 public:
  int FindTaskID(std::uint16_t id) const;
};

struct TZuvViewGraphic {
  std::uint8_t channel = 0, color = 0;
  std::unique_ptr<TZuvViewGraphic> CreateCopy() const { return std::make_unique<TZuvViewGraphic>(*this); }
  void CopyFrom(const TZuvViewGraphic& s) { *this = s; }
};

class TZuvViewGraphicList : public TOwnList<TZuvViewGraphic> {
 public:
  float ymin = 0, ystep = 0;
  std::uint8_t yfmt = 0, penwidth = 0;  // penwidth: not in the ZUV58
  // The items, ymin, ystep and yfmt; the pen width stays.
  void CopyFrom(const TZuvViewGraphicList& s);
};

struct TZuvViewTable {
  std::uint8_t channel = 0;
  std::unique_ptr<TZuvViewTable> CreateCopy() const { return std::make_unique<TZuvViewTable>(*this); }
  void CopyFrom(const TZuvViewTable& s) { *this = s; }
};
using TZuvViewTableList = TOwnList<TZuvViewTable>;

// Internal task: keyed by task_no with a name (ZUV6x0W, ZUV630WD, ZUV71)
// or by all_task_no with options (the others).
struct TIntZuvTask {
  std::uint8_t task_no = 0;
  std::uint16_t reg_config = 0;
  std::string name;
  std::uint8_t all_task_no = 0;
  std::uint16_t options = 0;
  std::unique_ptr<TIntZuvTask> CreateCopy() const { return std::make_unique<TIntZuvTask>(*this); }
};

class TIntZuvTaskList : public TOwnList<TIntZuvTask> {
 public:
  int FindTaskNo(std::uint8_t task_no) const;
  int FindAllTaskNo(std::uint8_t all_task_no) const;
};

struct TIntAllTask {
  std::uint16_t ID = 0, cfg = 0;
  std::uint8_t ChannelBase = 0, ChannelCnt = 0;
  // "T1 (1)"; an id without a name gives "(6)".
  static std::string getName(std::uint16_t taskID);
  std::unique_ptr<TIntAllTask> CreateCopy() const { return std::make_unique<TIntAllTask>(*this); }
};
using TIntAllTaskList = TOwnList<TIntAllTask>;

// The value text of the family's models: the value widened to double with
// 15 significant digits and the program's decimal separator.
std::string GeneralValueText15(float value);

}  // namespace sillek::chlist
