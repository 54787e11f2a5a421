#include <gtest/gtest.h>

#include "tarnic/pkg/zuv880/com/flash.h"

using namespace tarnic;
using namespace tarnic::zuv880;
using namespace tarnic::zuv880::com;

namespace {
std::vector<std::uint8_t> Packed(const serialcom::Request& r, Error* err = nullptr) {
  serialcom::BufWriter w;
  Error e = r.Pack(w);
  if (err) *err = e;
  EXPECT_EQ(e ? r.Size() : w.b.size(), r.Size());
  return w.b;
}
}  // namespace

TEST(FlashRecords, RequestSizes) {
  ReadFlashReq rf;
  rf.Address = 0x01020304;
  EXPECT_EQ(Packed(rf), (std::vector<std::uint8_t>{4, 3, 2, 1}));
  rf.Length = 256;
  EXPECT_EQ(Packed(rf), (std::vector<std::uint8_t>{4, 3, 2, 1, 0, 1, 0, 0}));
  ReadFlashSectorsReq rs;
  rs.StartAddress = 40960;
  rs.EndAddress = 49152;
  EXPECT_EQ(Packed(rs).size(), 8u);
  RecordFormatReq f;
  f.Fast = true;
  EXPECT_EQ(Packed(f), std::vector<std::uint8_t>{1});
}

TEST(FlashRecords, RecordControl) {
  RecordControlReq r;
  r.Command.v = kRecordStart;
  EXPECT_EQ(Packed(r), std::vector<std::uint8_t>{1});
  r.time = Time::Unix(0x0102030405LL);
  EXPECT_EQ(Packed(r), (std::vector<std::uint8_t>{1, 5, 4, 3, 2, 1, 0, 0, 0}));
  r.Command.v = kRecordStop;
  EXPECT_EQ(Packed(r), std::vector<std::uint8_t>{2});
  r.Command.v = 3;
  Error e;
  Packed(r, &e);
  EXPECT_EQ(e.text(), "RecordControlReq: unknown command RecordControlCommand(3)");
  EXPECT_EQ(r.Size(), 1u);
  EXPECT_EQ(RecordControlCommand::FromJson(Json("STOP")).value.v, 2);
  EXPECT_EQ(RecordControlCommand::FromJson(Json("go")).err.text(), "invalid RecordControlCommand: go");
}

TEST(FlashRecords, Responses) {
  std::vector<std::uint8_t> p = {2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0, 0, 0xC0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                                 0, 0x30, 0x12, 0};
  serialcom::PayloadReader r(p);
  RecordInfoRsp info;
  ASSERT_FALSE(info.Unpack(r));
  EXPECT_TRUE(info.StartTime.IsZero());
  EXPECT_EQ(info.NextAddr, 0xFFFFFFFFu);
  EXPECT_EQ(info.Id(), RecordId(0, 0x123000));
  const Json j = info.ToJson();
  EXPECT_EQ(j["start_time"], "0001-01-01T00:00:00Z");
  EXPECT_EQ(j["trigger"], "button");
  std::vector<std::uint8_t> cut(p.begin(), p.begin() + 20);
  serialcom::PayloadReader rc(cut);
  RecordInfoRsp bad;
  EXPECT_TRUE(bad.Unpack(rc));

  RecordFormatEvt ev{5, 10, 0};
  EXPECT_EQ(ev.String(), "5/10, Done");
  ev.ErrorCode = -5;
  EXPECT_EQ(ev.String(), "5/10, Error: -5");
  ev.ErrorCode = 1;
  EXPECT_EQ(ev.String(), "5/10");
}
