// Parser of the logger's flash record pages.
//
// A page (4096 bytes) holds a 16-byte page header and tagged data blocks:
// value blocks, channel-map entries, Vamo sensor descriptors, events and
// sensor data blocks, up to an end mark. One parser serves one read-out of
// one recording: the channel map and the Vamo sensors it learns on one page
// stay valid for the following pages.
//
// Fields are little-endian and read by the rule of the logger's byte
// reader: a field cut off by the end of the page reads its missing bytes as
// zero, a field of which no byte is left fails with "EOF".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnic/pkg/zuv880/record/devtypes.h"

namespace zuv::tarnic::record {

// A parse failure; `eof` marks the end-of-data failure of the byte reader.
struct ParseError {
  std::string msg;
  bool eof = false;
  explicit operator bool() const { return !msg.empty(); }
  static ParseError Eof() { return {"EOF", true}; }
};

// The little-endian byte reader over one byte string.
class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::string_view data) : data_(data) {}
  void Reset(std::string_view data) {
    data_ = data;
    pos_ = 0;
  }
  std::size_t Len() const { return data_.size() - pos_; }
  std::size_t Pos() const { return pos_; }
  std::size_t Size() const { return data_.size(); }
  void Skip(std::size_t n) { pos_ = n > Len() ? data_.size() : pos_ + n; }

  // Reads up to n (at most 8) bytes as an unsigned little-endian number.
  bool ReadX(unsigned n, std::uint64_t& v) {
    v = 0;
    if (pos_ >= data_.size()) return false;
    const std::size_t take = n < Len() ? n : Len();
    for (std::size_t i = 0; i < take; ++i) v |= std::uint64_t(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += take;
    return true;
  }
  bool U8(std::uint8_t& v) {
    if (pos_ >= data_.size()) {
      v = 0;
      return false;
    }
    v = static_cast<unsigned char>(data_[pos_++]);
    return true;
  }
  bool U16(std::uint16_t& v) { std::uint64_t x; bool ok = ReadX(2, x); v = std::uint16_t(x); return ok; }
  bool U32(std::uint32_t& v) { std::uint64_t x; bool ok = ReadX(4, x); v = std::uint32_t(x); return ok; }
  bool U64(std::uint64_t& v) { return ReadX(8, v); }
  bool I32(std::int32_t& v) { std::uint32_t x; bool ok = U32(x); v = std::int32_t(x); return ok; }
  bool F32(float& v);
  // n bytes; the missing ones at the end are zero.
  bool Bytes(std::size_t n, std::string& out);
  // One length byte, then that many bytes.
  bool PString(std::string& out);

 private:
  std::string_view data_;
  std::size_t pos_ = 0;
};

struct RecordHdr {
  std::uint8_t Version = 0;
  bool FirstPage = false;
  std::uint8_t OverflowCnt = 0;
  std::uint32_t StartPage = 0;
  std::int64_t StartTime = 0;  // ns since 1970
  Trigger trigger = 0;
  std::int64_t PageTime = 0;   // ns since 1970, base of the value blocks
  ojson ToJson() const;
  std::string String() const;
};

using ValueFunc = std::function<void(std::uint32_t serial, std::uint8_t channel, std::int64_t time,
                                     const std::optional<VamoSensorId>& id, float value)>;
using EventFunc = std::function<void(const Event&)>;
using SensorFunc = std::function<void(const VamoSensor&)>;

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
  ParseError GetHeader(RecordHdr& out);
  // Walks the data blocks; everything parsed before a failure has been
  // passed to the callbacks.
  ParseError GetData(const ValueFunc& onValue, const EventFunc& onEvent, const SensorFunc& onSensor);

  const std::map<VamoSensorId, VamoSensor>& VamoSensors() const { return vamoSensors_; }

 private:
  struct ChMapEntry {
    VamoSensorId id;
    std::uint8_t offset = 0;
  };
  ParseError ParseHeader(ByteReader& r);
  ParseError ReadSensorDescriptor(ByteReader& r, std::uint8_t tag, const SensorFunc& onSensor);
  ParseError ReadEvent(ByteReader& r, std::uint8_t tag, std::int64_t& t, const EventFunc& onEvent);

  std::string page_;
  std::optional<RecordHdr> hdr_;
  std::map<VamoSensorId, VamoSensor> vamoSensors_;
  std::uint16_t major_ = 0, minor_ = 3;
  std::array<std::optional<ChMapEntry>, 256> chMap_{};
};

}  // namespace zuv::tarnic::record
