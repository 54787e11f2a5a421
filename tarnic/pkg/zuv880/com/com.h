// The command set of the ZUV880: one request and one response record per
// command, each writing or reading its payload in the frame format of the
// link, plus the records of the packets the logger sends on its own.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tarnic/pkg/serialcom/link.h"
#include "tarnic/pkg/zuv880/device.h"

namespace tarnic::zuv880::com {

using tarnic::ByteWriter;
using serialcom::PayloadReader;

// Command numbers.
enum : std::uint16_t {
  kCmdInfo = 1,
  kCmdReset = 2,
  kCmdSensorList = 5,
  kCmdSensorInfo = 6,
  kCmdSetTime = 10,
  kCmdGetTime = 11,
  kCmdReadFlash = 30,
  kCmdReadFlashSectors = 31,
  kCmdEraseFlashSector = 32,
  kCmdRescanFlash = 33,
  kCmdRecordInfo = 40,
  kCmdRecordControl = 41,
  kCmdRecordFormat = 42,
  kCmdOnline = 50,
  kCmdValues = 51,
  kCmdVamoList = 60,
  kCmdVamoInfo = 61,
  kCmdSettingsRead = 70,
  kCmdSettingsWrite = 71,
  kCmdSettingsApply = 72,
  kCmdSettingsClear = 73,
  kCmdLock = 80,
  kCmdUnlock = 81,
  kCmdLockStatus = 82,
  kCmdFwupdCtrl = 90,
  kCmdFwupdData = 91,
};
// Packets the logger sends on its own.
enum : std::uint16_t {
  kEvtOnlineData = 0x4001,
  kEvtOnlineSensor = 0x4002,
  kEvtRecordFormat = 0x400A,
  kEvtFlashSectorData = 0x4014,
};

// A request with a fixed payload built by the record.
template <std::uint16_t N>
class FixedReq : public serialcom::Request {
 public:
  std::uint16_t Cmd() const override { return N; }
  std::size_t Size() const override { return payload().size(); }
  Error Pack(ByteWriter& w) const override {
    auto p = payload();
    return w.Write(p.data(), p.size());
  }
  virtual std::vector<std::uint8_t> payload() const = 0;
};

// The "error on logger: %w" of a negative status.
Error LoggerError(serialcom::Status st);

// --- one-byte enumerations ---------------------------------------------------

struct ResetCode {
  std::uint8_t v = 0;
  bool IsValid() const { return v <= 3; }
  std::string String() const;
  Json ToJson() const { return String(); }
  static Result<ResetCode> FromJson(const Json& j);
};

struct OnlineSensorType {
  std::uint8_t v = 0;
  std::string String() const;
  Json ToJson() const { return String(); }
  static Result<OnlineSensorType> FromJson(const Json& j);
};

// --- info (1) ----------------------------------------------------------------

class InfoReq : public serialcom::EmptyReq {
 public:
  InfoReq() : EmptyReq(kCmdInfo) {}
};

struct InfoRsp : serialcom::Response {
  std::uint16_t InterfaceVersion = 0, SWNumber = 0, HWNumber = 0;
  std::uint32_t Serial = 0;
  std::string Name;
  std::uint16_t SwVersionMajor = 0, SwVersionMinor = 0, SwVersionPatch = 0;
  std::string SwVersion;
  std::uint16_t SettingsVersion = 0;
  std::uint32_t InternalStorageSize = 0;
  NetCoreVersion NetCore;
  Time ConfigTime;
  std::uint32_t FreeSpace = 0;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const;
};
constexpr std::size_t kInfoFixedSize = 70;

// --- reset (2) ---------------------------------------------------------------

struct ResetReq : FixedReq<kCmdReset> {
  ResetCode Code;
  std::vector<std::uint8_t> payload() const override { return {Code.v}; }
  Json ToJson() const { return Json{{"code", Code.ToJson()}}; }
};

// --- internal sensors (5, 6) -------------------------------------------------

class SensorListReq : public serialcom::EmptyReq {
 public:
  SensorListReq() : EmptyReq(kCmdSensorList) {}
};

struct SensorListSensor {
  std::uint16_t Id = 0;
  bool Ready = false;
  std::string Name;
  Json ToJson() const { return Json{{"id", Id}, {"ready", Ready}, {"name", Name}}; }
};

struct SensorListRsp : serialcom::Response {
  std::vector<SensorListSensor> Sensors;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const;
};

struct SensorInfoReq : FixedReq<kCmdSensorInfo> {
  std::uint16_t Id = 0;
  std::vector<std::uint8_t> payload() const override {
    return {static_cast<std::uint8_t>(Id), static_cast<std::uint8_t>(Id >> 8)};
  }
};

struct SensorInfoRsp : serialcom::Response {
  bool Ready = false;
  DsDuration32 SamplePeriod;
  std::uint8_t BaseChannel = 0;
  std::string Name, InternalName;
  std::map<std::uint8_t, SensorChannel> Channels;
  std::string Info;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const;
};

// --- clock (10, 11) ----------------------------------------------------------

struct SetTimeReq : FixedReq<kCmdSetTime> {
  Time time;
  std::vector<std::uint8_t> payload() const override;
};

class GetTimeReq : public serialcom::EmptyReq {
 public:
  GetTimeReq() : EmptyReq(kCmdGetTime) {}
};

struct GetTimeRsp : serialcom::Response {
  Time time;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const { return Json{{"time", Rfc3339(time)}}; }
};

// --- online mode (50) and its packets ---------------------------------------

struct OnlineReq : FixedReq<kCmdOnline> {
  std::uint8_t Req = 0;  // 1 on, 2 off
  std::vector<std::uint8_t> payload() const override { return {Req}; }
};

struct ValuesEntry {
  Time time;
  VamoSensorId Uid;
  std::uint8_t Channel = 0;
  float Value = 0;
  Error Unpack(PayloadReader& r);
  Json ToJson() const;
};

struct OnlineDataEvt : ValuesEntry {};

struct OnlineSensorEvt {
  Time time;
  OnlineSensorType Type;
  VamoSensorId Uid;
  std::uint8_t Port = 0;
  Error Unpack(PayloadReader& r);
  Json ToJson() const;
  std::string String() const;
};

// --- values (51) ---------------------------------------------------------------

class ValuesReq : public serialcom::EmptyReq {
 public:
  ValuesReq() : EmptyReq(kCmdValues) {}
};

struct ValuesRsp : serialcom::Response {
  std::vector<ValuesEntry> Values;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const;
};

// --- Vamo sensors (60, 61) ---------------------------------------------------

class VamoListReq : public serialcom::EmptyReq {
 public:
  VamoListReq() : EmptyReq(kCmdVamoList) {}
};

struct VamoListSensor {
  int Port = -1;
  VamoSensorId Uid;
  std::uint16_t SwNumber = 0;
  std::string Name;
  Json ToJson() const {
    return Json{{"port", Port}, {"uid", Uid.ToJson()}, {"sw_number", SwNumber}, {"name", Name}};
  }
};

struct VamoListRsp : serialcom::Response {
  std::vector<VamoListSensor> Sensors;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const;
};

struct VamoInfoReq : FixedReq<kCmdVamoInfo> {
  VamoSensorId Uid;
  std::vector<std::uint8_t> payload() const override;
};

struct VamoInfoRsp : serialcom::Response {
  int Port = -1;
  VamoSensorId Uid;
  DsDuration32 SamplePeriod;
  Time Connected;
  std::uint16_t SwNumber = 0, SwVersionMinor = 0, SwVersionMajor = 0;
  std::string Name;
  std::map<std::uint8_t, SensorChannel> Channels;
  Error Unpack(PayloadReader& r) override;
  Json ToJson() const;
};

// Reads n channels as four column groups: symbols, names, units, accuracies.
Error ReadChannelGroups(PayloadReader& r, std::uint8_t n, std::map<std::uint8_t, SensorChannel>& out);
// A device time stamp (8 bytes).
Error ReadDeviceTime(PayloadReader& r, Time& t);
Json ChannelsJson(const std::map<std::uint8_t, SensorChannel>& m);

// --- logger info and device model -------------------------------------------

using LoggerInfo = InfoRsp;
Result<LoggerInfo> GetLoggerInfo(const Context& ctx, serialcom::SerialPort& link);
Result<Zuv880> CreateZuv880(const Context& ctx, serialcom::SerialPort& link);

}  // namespace tarnic::zuv880::com
