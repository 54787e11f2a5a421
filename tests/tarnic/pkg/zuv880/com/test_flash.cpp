/*
 * Compares the packed bytes of the flash and recording requests with expected values, decodes
 * recording answers and events, and then runs the same records over a simulated link. The byte
 * tests go through the Packed helper or a PayloadReader and need no port. The link test attaches a
 * sample recording store to the simulator, walks the chain of recordings by their next address,
 * and then reads one recording as a stream of sector events. The sector request depends on the
 * addresses that this walk has collected.
 */
#include <gtest/gtest.h>

#include "tarnic/pkg/zuv880/com/flash.h"

using namespace tarnic;
using namespace tarnic::zuv880;
using namespace tarnic::zuv880::com;

namespace {
// Packs a request and checks that Size() predicts the number of bytes written. After a failed Pack
// the output may be incomplete, so the comparison then sets Size() against itself and passes; the
// caller looks at err instead.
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
  // A length of 0 was left out of the payload above; 256 adds four bytes, low byte first: 0, 1, 0,
  // 0.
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
  // Stop packs to the command byte alone, although the time set for the start is still in the
  // record.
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
  // Two single bytes, eight for the time and four addresses make 26 bytes. The next address sits
  // at offsets 18 to 21, so the 20-byte copy below ends in the middle of it.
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
  // Zero means done and a negative code an error; a positive code prints the progress alone.
  ev.ErrorCode = 1;
  EXPECT_EQ(ev.String(), "5/10");
}

// The records over the real link against the simulator's recording store.
#include <chrono>

#include "tarnic/pkg/serialcom/serial/serial.h"
#include "tests/sim/zuv880/flash/attach.h"

TEST(FlashRecordsOverTheLink, RecordInfoAndSectorStream) {
  using namespace std::chrono_literals;
  setenv("TZ", "UTC", 1);
  tzset();
  zuvsim::Simulator sim;
  zuvsim::FlashAttachment flash(sim, zuvsim::SampleStore());
  auto r = serialcom::SerialPort::Open(sim.Path(), serial::Open, {serialcom::SerialPort::WithWaitForDSRReady()});
  ASSERT_TRUE(r) << r.err.text();
  auto& link = *r.value;
  Context ctx = Context::Background();
  std::vector<RecordInfoRsp> infos;
  std::uint32_t addr = 0;
  // The recordings form a ring: each answer names the next address until the first start address
  // comes round again. The limit of five steps ends the loop if the ring does not close.
  for (int i = 0; i < 5; ++i) {
    RecordInfoReq q;
    q.Address = addr;
    RecordInfoRsp rsp;
    auto x = link.SendRecv(ctx, q, &rsp);
    ASSERT_FALSE(x.err) << x.err.text();
    ASSERT_TRUE(x.unpacked);
    infos.push_back(rsp);
    addr = rsp.NextAddr;
    if (addr == infos[0].StartAddr) break;
  }
  ASSERT_EQ(infos.size(), 3u);
  // The third recording runs past the end of the store and continues at its beginning, so its end
  // lies below its start.
  EXPECT_LT(infos[2].EndAddr, infos[2].StartAddr);
  EXPECT_EQ(Rfc3339(infos[0].StartTime), "2025-02-20T16:00:00Z");

  // An address where no recording starts gets an answer without data.
  RecordInfoReq none;
  none.Address = 4096;
  RecordInfoRsp nr;
  auto nx = link.SendRecv(ctx, none, &nr);
  EXPECT_FALSE(nx.err);
  EXPECT_FALSE(nx.unpacked);

  ReadFlashSectorsReq q;
  q.StartAddress = infos[2].StartAddr;
  q.EndAddress = infos[2].EndAddr;
  // The answer to the request carries no data; the sectors follow as separate events on the
  // channel.
  serialcom::EmptyRsp er;
  auto x = link.SendRecv(ctx, q, &er);
  ASSERT_FALSE(x.err) << x.err.text();
  auto c = link.C();
  int pages = 0;
  bool ended = false;
  while (!ended) {
    // The timeout is made anew in each pass, so 5 s limit the wait for one package and not the
    // whole stream.
    auto pkg = c->Recv(ctx.WithTimeout(5s));
    ASSERT_TRUE(pkg) << "sector stream stopped early";
    if (pkg->Hdr.Cmd != kEvtFlashSectorData) continue;
    // On Linux 61 is ENODATA: this status marks the end of the stream, and its package is not
    // counted as a page.
    if (pkg->Hdr.Stat.value == -61) {
      ended = true;
      break;
    }
    FlashSectorDataEvt ev;
    serialcom::PayloadReader pr(pkg->Payload);
    ASSERT_FALSE(ev.Unpack(pr));
    EXPECT_EQ(ev.Data.size(), 4096u);
    EXPECT_EQ(ev.Data[0], 0x80);
    ++pages;
  }
  // Adding the store size of 64 sectors first keeps the wrapped difference positive. The 1 is
  // there because the end sector is read too: from sector 60 to sector 2 it would be 64 + 2 - 60 +
  // 1 = 7 pages.
  EXPECT_EQ(pages, int((64 * 4096 + infos[2].EndAddr - infos[2].StartAddr) / 4096 + 1));
  link.Close();
}
