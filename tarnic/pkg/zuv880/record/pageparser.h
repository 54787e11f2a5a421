// Parser of the logger's flash record pages.
//
// A page (4096 bytes) holds a 16-byte page header and tagged data blocks:
// value blocks, channel-map entries, Vamo sensor descriptors, events and
// sensor data blocks, up to an end mark. One parser serves one read-out of
// one recording: the channel map and the Vamo sensors it learns on one page
// stay valid for the following pages.
//
// Fields are read with the logger's byte reader: a field cut off by the end
// of the page reads its missing bytes as zero, a field of which no byte is
// left fails with "EOF".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnic/pkg/ctxmutex/error.h"
#include "tarnic/pkg/zuv880/device.h"
#include "tarnic/pkg/zuv880/record/jsontext.h"

namespace tarnic::record {

struct RecordHdr {
  std::uint8_t Version = 0;
  bool FirstPage = false;
  std::uint8_t OverflowCnt = 0;
  std::uint32_t StartPage = 0;
  Time StartTime;
  zuv880::Trigger trigger;
  Time PageTime;  // base of the value blocks
  Json ToJson() const;
  std::string String() const;
};

// serial 0 and no id for the logger's own sensors; time in ns since 1970.
using ValueFunc = std::function<void(std::uint32_t serial, std::uint8_t channel, std::int64_t time,
                                     const std::optional<zuv880::VamoSensorId>& id, float value)>;
using EventFunc = std::function<void(const zuv880::Event&)>;
using SensorFunc = std::function<void(const zuv880::VamoSensor&)>;

class PageParser {
 public:
  PageParser() = default;
  PageParser& WithLoggerVersion(std::uint16_t major, std::uint16_t minor) {
    major_ = major;
    minor_ = minor;
    return *this;
  }

  // The next page (copied); the header of the previous one is forgotten.
  void SetPageData(std::string_view page);
  void SetPageData(const std::vector<std::uint8_t>& page) {
    SetPageData(std::string_view(reinterpret_cast<const char*>(page.data()), page.size()));
  }
  Error GetHeader(RecordHdr& out);
  // Walks the data blocks; everything parsed before a failure has been
  // passed to the callbacks, and the parser stays usable for the next page.
  Error GetData(const ValueFunc& onValue, const EventFunc& onEvent, const SensorFunc& onSensor);

  const std::map<zuv880::VamoSensorId, zuv880::VamoSensor>& VamoSensors() const { return vamoSensors_; }

 private:
  struct ChMapEntry {
    zuv880::VamoSensorId id;
    std::uint8_t offset = 0;
  };
  class Rd;
  Error ParseHeader(Rd& r);
  Error ReadSensorDescriptor(Rd& r, std::uint8_t tag, const SensorFunc& onSensor);
  Error ReadEvent(Rd& r, std::uint8_t tag, std::int64_t& t, const EventFunc& onEvent);

  std::vector<std::uint8_t> page_;
  std::optional<RecordHdr> hdr_;
  std::map<zuv880::VamoSensorId, zuv880::VamoSensor> vamoSensors_;
  std::uint16_t major_ = 0, minor_ = 3;
  std::array<std::optional<ChMapEntry>, 256> chMap_{};
};

}  // namespace tarnic::record
