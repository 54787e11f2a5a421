#include "tarnic/pkg/zuv880/com/flash.h"

#include <fmt/format.h>

namespace tarnic::zuv880::com {
namespace {

void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Error Send(ByteWriter& w, const std::vector<std::uint8_t>& b) { return w.Write(b.data(), b.size()); }

// Up to 4096 bytes of what is left.
Error ReadUpTo4096(PayloadReader& r, std::vector<std::uint8_t>& out) {
  out.resize(std::min<std::size_t>(r.Len(), 4096));
  Error err;
  const std::size_t n = r.Read(out.data(), out.size(), err);
  out.resize(n);
  return err;
}

}  // namespace

Error ReadFlashReq::Pack(ByteWriter& w) const {
  std::vector<std::uint8_t> b;
  Put32(b, Address);
  if (Length != 0) Put32(b, Length);
  return Send(w, b);
}

Error ReadFlashRsp::Unpack(PayloadReader& r) { return ReadUpTo4096(r, Data); }

Error ReadFlashSectorsReq::Pack(ByteWriter& w) const {
  std::vector<std::uint8_t> b;
  Put32(b, StartAddress);
  Put32(b, EndAddress);
  return Send(w, b);
}

Error FlashSectorDataEvt::Unpack(PayloadReader& r) { return ReadUpTo4096(r, Data); }

Error EraseFlashSectorReq::Pack(ByteWriter& w) const {
  std::vector<std::uint8_t> b;
  Put32(b, Address);
  return Send(w, b);
}

Error RecordInfoReq::Pack(ByteWriter& w) const {
  std::vector<std::uint8_t> b;
  Put32(b, Address);
  return Send(w, b);
}

Error RecordInfoRsp::Unpack(PayloadReader& r) {
  if (Error e = r.U8(OvCnt)) return e;
  if (Error e = r.U8(trigger.v)) return e;
  if (Error e = r.U64(ts)) return e;
  StartTime = Time::FromDevice(ts);
  if (Error e = r.U32(StartAddr)) return e;
  if (Error e = r.U32(EndAddr)) return e;
  if (Error e = r.U32(NextAddr)) return e;
  return r.U32(OrigStartAddr);
}

Json RecordInfoRsp::ToJson() const {
  Json j = Json::object();
  j["ov_cnt"] = OvCnt;
  j["trigger"] = trigger.ToJson();
  j["start_time"] = Rfc3339(StartTime);
  j["start_addr"] = StartAddr;
  j["end_addr"] = EndAddr;
  j["next_addr"] = NextAddr;
  j["orig_start_addr"] = OrigStartAddr;
  j["id"] = Id();
  return j;
}

std::string RecordControlCommand::String() const {
  switch (v) {
    case kRecordStatus: return "status";
    case kRecordStart: return "start";
    case kRecordStop: return "stop";
    default: return fmt::format("RecordControlCommand({})", v);
  }
}

Result<RecordControlCommand> RecordControlCommand::FromJson(const Json& j) {
  if (j.is_number_unsigned() && j.get<std::uint64_t>() <= 255) return RecordControlCommand{j.get<std::uint8_t>()};
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::uint8_t i = 0; i < 3; ++i)
      if (RecordControlCommand{i}.String() == s) return RecordControlCommand{i};
  }
  return Error::New(fmt::format("invalid RecordControlCommand: {}", j.is_string() ? j.get<std::string>() : j.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

std::size_t RecordControlReq::Size() const {
  return Command.v == kRecordStart && !time.IsZero() ? 9 : 1;
}

Error RecordControlReq::Pack(ByteWriter& w) const {
  if (Command.v > kRecordStop) return Error::New("RecordControlReq: unknown command " + Command.String());
  std::vector<std::uint8_t> b{Command.v};
  if (Command.v == kRecordStart && !time.IsZero()) {
    const auto s = static_cast<std::uint64_t>(time.sec);
    for (int i = 0; i < 8; ++i) b.push_back(static_cast<std::uint8_t>(s >> (8 * i)));
  }
  return Send(w, b);
}

Error RecordControlRsp::Unpack(PayloadReader& r) {
  if (Error e = r.Bool(Active)) return e;
  if (Error e = r.U8(OvCnt)) return e;
  if (Error e = r.U8(trigger.v)) return e;
  if (Error e = r.U64(startTs)) return e;
  StartTime = Time::FromDevice(startTs);
  if (Error e = r.U64(endTs)) return e;
  EndTime = Time::FromDevice(endTs);
  if (Error e = r.U32(StartAddr)) return e;
  return r.U32(EndAddr);
}

Json RecordControlRsp::ToJson() const {
  Json j = Json::object();
  j["active"] = Active;
  j["ov_cnt"] = OvCnt;
  j["trigger"] = trigger.ToJson();
  j["start_time"] = Rfc3339(StartTime);
  j["end_time"] = Rfc3339(EndTime);
  j["start_addr"] = StartAddr;
  j["end_addr"] = EndAddr;
  return j;
}

Error RecordFormatReq::Pack(ByteWriter& w) const { return Send(w, {static_cast<std::uint8_t>(Fast ? 1 : 0)}); }

Error RecordFormatEvt::Unpack(PayloadReader& r) {
  if (Error e = r.U32(Current)) return e;
  if (Error e = r.U32(Total)) return e;
  return r.I32(ErrorCode);
}

std::string RecordFormatEvt::String() const {
  if (ErrorCode < 0) return fmt::format("{}/{}, Error: {}", Current, Total, ErrorCode);
  if (ErrorCode == 0) return fmt::format("{}/{}, Done", Current, Total);
  return fmt::format("{}/{}", Current, Total);
}

}  // namespace tarnic::zuv880::com
