// A read-out recording and its archive: a zip of JSON files with one folder
// per channel (meta, values, stats and, for long channels, an overview).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnic/pkg/zuv880/device.h"
#include "tarnic/pkg/zuv880/record/jsontext.h"

namespace tarnic::record {

struct FlashMetaData {
  std::uint32_t StartAddr = 0, EndAddr = 0, Size = 0, OverwriteCount = 0;
};

struct MetaData {
  std::string Id;
  std::uint32_t Serial = 0;
  std::string Name;
  Time StartTime, FirstTime, EndTime;
  zuv880::Trigger trigger;
  std::optional<FlashMetaData> Flash;
  Json ToJson() const;
  static std::string FromJson(const Json& j, MetaData& out);
};

struct ChannelMetaData {
  std::string Name, Unit, Symbol;
  zuv880::DisplayAccuracy Accuracy;
  std::uint8_t Channel = 0;
  Json ToJson() const;
};

struct ChannelDataValue {
  std::vector<float> Value;
  std::vector<std::int64_t> Time;  // ns since 1970, ascending

  // mode 0: the last index whose time is not after t; mode 1: the first
  // index whose time is not before t; -1 when there is none.
  long SearchClosestTimeIdx(std::int64_t t, int mode) const;
  // Keeps time order; equal times stay in the order they were added.
  void Insert(std::int64_t t, float v);
};

struct ChannelData : ChannelMetaData, ChannelDataValue {};

struct VamoSensorMeta {
  zuv880::VamoSensorId Id;
  std::string Name;
  std::uint16_t SwNumber = 0, SwMinor = 0, SwMajor = 0;
  Json ToJson() const;
};

struct RecVamoSensor : VamoSensorMeta {
  std::map<std::uint8_t, ChannelData> Channels;
};

struct Data : MetaData {
  std::map<zuv880::VamoSensorId, RecVamoSensor> Vamo;
  std::map<std::uint8_t, ChannelData> Internal;
  std::vector<zuv880::Event> Events;
};

struct TimeValue {
  float value = 0;
  std::int64_t time = 0;
};

struct ValueStats {
  TimeValue Min, Max, First, Last;
  std::size_t Count = 0;
  std::size_t OvCount = 0;
};
// Smallest and largest value: the first one where several are equal.
// Only for a series with values.
ValueStats ComputeStats(const ChannelDataValue& s);

// Zero times first.
bool TimeBefore(const Time& a, const Time& b);

// Bounds on an archive read back from a file, so a crafted zip cannot make
// the reader hold more than it can.
struct ReadLimits {
  std::uint64_t maxArchive = 1ull << 30;
  std::uint64_t maxEntries = 65535;
  std::uint64_t maxEntry = 512ull << 20;
  std::uint64_t maxTotal = 2ull << 30;
};

class Record {
 public:
  static constexpr int kLttbCnt = 3000;
  static constexpr int kLttbThr = 5000;

  Record() = default;
  Record(std::string id, std::uint32_t serial, std::string name);
  Record& WithTrigger(zuv880::Trigger t) {
    data_.trigger = t;
    return *this;
  }
  Record& WithStartTime(Time t) {
    data_.StartTime = t;
    return *this;
  }
  Record& WithFlash(std::uint32_t start, std::uint32_t end, std::uint32_t size, std::uint32_t overwrites) {
    data_.Flash = FlashMetaData{start, end, size, overwrites};
    return *this;
  }

  // NaN and infinite values are dropped.
  void AddInternalData(std::uint32_t serial, std::uint8_t channel, std::int64_t time, float value);
  void AddVamoData(std::uint32_t serial, std::uint8_t channel, std::int64_t time, float value, const zuv880::VamoHash& hash);
  void AddVamoSensor(const zuv880::VamoSensor& s);
  void AddEvent(const zuv880::Event& e) { data_.Events.push_back(e); }

  void Finalize();

  // The archive's bytes; empty text on success, else the failure.
  std::string WriteZip(std::string& out) const;
  static std::string Read(std::string_view bytes, Record& out, const ReadLimits& limits = {});

  Data& data() { return data_; }
  const Data& data() const { return data_; }
  int lttbCnt() const { return lttbCnt_; }
  int lttbThr() const { return lttbThr_; }

 private:
  Data data_;
  int lttbCnt_ = kLttbCnt;
  int lttbThr_ = kLttbThr;
};

// The folder of a Vamo sensor: vamo/S-H-N with the name made safe for a
// path (no separators, no "..", no control characters).
std::string VamoFolder(const zuv880::VamoSensorId& id, const std::string& name);
std::string SafeFolderName(std::string_view name);

// {"value":[...],"time":[...]} with the shortest float texts.
std::string ValuesJson(const std::vector<float>& values, const std::vector<std::int64_t>& times);
// The same text appended to `out`, calling `spill` whenever `out` holds
// `spillAt` bytes or more (spill takes the text away and clears `out`).
void AppendValuesJson(const std::vector<float>& values, const std::vector<std::int64_t>& times, std::string& out,
                      std::size_t spillAt, const std::function<void()>& spill);
std::string StatsJson(const ValueStats& s);
// The channel overview: LTTB of the whole series to `count` points.
ChannelDataValue Overview(const ChannelDataValue& s, int count);

}  // namespace tarnic::record
