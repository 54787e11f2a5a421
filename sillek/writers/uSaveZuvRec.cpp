/*
 * Writes the channel values that lie in the time window into one container file. SaveAll goes
 * through the buffers one at a time: WriteHeader stores a channel's description in the list under
 * the buffer's index, and WriteData passes its values on under the same index with their times
 * converted. The container opens only at the first value, so the descriptions wait in the list
 * until FinishSave copies them onto the container's channels. StartSave has to run before the
 * first value, because it supplies the file name.
 */
#include "sillek/writers/uSaveZuvRec.h"

#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uTools.h"
#include "sillek/model/uZUV.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV710.h"
#include "sillek/model/uZUV72.h"

namespace sillek {

// ---- channel list

TK7WriteChannelList::TK7WriteChannelList() : FFile(std::make_unique<zuv::TZuvZipWriteFile>()) {}

// After FinishSave FOpened is false and nothing happens here; only a container still open is
// aborted.
TK7WriteChannelList::~TK7WriteChannelList() { AbortSave(); }

void TK7WriteChannelList::StartSave(const std::string& sFileName) {
  FItems.clear();
  FFileName = sFileName;
}

void TK7WriteChannelList::AddChannel(int ID, const std::string& sName, const std::string& sUnit) {
  if (ID < 0) return;
  // IDs may leave gaps: ID 3 on an empty list makes four slots, of which 0 to 2 stay null, and
  // GetItem returns null for them.
  if (static_cast<std::size_t>(ID) >= FItems.size()) FItems.resize(static_cast<std::size_t>(ID) + 1);
  auto& item = FItems[static_cast<std::size_t>(ID)];
  // The first description of an ID stays; a second call with the same ID changes nothing.
  if (item) return;
  item = std::make_unique<TK7WriteChannel>();
  item->sName = sName;
  item->sUnit = sUnit;
}

TK7WriteChannel* TK7WriteChannelList::GetItem(int Index) const {
  return Index >= 0 && Index < Count() ? FItems[static_cast<std::size_t>(Index)].get() : nullptr;
}

void TK7WriteChannelList::SaveValue(int ID, std::int64_t time, float value) {
  if (!FOpened) {
    FFile->OpenFile(FFileName);
    FOpened = true;
    FLast = nullptr;
    FLastID = -1;
  }
  // Values arrive channel by channel, so keeping the last channel saves a lookup for each value.
  if (!FLast || FLastID != ID) {
    FLast = FFile->GetChannel(ID);
    if (!FLast) FLast = FFile->AddChannel(ID);
    FLastID = ID;
  }
  FLast->AddValue(time, value);
}

void TK7WriteChannelList::FinishSave() {
  if (!FOpened) return;
  for (std::size_t i = 0; i < FFile->ChannelCount(); ++i) {
    zuv::TZuvZipChannel* c = FFile->Channel(i);
    // The description is found by the channel's ID, not by i: a buffer without values gets no
    // container channel, so position and ID can differ.
    if (const TK7WriteChannel* k = GetItem(c->ID)) {
      c->SetName(k->sName);
      c->SetUnit(k->sUnit);
      c->SetZuvName(k->sZuvName);
      c->SetZuvModel(k->sZuvModel);
      c->SetZuvSN(k->sZuvSN);
    } else {
      c->SetName("CH" + std::to_string(i));
    }
  }
  FOpened = false;
  FLast = nullptr;
  FFile->CloseFile();
}

void TK7WriteChannelList::AbortSave() {
  if (FOpened) FFile->AbortFile();
  FOpened = false;
  FLast = nullptr;
}

// ---- times

std::int64_t TCardTimeToUtc::Nanoseconds(std::int64_t ticks, const TZuvUtc& utc, bool clockIsUtc) {
  std::int64_t u;
  if (utc.bEnabled) {
    u = ticks - utc.Offset;
  } else if (clockIsUtc) {
    u = ticks;
  } else {
    // Local to UTC: the offset at the UTC moment found with a first guess,
    // which is right outside the hour after a zone change.
    const std::int64_t guess = ticks - FCache.Get(ticks);
    u = ticks - FCache.Get(guess);
  }
  // 1 tick = 1e9 / 1,024,000 ns = 15625 / 16 ns; rounded to the nearest ns.
  const std::int64_t q = u / 16, r = u % 16;
  // u is split so that the product stays no larger than the result. For u = 17, q = 1 and r = 1
  // give 15625 + 15633 / 16 = 16602 (exactly 16601.56). For times before 2000 r is negative, hence
  // the -8.
  std::int64_t ns = q * 15625 + (r * 15625 + (r >= 0 ? 8 : -8)) / 16;
  return ns;
}

// ---- save thread

bool TSaveZuvRecFileThread::SaveAll() {
  SaveList->BeginSave();
  TK7WriteChannelList channels;  // drops an unfinished container
  FK7Channels = &channels;
  // Declared after channels and so destroyed first, on a return as on an exception: FK7Channels is
  // null before the list it points to goes away.
  struct Guard {
    TSaveZuvRecFileThread* t;
    ~Guard() {
      t->FK7Channels = nullptr;
      t->SaveList->ClearAll();
    }
  } guard{this};
  const std::string name = FileNameExToText(SaveList->FileNameEx);
  channels.StartSave(name);
  for (int i = 0; i < ChannelCount(); ++i) {
    FChannel = i;
    const std::int64_t t = SkipChannelToWindow(i);
    if (t < 0) continue;
    WriteHeader(t);
    FAmount = 0;
    WriteData(t);
  }
  // No value passed the window and gap tests: this still counts as success, and FNoValues reports
  // it.
  if (!channels.Opened()) {
    FNoValues = true;
    return true;
  }
  channels.FinishSave();
  DoAddSaveInfo(channels.File().FileName());
  return true;
}

void TSaveZuvRecFileThread::WriteHeader(std::int64_t) {
  TBufferBaseData* b = Buffer(FChannel);
  TZUV* z = b->LinkZUV();
  FK7Channels->AddChannel(FChannel, z->GetChName(b->Channel()), z->GetChUnit(b->Channel()));
  TK7WriteChannel* k = FK7Channels->GetItem(FChannel);
  k->sZuvSN = std::to_string(z->SN);
  k->sZuvModel = z->GetName();
  // The ZUV610, the ZUV710 and the ZUV72 keep their name in NAME.
  if (const auto* z610 = dynamic_cast<const TZUV610*>(z)) k->sZuvName = z610->NAME;
  if (const auto* z710 = dynamic_cast<const TZUV710*>(z)) k->sZuvName = z710->NAME;
  if (const auto* z72 = dynamic_cast<const TZUV72*>(z)) k->sZuvName = z72->NAME;
}

bool TSaveZuvRecFileThread::WriteData(std::int64_t) {
  TBufferBaseData* b = Buffer(FChannel);
  TZUV* z = b->LinkZUV();
  const std::uint32_t ch = b->Channel();
  const bool clockIsUtc = z->hasUTC();
  for (;;) {
    const std::int64_t t = b->GetSaveTime();
    if (t < 0) break;
    // Raw words go through the model; the channel-list loggers' buffers
    // hold physical values already and are taken as they are.
    float value = 0;
    bool take = true;
    if (b->TakesIntRecords()) {
      std::int16_t raw = 0;
      TakeRaw(b, t, raw);
      take = !z->IsGAPValue(ch, raw);
      value = z->CalcChValue(ch, raw);
    } else {
      TakeSingle(b, t, value);
    }
    // A value outside the window is skipped without ending the loop; only a negative save time
    // does that.
    if (IsInTimeWindow(t) && take) {
      FK7Channels->SaveValue(FChannel, FUtc.Nanoseconds(t, b->Utc, clockIsUtc), value);
      ++FAmount;
    }
    // Runs for skipped values too, otherwise the loop would meet the same record again.
    IncPos(1);
    CheckTerminated();
    PostProgress();
  }
  return true;
}

}  // namespace sillek
