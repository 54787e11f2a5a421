#include "sillek/threads/uCardThreads.h"

#include <exception>

#include "sillek/buffers/uBuffers.h"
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
  const std::int64_t percent = FSize > 0 ? n * 100 / FSize : 0;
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
    default:
      return false;
  }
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
  struct Closer {
    TExtCard& c;
    ~Closer() { c.Finish(); }
  } closer{FCard};
  std::int64_t count = 0;
  bool stop = false;
  try {
    for (bool more = FList.Start(); more && !stop; more = FList.Next()) {
      auto* r = dynamic_cast<TCardRecord*>(FList.ActiveRec());
      if (!r) continue;
      const std::uint16_t cls = r->Info.ZUV_CLASS, pc = r->Info.ZUV_VER_PC;
      TZUV* zuv = FModels.Add(CreateZUV(DeviceClassFromId(cls, pc), pc));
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
      FCard.StartFromTo(r->FirstPos, r->LastPos);
      bool secondToCome = true;
      TCardClusterInfo info;
      info.ErrLastPage = 0xFFFF;
      for (;;) {
        CheckTerminated();
        const std::uint8_t* p = FCard.NextCluster();
        if (!p) {
          if (secondToCome && r->bMemoryCirculation) {
            secondToCome = false;
            FCard.StartFromTo(r->FirstPos2, r->LastPos2);
            continue;
          }
          break;
        }
        const std::span<const std::uint8_t> cluster(p, kClusterSize);
        if (CheckCardCluster(cluster, info) && !IsRepeatedPage(info)) {
          if (!configured) {
            if (!ConfigureModel(*zuv, info, cluster, *decoder, FBuffers)) {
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
      if (!stop) decoder->FinishRead();
    }
    FBuffers.EndRead();
  } catch (const EZuv& e) {
    if (e.iException == kErrAbort) FBuffers.ClearAll();  // cancelled: no temporary file stays behind
    throw;
  }
}

}  // namespace sillek
