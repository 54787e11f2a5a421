// The ZUV880 model: what the tool's "info" and "sensor ch" tell about the
// logger, its recording state, its settings and record setup (sample-period
// rules, memory-full behaviour, scheduled start), and the channel map of a
// record stream.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ubConvert.h"
#include "core/ubZUV.h"

namespace zuv {

// One channel of the logger's internal sensors as "sensor ch" lists it.
struct TInternalChannelZUV880 {
  int Channel = 0;
  std::string Symbol, Name, Unit;
};

class TInternalChannelListZUV880 {
 public:
  // Null when the list does not know the channel.
  const TInternalChannelZUV880* GetChannel(int channel) const;
  // Name and unit of the channel (both cleared first); false when the list
  // does not know it.
  bool GetChannel(int channel, std::string& chname, std::string& chunit) const;
  // Appends the channel when the list does not know it yet; the first name
  // and unit of a channel stay.
  void SetChannel(int channel, const std::string& chname, const std::string& chunit);
  // Like SetChannel: a channel the list knows already keeps its entry, so
  // a tool answer that lists a channel twice gives no second, dead channel.
  void Add(TInternalChannelZUV880 ch) {
    if (!GetChannel(ch.Channel)) FItems.push_back(std::move(ch));
  }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TInternalChannelZUV880& operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)); }

 private:
  std::vector<TInternalChannelZUV880> FItems;
};

// The channels met in a record stream, keyed by (serial, channel, hash),
// with their data-file channel numbers in the order they were first met.
class TRecChannelListZUV880 {
 public:
  struct Entry {
    std::uint32_t Serial = 0;
    int Channel = 0;
    std::string Hash;
    std::string Name, Unit;
    int SaveIndex = -1;  // -1 until a value of the channel was saved
  };
  void ClearAll() { FItems.clear(); FNextIndex = 0; }
  // Names a channel (a Vamo sensor's line), adding it when new.
  void SetChannel(std::uint32_t serial, int channel, const std::string& name, const std::string& unit,
                  const std::string& hash);
  // The data-file channel of a value; a channel met for the first time gets
  // the next number.
  int GetSaveIndex(std::uint32_t serial, int channel, const std::string& hash);
  // The data-file channel when values of it were saved, else -1.
  int GetUpdateIndex(std::uint32_t serial, int channel, const std::string& hash) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  const Entry& operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)); }

 private:
  Entry* find(std::uint32_t serial, int channel, const std::string& hash);
  std::vector<Entry> FItems;
  int FNextIndex = 0;
};

// A channel of the model: an internal channel (the logger's own serial, no
// hash) or a Vamo sensor's, with its last live value.
class TChannelZUV880 : public TChannelZUV {
 public:
  std::uint32_t Serial = 0;
  std::string Hash;
  int ChannelNo = 0;
  std::string sName, sUnit;
  std::int64_t MeasureTimeUTC = 0;  // ns since 2000-01-01 UTC, 0: no value yet

  // A Vamo sensor's channel is named with the sensor's serial in front.
  std::string getName() const override {
    return VamoChannelSN != 0 ? "X" + std::to_string(VamoChannelSN) + ": " + sName : sName;
  }
  std::string GetUnit() const override { return sUnit; }
  std::unique_ptr<TChannelZUV> createCopy() const override;
  void copyFrom(const TChannelZUV& source) override;
  void SetMeasurement(std::int64_t timeNs, float value) {
    MeasureTimeUTC = timeNs;
    fValue = value;
  }
};

// What the logger does when its record storage is full.
enum TRecordStoreModeZUV880 : std::uint8_t { rsmUnknown = 0, rsmRing = 1, rsmLinear = 2, rsmLinearOnce = 3 };

// The free share of the record storage as the tile shows it.
struct TFreeMemoryZUV880 {
  bool Known = false;
  std::int32_t Percent = 0;
  // "50%" when known, else AUnknown.
  std::string Caption(const std::string& AUnknown) const;
};

// A Vamo sensor the logger knows; port -1 when it is not plugged in.
struct TVamoSensorZUV880 {
  std::uint32_t sn = 0;
  std::string sHash;
  std::string sName;
  std::int32_t port = -1;
  std::string sSamplePeriod;  // the period it is sampled at, in normal form
  bool operator==(const TVamoSensorZUV880&) const = default;
};

class TVamoSensorListZUV880 {
 public:
  void Add(TVamoSensorZUV880 s) { FItems.push_back(std::move(s)); }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  const TVamoSensorZUV880& operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)); }
  TVamoSensorZUV880& operator[](int i) { return FItems.at(static_cast<std::size_t>(i)); }
  void copyFrom(const TVamoSensorListZUV880& source) { FItems = source.FItems; }

 private:
  std::vector<TVamoSensorZUV880> FItems;
};

// Sample-period texts by port index (0 to 7) or by sensor serial. Kept in
// key order so that everything built from a map comes out the same way
// each time; the order carries no meaning otherwise.
class TSamplePeriodRulesZUV880 {
 public:
  using TMap = std::map<std::int32_t, std::string>;
  void Set(std::int32_t key, std::string period) { FItems[key] = std::move(period); }
  // Null when the map has no rule for the key.
  const std::string* Find(std::int32_t key) const;
  bool Contains(std::int32_t key) const { return FItems.count(key) != 0; }
  void Remove(std::int32_t key) { FItems.erase(key); }
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TMap::const_iterator begin() const { return FItems.begin(); }
  TMap::const_iterator end() const { return FItems.end(); }
  void copyFrom(const TSamplePeriodRulesZUV880& source) { FItems = source.FItems; }
  // Same pairs, texts compared exactly ("10s" and "10 s" differ).
  bool SameRules(const TSamplePeriodRulesZUV880& Other) const { return FItems == Other.FItems; }

 private:
  TMap FItems;
};

class TZUV880 : public TZUV {
 public:
  std::unique_ptr<TBaseZUV> createCopy() const override;
  // Everything but the read-out's lookup maps; the record setup through
  // CopyRecordSetup.
  void copyFrom(const TBaseZUV& source) override;
  bool getRecordActive() const override { return FRecState || FRecArmed; }
  std::string getTypeStr() const override { return "ZUV880"; }
  // The free memory as "50%", empty when it is not known.
  std::string getMemoryCapacity() const override;

  bool FRecState = false;
  bool FRecArmed = false;  // a scheduled recording waits for its start
  TDateTime FRecStartTime = 0;  // local, of the running or armed recording; 0: none
  TDateTime FStartAt = 0;       // local, scheduled start of the record setup; 0: none
  TRecChannelListZUV880 FRecChannelList;
  TInternalChannelListZUV880 FInternalChannelList;
  std::string FSettingsJson;
  std::uint32_t FSettingsVersion = 0;  // only version 1 is edited
  std::string FSettingsDeviceName;
  std::string FFirmwareVersion;
  std::uint64_t FStorageSize = 0;  // bytes of record storage
  // Pages of the running recording, -1 when unknown; until the tick count
  // FRecordStartupCapacityUntil a just-started recording shows its whole
  // memory free.
  std::int64_t FActiveRecordPages = -1;
  std::uint64_t FRecordStartupCapacityUntil = 0;
  TRecordStoreModeZUV880 FRecordStoreMode = rsmUnknown;
  TDateTime FConfigTime = 0;   // local, of the last configuration change; 0 when unknown
  std::int32_t FDiffTime = 0;  // seconds, logger clock minus PC clock
  bool FValidDiffTime = false;
  TVamoSensorListZUV880 FVamoSensors;
  TSamplePeriodRulesZUV880 FVamoPortRules;    // keys 0 to 7
  TSamplePeriodRulesZUV880 FVamoSensorRules;  // keys: sensor serials
  std::string FDefaultVamoSamplePeriod;       // normal form, empty when not set
  int FInterfaceVersion = 0;
  int FHwNumber = 0;

  void SetRecordUsage(std::int64_t PageCount, std::uint64_t StartupCapacityUntil) {
    FActiveRecordPages = PageCount;
    FRecordStartupCapacityUntil = StartupCapacityUntil;
  }
  // The port and sensor rules, the store mode, the scheduled start and the
  // record section's change mark.
  void CopyRecordSetup(const TZUV880& Source);
  bool SameRecordSetup(const TZUV880& Other) const;
  TFreeMemoryZUV880 DisplayedFreeMemory() const;

  // The channel with that identity, -1 when the model has none.
  int FindChannel(std::uint32_t serial, int channel, const std::string& hash) const;
  TChannelZUV880* Channel(int i) const { return dynamic_cast<TChannelZUV880*>(Channels()[i]); }
};

// A time of the tool (ns since 2000-01-01 UTC) in the PC's local time; 0
// stays 0 (no time).
TDateTime LocalTimeOfNs(std::int64_t ns);

// A measurement object {"uid": {"serial", "hash"?}, "time", "channel",
// "value"} of "values" or "online": the model's channel index, the time and
// the value. False when it is malformed or names no channel of the model.
struct TMeasurementZUV880 {
  int Index = -1;
  std::int64_t TimeNs = 0;
  float Value = 0;
};
bool ParseMeasurement(const TZUV880& model, const nlohmann::json& data, TMeasurementZUV880& m);

// An ISO-8601 date and time with offset ("2025-02-20T16:00:00Z",
// "2025-02-20T17:00:00.5+01:00") as nanoseconds since 2000-01-01 00:00 UTC.
// False for any other text.
bool ParseIsoTimeNs(const std::string& text, std::int64_t& ns);

}  // namespace zuv
