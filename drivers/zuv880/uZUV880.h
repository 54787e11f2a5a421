// The ZUV880 model: what the tool's "info" and "sensor ch" tell about the
// logger, its recording state, and the channel map of a record stream.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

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
  void Add(TInternalChannelZUV880 ch) { FItems.push_back(std::move(ch)); }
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

  std::string getName() const override { return sName; }
  std::string GetUnit() const override { return sUnit; }
  std::unique_ptr<TChannelZUV> createCopy() const override;
  void copyFrom(const TChannelZUV& source) override;
  void SetMeasurement(std::int64_t timeNs, float value) {
    MeasureTimeUTC = timeNs;
    fValue = value;
  }
};

class TZUV880 : public TZUV {
 public:
  std::unique_ptr<TBaseZUV> createCopy() const override;
  void copyFrom(const TBaseZUV& source) override;
  bool getRecordActive() const override { return FRecState || FRecArmed; }
  std::string getTypeStr() const override { return "ZUV880"; }

  int FInterfaceVersion = 0;
  int FHwNumber = 0;
  std::string FSwVersion;
  int FSettingsVersion = 0;
  std::int64_t FInternalStorageSize = 0;
  std::int64_t FConfigTime = 0;  // ns since 2000-01-01 UTC, 0 when unknown
  bool FRecState = false;
  bool FRecArmed = false;  // a scheduled recording waits for its start
  std::int64_t FRecStartTime = 0;  // ns since 2000-01-01 UTC of the running or armed recording, 0: none
  // Pages of the running recording, -1 when unknown; until the tick count
  // FRecordStartupCapacityUntil a just-started recording shows its whole
  // memory free.
  std::int64_t FActiveRecordPages = -1;
  std::uint64_t FRecordStartupCapacityUntil = 0;
  void SetRecordUsage(std::int64_t PageCount, std::uint64_t StartupCapacityUntil) {
    FActiveRecordPages = PageCount;
    FRecordStartupCapacityUntil = StartupCapacityUntil;
  }
  TInternalChannelListZUV880 FInternalChannelList;
  TRecChannelListZUV880 FRecChannelList;

  // The channel with that identity, -1 when the model has none.
  int FindChannel(std::uint32_t serial, int channel, const std::string& hash) const;
  TChannelZUV880* Channel(int i) const { return dynamic_cast<TChannelZUV880*>(Channels()[i]); }
};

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
