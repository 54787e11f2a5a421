// The settings model every serial logger shares: channels, measuring tasks,
// memory geometry and the three settings sections a setup edits. The
// families derive their models, channels and tasks from these classes and
// override createCopy/copyFrom so copies keep their class.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ubClasses.h"
#include "core/ubMemInfo.h"

namespace zuv {

enum TZuvChannelMask : std::uint8_t { tcmCurrent = 0, tcmMin = 1, tcmMax = 2, tcmAvg = 3 };

// A set of TZuvChannelMask kept in one byte: bit 0 current ... bit 3 average.
struct TSetZuvChannelMask {
  std::uint8_t bits = 0;
  bool contains(TZuvChannelMask m) const { return (bits >> m) & 1u; }
  void include(TZuvChannelMask m) { bits = static_cast<std::uint8_t>(bits | (1u << m)); }
  void exclude(TZuvChannelMask m) { bits = static_cast<std::uint8_t>(bits & ~(1u << m)); }
  bool operator==(const TSetZuvChannelMask&) const = default;
};

struct TZuvChannelInfo {
  bool bEnabled = false;
  std::string sName;
  std::string sUnit;
  float dGain = 0;
  float dOfs = 0;
  std::uint8_t nDispFmt = 0;
  std::uint8_t nOption = 0;
  std::uint16_t chID = 0;
};

// Set value and actual value of the two calibration points.
struct TZuvChannelCal {
  bool bEnabled = false;
  float P1S = 0, P1I = 0, P2S = 0, P2I = 0;
};

class TChannelZUV : public TObject {
 public:
  bool Enabled = false;
  bool Math = false;
  bool RTSelected = false;  // chosen for the live view
  bool RTSkipPoint = false;
  std::uint8_t VamoChannelType = 0;
  std::uint32_t VamoChannelSN = 0;
  bool RecActive = false;
  int MTaskNo = 0;
  bool bCalAllowed = false;
  TSetZuvChannelMask RecMask;
  float fValue = 0;  // last live value
  TZuvChannelInfo Info;
  TZuvChannelCal Cal;

  virtual std::string getName() const;
  virtual std::string GetUnit() const;
  virtual std::unique_ptr<TChannelZUV> createCopy() const;
  virtual void copyFrom(const TChannelZUV& source);
  virtual double getAmountBytes() const;

  static TSetZuvChannelMask ByteToMask(std::uint8_t b);
  static std::uint8_t MaskToByte(TSetZuvChannelMask mask);
  // gain * value + offset in double precision, rounded to single.
  float CalcRecordedValue(double value) const;
};

class TChannelListZUV {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TChannelZUV* operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)).get(); }
  TChannelZUV* Add(std::unique_ptr<TChannelZUV> ch);
  void Clear() { FItems.clear(); }
  void copyFrom(const TChannelListZUV& source);

 private:
  std::vector<std::unique_ptr<TChannelZUV>> FItems;
};

class TZUV;

// A measuring task: a group of channels sampled at one interval.
class TMTaskZUV : public TObject {
 public:
  int SN = 0;
  std::uint16_t ID = 0;
  std::string Name;

  virtual std::unique_ptr<TMTaskZUV> createCopy() const;
  // Copies ID and Name and appends the source's channel numbers (SN stays).
  virtual void copyFrom(const TMTaskZUV& source);
  virtual double calculateCurrent_uA(const TZUV& model) const;
  virtual double calculateBytesPerSeconds(const TZUV& model) const;
  virtual double getMeasureTime_s() const;
  virtual bool isHidden() const;

  void addChannel(int channel) { FChannels.push_back(channel); }
  // Index outside the list: std::out_of_range.
  int getChannel(int Index) const;
  int ChannelCount() const { return static_cast<int>(FChannels.size()); }

 protected:
  std::vector<int> FChannels;
};

class TMTaskListZUV {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TMTaskZUV* operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)).get(); }
  TMTaskZUV* Add(std::unique_ptr<TMTaskZUV> t);
  void Clear() { FItems.clear(); }
  void copyFrom(const TMTaskListZUV& source);
  // Index of the first task whose ID equals the low 16 bits of ID, else -1.
  int findTaskID(int ID) const;

 private:
  std::vector<std::unique_ptr<TMTaskZUV>> FItems;
};

class TConfigSection : public TObject {
 public:
  TConfigSection(std::string AName, std::string ACaption)
      : Name(std::move(AName)), Caption(std::move(ACaption)) {}
  std::string Name;
  std::string Caption;
  bool isChanged = false;  // edited since the last read or write
  bool enqLoad = false;    // queued to be loaded from a configuration file
  void copyFrom(const TConfigSection& source);
  std::unique_ptr<TConfigSection> createCopy() const;
};

class TCfgManager : public TObject {
 public:
  TCfgManager();
  virtual ~TCfgManager() = default;
  virtual std::unique_ptr<TCfgManager> createCopy() const;
  virtual void copyFrom(const TCfgManager& source);
  virtual bool Changed() const;
  virtual void ResetLoadQueue();
  virtual void ResetChangedStatus();

  TConfigSection& Device() { return *FDevice; }
  TConfigSection& RecordSection() { return *FRecord; }
  TConfigSection& Calibration() { return *FCalibration; }
  const TConfigSection& Device() const { return *FDevice; }
  const TConfigSection& RecordSection() const { return *FRecord; }
  const TConfigSection& Calibration() const { return *FCalibration; }

  bool readSetup = true;  // the setup is still to be read from the logger

 protected:
  std::unique_ptr<TConfigSection> FDevice, FRecord, FCalibration;
};

using TCfgManagerRef = TClassRef<TCfgManager>;

class TZUV : public TBaseZUV {
 public:
  TZUV() = default;
  // Creates memory geometry, channel and task lists and the section manager
  // through the class-reference getters.
  void AfterConstruction() override;

  std::unique_ptr<TBaseZUV> createCopy() const override;
  // The source must be a TZUV (std::bad_cast otherwise).
  void copyFrom(const TBaseZUV& source) override;

  virtual std::string SerializeItem(const TObject& Item) const;
  virtual void DeserializeItem(TObject& Item, const std::string& AValue) const;
  virtual void copyRecState(const TZUV& source);
  virtual TMemInfoRef getREF_MemInfo() const;
  virtual TPageRef getREF_Page() const;
  virtual TCfgManagerRef getREF_CfgManager() const;
  virtual std::string getTypeStr() const;
  virtual std::string getMemoryCapacity() const;
  virtual double getBatteryCapacity() const;
  // Erased text memory of a logger reads as U+00FF characters.
  virtual bool isEmptyString(const std::string& str) const;

  static std::string getLimitAlarmConditionText(int idx);
  static std::string getLimitRecConditionText(int idx);
  static std::string getLimitBleConditionText(int idx);
  static std::string getLimitOnOffText(bool state);

  // Converts a raw recorded value with the channel's gain and offset; a
  // channel number outside the list gives 0.
  double calcRecordedValue(int ch, double value) const;

  TMemInfo& MemInfo() const { return *FMemInfo; }
  TChannelListZUV& Channels() { return FChannels; }
  const TChannelListZUV& Channels() const { return FChannels; }
  TMTaskListZUV& MTasks() { return FMTasks; }
  const TMTaskListZUV& MTasks() const { return FMTasks; }
  TCfgManager& ConfigSections() const { return *FConfigSections; }

  std::string ZUVNAME;
  int calTaskChannel = 0;        // the channel the calibration works on
  std::uint16_t calTaskMask = 0;  // and its task mask

 protected:
  std::unique_ptr<TMemInfo> FMemInfo;
  TChannelListZUV FChannels;
  TMTaskListZUV FMTasks;
  std::unique_ptr<TCfgManager> FConfigSections;
};

}  // namespace zuv
