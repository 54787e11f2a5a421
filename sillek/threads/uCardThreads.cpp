#include "sillek/threads/uCardThreads.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <exception>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uClusterFeed.h"
#include "sillek/card/uExtCard.h"
#include "sillek/card/uHeaderParsers.h"
#include "sillek/model/uZUV.h"
#include "sillek/pages/uPage.h"

namespace sillek {

TCardThread::~TCardThread() {
  Terminate();
  WaitFor();
}

void TCardThread::Start() { FThread = std::thread([this] { Run(); }); }

void TCardThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

void TCardThread::CheckTerminated() const {
  if (FTerminated) throw EZuv(3, "cancelled");
}

void TCardThread::PostProgress(std::int64_t n) {
  // Called for every cluster: the counts that keep the percentage reported
  // last are known, so most calls divide nothing.
  if (FLast == FSpanPercent && FSize == FSpanSize && n >= FSpanFrom && n < FSpanTo) return;
  const std::int64_t percent = FSize > 0 ? n * 100 / FSize : 0;
  FSpanPercent = percent;
  FSpanSize = FSize;
  if (FSize > 0 && n >= 0) {
    // The counts whose n * 100 / FSize is `percent`.
    FSpanFrom = (percent * FSize + 99) / 100;
    FSpanTo = ((percent + 1) * FSize + 99) / 100;
  } else {
    FSpanFrom = FSpanTo = n;
  }
  if (percent == FLast) return;
  FLast = percent;
  FReport(FMsg, cmkProgress, percent);
}

void TCardThread::Run() {
  // Floating-point faults are not trapped here: the models test their
  // results instead (a trap would end the program, not the conversion).
  FReport(FMsg, cmkStarted, 0);
  try {
    Work();
    FReport(FMsg, cmkDone, 0);
  } catch (const EZuv& e) {
    FLastError = e.what();
    SetLastExceptionText(FLastError);
    FReport(FMsg, cmkFailed, e.iException);
  } catch (const std::exception& e) {
    FLastError = e.what();
    SetLastExceptionText(FLastError);
    FReport(FMsg, cmkFailed, 0);
  }
}

void TReadCardDirThread::Work() {
  FLast = -1;
  TScanHooks hooks;
  // The scan starts the run itself; the size is known once it has.
  bool sized = false;
  hooks.progress = [&](std::int64_t i) {
    if (!sized) {
      FSize = FCard.GetClusterSize();
      sized = true;
    }
    PostProgress(i);
  };
  hooks.cancel = TerminateFlag();
  CheckTerminated();
  if (!ScanCard(FCard, FList, hooks)) CheckTerminated();
}

namespace {

// Fills the recording's model from its first valid cluster. False for a
// class the card reader does not decode.
bool ConfigureModel(TZUV& zuv, const TCardClusterInfo& info, std::span<const std::uint8_t> cluster, TPage& decoder,
                    TBufferDataList& buffers) {
  switch (zuv.ID_CLASS) {
    case 0x6601:
      if (zuv.ID_VER_PC >= 0x600) {
        ParseHeaderZUV610C(info, cluster, zuv);
        // The logger's page times are UTC; shown and saved in the PC's
        // local time of the recording's start.
        decoder.setUtc(true, GetLocalTimeOffset(info.UtcTime));
        buffers.Utc = decoder.Utc();
      } else {
        ParseHeaderZUV610(info, cluster, zuv);
      }
      return true;
    case 0x661D:
      ParseHeaderZUV64(info, cluster, zuv);
      return true;
    case 0x6606:
    case 0x6607:
      ParseHeaderZUV710(info, cluster, zuv);
      return true;
    case 0x6615:
    case 0x6616:
    case 0x6617:
    case 0x6619:
    case 0x6621:
    case 0x6626:
      // The channel-list loggers: the pages carry what the reader learns.
      return true;
    case 0x6628:
      // The ZUV72 has no configuration snapshot the reader knows: the
      // identity comes from the recording, the limits from its pages.
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsDecodedClass(std::uint16_t cls) {
  switch (cls) {
    case 0x6601:
    case 0x6606:
    case 0x6607:
    case 0x661D:
    case 0x6615:
    case 0x6616:
    case 0x6617:
    case 0x6619:
    case 0x6621:
    case 0x6626:
    case 0x6628: return true;
    default: return false;
  }
}

namespace {


// A recording of a decoded class whose firmware version no model here
// knows cannot be read: its configuration image and pages are of a layout
// this program does not have. Checked for every selected recording before
// the first page is decoded, so nothing half-read is left.
void CheckKnownVersions(TRecInfoList& list) {
  for (int i = list.FindSelected(0); i >= 0; i = list.FindSelected(i + 1)) {
    const auto* r = dynamic_cast<const TCardRecord*>(list.GetItem(i));
    if (!r || !IsDecodedClass(r->Info.ZUV_CLASS)) continue;
    const std::uint16_t cls = r->Info.ZUV_CLASS, pc = r->Info.ZUV_VER_PC;
    const auto zuv = CreateZUV(DeviceClassFromId(cls, pc), pc);
    if (!zuv->IsKnownVersion(cls, pc)) {
      char text[96];
      std::snprintf(text, sizeof text, "unknown version %u.%02u of the logger class 0x%04X", pc >> 8, pc & 0xFFu,
                    static_cast<unsigned>(cls));
      throw EZuv(kErrUnknownVersion, text);
    }
  }
}

// Whether a channel reads the same in two models: name, unit, the line of
// the binary files and the conversion itself, probed over raw words that
// reach every branch a family's conversion takes (sign, format and range
// bits in the high bits, a few low patterns for the line).
bool SameChannel(TZUV& a, TZUV& b, std::uint32_t ch) {
  if (a.GetChName(ch) != b.GetChName(ch) || a.GetChUnit(ch) != b.GetChUnit(ch)) return false;
  const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  if (bits(a.getChGain(ch)) != bits(b.getChGain(ch)) || bits(a.getChOffset(ch)) != bits(b.getChOffset(ch)))
    return false;
  static constexpr std::uint16_t kLow[] = {0x000, 0x001, 0x07F, 0x155, 0x200, 0x2AA, 0x3FF};
  for (std::uint32_t high = 0; high < 64; ++high)
    for (std::uint16_t low : kLow) {
      const auto x = static_cast<std::int16_t>(static_cast<std::uint16_t>((high << 10) | low));
      if (bits(a.CalcChValue(ch, x)) != bits(b.CalcChValue(ch, x)) || a.IsGAPValue(ch, x) != b.IsGAPValue(ch, x))
        return false;
    }
  return true;
}

// The channels a recording's model filled, by channel number.
std::vector<TBufferBaseData*> BuffersOf(const TBufferDataList& list, const TZUV* zuv) {
  std::vector<TBufferBaseData*> out;
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetItem(i)->LinkZUV() == zuv) out.push_back(list.GetItem(i));
  std::sort(out.begin(), out.end(), [](auto* x, auto* y) { return x->Channel() < y->Channel(); });
  return out;
}

struct TSeries {
  TZUV* zuv;
  std::vector<TBufferBaseData*> buffers;
};

// A later recording joins an earlier series when it is the same logger with
// the same channel set-up (the same channels, each named, scaled and
// converted alike, and the same UTC correction) and starts after it.
bool CanJoin(const TSeries& s, TZUV& later, const std::vector<TBufferBaseData*>& buffers) {
  TZUV& first = *s.zuv;
  if (first.SN != later.SN || first.ID_CLASS != later.ID_CLASS || first.ID_VER != later.ID_VER ||
      first.ID_VER_PC != later.ID_VER_PC || first.GetName() != later.GetName() ||
      s.buffers.size() != buffers.size())
    return false;
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    const TBufferBaseData& a = *s.buffers[i];
    const TBufferBaseData& b = *buffers[i];
    if (a.Channel() != b.Channel() || a.TakesIntRecords() != b.TakesIntRecords() || !(a.Utc == b.Utc) ||
        a.TMax() > b.TMin() || a.ExtFileName().empty() != b.ExtFileName().empty() ||
        !SameChannel(first, later, a.Channel()))
      return false;
  }
  return true;
}

// Joins the recordings decoded in this run (their models in decode order)
// into one series per channel where their set-ups agree; the others stay
// apart, each with its own buffers.
void JoinRecordings(TBufferDataList& list, const std::vector<TZUV*>& decoded) {
  std::vector<TSeries> series;
  bool joined = false;
  for (TZUV* zuv : decoded) {
    auto buffers = BuffersOf(list, zuv);
    if (buffers.empty()) continue;
    auto it = std::find_if(series.begin(), series.end(), [&](const TSeries& s) { return CanJoin(s, *zuv, buffers); });
    if (it == series.end()) {
      series.push_back({zuv, std::move(buffers)});
      continue;
    }
    for (std::size_t i = 0; i < buffers.size(); ++i) it->buffers[i]->Append(*buffers[i]);
    joined = true;
  }
  if (joined) list.RemoveEmpty();
}

// Asks for the page of a cluster two ahead: the feed's thread read it, so
// its bytes are in another core's cache, and the page decoders stall on
// each line of it when they come to it.
void PrefetchPage(const std::uint8_t* cluster) {
  for (std::size_t k = cluster::Page & ~std::size_t{63}; k < cluster::Page + kPageSize; k += 64)
    __builtin_prefetch(cluster + k);
}

}  // namespace

TReadCardDataThread::TReadCardDataThread(TExtCard& card, TRecInfoList& list, TCardReport report)
    : TCardThread(kMsgCardData, std::move(report)),
      FCard(card),
      FList(list),
      FModels(ZUVList()),
      FBuffers(ReadBufferList()) {}

void TReadCardDataThread::Work() {
  FLast = -1;
  FSize = 0;
  for (int i = FList.FindSelected(0); i >= 0; i = FList.FindSelected(i + 1)) {
    auto* r = dynamic_cast<TCardRecord*>(FList.GetItem(i));
    if (!r) continue;
    FSize += FCard.CalcClusterSize(r->FirstPos, r->LastPos);
    if (r->bMemoryCirculation) FSize += FCard.CalcClusterSize(r->FirstPos2, r->LastPos2);
  }
  CheckKnownVersions(FList);
  // The recordings in the order they are decoded, their clusters read and
  // checked ahead on the feed's thread.
  std::vector<TClusterFeed::TRecording> runs;
  for (bool more = FList.Start(); more; more = FList.Next())
    if (auto* r = dynamic_cast<TCardRecord*>(FList.ActiveRec())) {
      TClusterFeed::TRecording& rec = runs.emplace_back();
      rec.runs.emplace_back(r->FirstPos, r->LastPos);
      if (r->bMemoryCirculation) rec.runs.emplace_back(r->FirstPos2, r->LastPos2);
    }
  std::int64_t count = 0;
  bool stop = false;
  std::vector<TZUV*> decoded;
  try {
    TClusterFeed feed(FCard, std::move(runs));
    for (bool more = FList.Start(); more && !stop; more = FList.Next()) {
      auto* r = dynamic_cast<TCardRecord*>(FList.ActiveRec());
      if (!r) continue;
      const std::uint16_t cls = r->Info.ZUV_CLASS, pc = r->Info.ZUV_VER_PC;
      TZUV* zuv = FModels.Add(CreateZUV(DeviceClassFromId(cls, pc), pc));
      decoded.push_back(zuv);
      zuv->ID_CLASS = cls;
      zuv->ID_VER = r->Info.ZUV_VER;
      zuv->ID_VER_PC = pc;
      zuv->SN = r->Info.ZUV_SN;
      auto decoder = CreatePage(PageClassFromId(cls, pc));
      decoder->setUtc(false, 0);
      FBuffers.Utc = {false, 0};
      FBuffers.SetActiveZUV(zuv);
      bool configured = false;

      FBuffers.startRead();  // each recording starts with an empty mission record
      decoder->BeginRead();
      for (bool last = false; !last && !stop;) {
        CheckTerminated();
        const TClusterFeed::TBlock& block = feed.Take();
        const struct Giver {
          TClusterFeed& f;
          const TClusterFeed::TBlock& b;
          ~Giver() { f.Give(b); }
        } giver{feed, block};
        last = block.last;
        for (std::size_t i = 0; i < block.count; ++i) {
          CheckTerminated();
          const std::uint8_t* p = block.Cluster(i);
          if (i + 2 < block.count) PrefetchPage(block.Cluster(i + 2));
          if (block.taken[i]) {
            if (!configured) {
              const std::span<const std::uint8_t> cluster(p, kClusterSize);
              if (!ConfigureModel(*zuv, block.info, cluster, *decoder, FBuffers)) {
                stop = true;  // a family whose pages are not decoded: done, with nothing
                break;
              }
              configured = true;
              FBuffers.SetActiveZUV(zuv);
            }
            decoder->New(0, p + cluster::Page, kPageSize);
            decoder->ReadData();
          }
          PostProgress(++count);
        }
      }
      if (!stop) decoder->FinishRead();
    }
    FBuffers.EndRead();
    JoinRecordings(FBuffers, decoded);
  } catch (const EZuv& e) {
    if (e.iException == kErrAbort) FBuffers.ClearAll();  // cancelled: no temporary file stays behind
    throw;
  }
}

}  // namespace sillek
