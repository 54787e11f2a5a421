#include "sillek/pages/uPageChannelList.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uBytes.h"
#include "sillek/model/uZUVChannelModels.h"
#include "sillek/pages/uFifoSE.h"
#include "sillek/pages/uPageRuns.h"

namespace sillek {

namespace {

// The three upper bytes of a single, lowest first; the low byte is zero.
float Packed(const std::uint8_t* p) {
  return std::bit_cast<float>((static_cast<std::uint32_t>(p[0]) << 8) | (static_cast<std::uint32_t>(p[1]) << 16) |
                              (static_cast<std::uint32_t>(p[2]) << 24));
}

void AppendUtf8(std::string& s, std::uint8_t b) {
  if (b < 0x80) {
    s += static_cast<char>(b);
  } else {
    s += static_cast<char>(0xC0 | (b >> 6));
    s += static_cast<char>(0x80 | (b & 0x3F));
  }
}

std::string Trimmed(const std::string& s) {
  std::size_t a = 0, e = s.size();
  while (a < e && static_cast<unsigned char>(s[a]) <= 0x20) ++a;
  while (e > a && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(a, e - a);
}

// A step record at r: its step in time ticks and its size (2 or 4).
struct TStepRecord {
  std::int64_t ticks;
  int size;
};
inline TStepRecord StepRecord(const std::uint8_t* r, bool signedSteps) {
  const std::uint8_t tag = r[0];
  if (tag < 0xA0) {
    std::int64_t step = ((tag & 0x1F) << 8) | r[1];
    if (signedSteps && (step & 0x1000)) step -= 0x2000;
    return {step * 1000, 2};
  }
  std::int64_t step = (static_cast<std::int64_t>(tag & 0x1F) << 24) | (r[1] << 16) | r[2] | (r[3] << 8);
  if (signedSteps && (step & 0x10000000)) step -= 0x20000000;
  return {step * 1000, 4};
}

// Plug-in sensor texts of the extended header: printable ASCII and the
// degree sign stay, every other byte becomes a blank.
std::string SensorText(const std::uint8_t* p, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t b = p[i];
    AppendUtf8(s, (b >= 0x20 && b <= 0x7F) || b == 0xB0 ? b : 0x20);
  }
  return Trimmed(s);
}

// The ZUV630WD's entries: each byte is the character of its code.
std::string Latin1Text(const std::uint8_t* p, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) AppendUtf8(s, p[i]);
  return Trimmed(s);
}

}  // namespace

TZuvListModel& TPageZUV6x0W::Model() const { return ActiveModel<TZUV6x0W>(); }
TZuvListModel& TPageZUV630WxD::Model() const { return ActiveModel<TZUV630WxD>(); }
TZuvListModel& TPageZUV630WD::Model() const { return ActiveModel<TZUV630WD>(); }
TZuvListModel& TPageZUV620c::Model() const { return ActiveModel<TZUV620C>(); }
TZuvListModel& TPageZUV71::Model() const { return ActiveModel<TZUV71>(); }
TZuvListModel& TPageZUV58::Model() const { return ActiveModel<TZUV58>(); }
TZuvListModel& TPageZUV590c::Model() const { return ActiveModel<TZUV590C>(); }

void TPageZUV620c::BeginRead() { FifoDataList().Clear(); }
void TPageZUV71::BeginRead() { SEPageList().Clear(); }

bool TPageChannelList::ReadExtendedHeader(TZuvListModel& zuv) {
  if (!hasExtendedHeader()) {
    FPosition = 8;
    return true;
  }
  return ReadEntryArea([&](std::uint16_t tag, const std::uint8_t* body, int size) {
    if (tag == 1 || tag == 2) {
      for (int at = 0; at + 10 <= size; at += 10) {
        const std::uint8_t* r = body + at;
        chlist::TZuvChannel* c = zuv.Channel(r[0]);
        if (!c || !c->Limit) continue;
        c->Limit->rec_condition = r[1] & 0x07;
        c->Limit->alarm_condition = (r[1] >> 3) & 0x07;
        c->Limit->limit_L1 = std::bit_cast<float>(GetLE<std::uint32_t>(r + 2));
        c->Limit->limit_L2 = std::bit_cast<float>(GetLE<std::uint32_t>(r + 6));
        c->Limit->bReaderRead = true;
      }
    } else if (tag == 3 || tag == 4) {
      for (int at = 0; at + 18 <= size; at += 18) {
        const std::uint8_t* r = body + at;
        chlist::TZuvChannel* c = zuv.Channel(r[0]);
        if (!c) continue;
        c->Info.sName = SensorText(r + 6, 6);
        c->Info.sUnit = SensorText(r + 12, 6);
        c->VamoChannelType = 1;
        c->VamoChannelSN = GetLE<std::uint32_t>(r + 2);
      }
    }
  });
}

bool TPageChannelList::ReadPlugInEntries(TZuvListModel& zuv) {
  auto& wd = dynamic_cast<TZUV630WD&>(zuv);
  const int entries = IsStartPage() ? 2 * wd.getVamoChannels() : 1;
  FPosition = 8;
  for (int i = 0; i < entries; ++i) {
    if (FPosition + 16 > FSize) return false;
    const std::uint8_t* r = FMemory + FPosition;
    FPosition += 16;
    const std::uint16_t sn = static_cast<std::uint16_t>(r[2] | (r[3] << 8));
    if (sn == 0) continue;
    wd.updateVamoChannel(r[1], r[0] & 0x0F, sn, Latin1Text(r + 4, 6), Latin1Text(r + 10, 6));
  }
  return true;
}

int TPageChannelList::FifoOrAlarm(TZuvListModel& zuv, std::int64_t time) {
  if (FPosition + 10 > FSize) return 0;
  const std::uint8_t* r = FMemory + FPosition;
  const std::uint8_t state = r[1];
  const std::uint32_t recordTime = GetLE<std::uint32_t>(r + 2);
  std::uint32_t c = 4u * r[6];
  if (FHooks.own == TOwnRecord::Fifo) c &= 0xFF;
  const float value = Packed(r + 7);
  auto& buffers = ReadBufferList();
  const std::uint32_t at = (state & 0x0F) ? c + 2 : c;
  buffers.addSingleData(at, time, value);
  buffers.addSingleData(at + 1, time, static_cast<float>(state));
  if (FHooks.own == TOwnRecord::Fifo)
    FifoDataList().addFifoData(zuv, recordTime, static_cast<std::uint16_t>(c), state, value);
  return 10;
}

int TPageChannelList::Radio(TZuvListModel& zuv, std::int64_t time) {
  if (FPosition + 10 > FSize) return 0;
  const std::uint8_t* r = FMemory + FPosition;
  const int n = r[2] & 0x0F;
  const int size = 10 + 2 * n;
  if (FPosition + size > FSize) return 0;
  auto& model = dynamic_cast<TZUV590C&>(zuv);
  TRFSModulList& list = model.FRFSModulList;
  const std::uint16_t sn = static_cast<std::uint16_t>(r[4] | (r[5] << 8));
  const std::uint8_t cfg = r[9];
  int index = list.findModulSN(sn);
  if (index < 0) {
    auto m = std::make_unique<TRFSModul>(r[3] & 0x0F, sn, cfg, r[3] >> 4, 0, n, r[2] & 0xF0);
    m->Initialize();
    list.Add(std::move(m));
    index = list.findModulSN(sn);
  }
  TRFSModul& m = *list.GetItem(index);
  m.setTransparentConfig(cfg, false);
  const std::int32_t counter = static_cast<std::int32_t>(r[6] | (r[7] << 8) | (r[8] << 16));
  m.setRFSChannelValue32(m.findRFSChannel(256), counter);
  for (int p = 0; p < n; ++p)
    m.setRFSChannelValue(m.getChannelIndex(p), static_cast<std::int16_t>(r[10 + 2 * p] | (r[11 + 2 * p] << 8)));
  auto& buffers = ReadBufferList();
  for (int k = 0; k < m.getChannels(); ++k) {
    float y = 0;
    std::string text;
    if (!m.getValidValue(k, y, text)) continue;
    const std::int32_t created =
        buffers.addSingleData(static_cast<std::uint32_t>(64 + 16 * index + k), time, y);
    // A new buffer, the very first of the list (index 0) too, learns whose
    // value it holds.
    if (created >= 0)
      if (TBufferBaseData* b = buffers.GetItem(created)) {
        b->channel_sn = m.sn;
        b->channel_id = static_cast<std::uint16_t>(m.Channel(k)->ID);
      }
  }
  return size;
}

void TPageChannelList::SEPage() {
  const std::uint8_t* r = FMemory + FPosition;
  TSEPage* p = SEPageList().Add();
  p->job = GetLE<std::uint32_t>(r + 2);
  p->order = r[6];
  p->page = r[7];
  p->index = GetLE<std::uint32_t>(r + 8);
  if (FPosition + 12 + 1024 <= FSize) p->Data.assign(r + 12, r + 12 + 1024);
}

// The usual page: rows of value records of the same channels in the same
// order, each channel once, each row ending in the same step record. From
// pos on, takes as many whole rows as are like the first, at least two,
// and hands each channel its samples in one run, the values read where
// they lie; gives where the rows end and the time there. Gives pos and
// time as they are, with nothing added, for records of another form, or
// when a channel has no buffer of singles yet (its first sample makes it,
// record by record, so the list keeps the order of first samples).
// Nothing else may have samples for the buffers in hand.
TPageChannelList::TRowsRead TPageChannelList::ReadRows(int pos, std::int64_t time, TBufferDataList& list) {
  constexpr int kMaxRow = 32;
  const std::uint8_t* const mem = FMemory;
  const int end = FSize;
  const TRowsRead none{pos, time};
  std::uint32_t channels[kMaxRow];
  std::uint64_t seen[2] = {0, 0};
  int m = 0;
  int at = pos;
  for (; at + 4 <= end && mem[at] < 0x80; at += 4) {
    const unsigned ch = mem[at];
    if (m == kMaxRow || (seen[ch >> 6] >> (ch & 63) & 1)) return none;
    seen[ch >> 6] |= std::uint64_t{1} << (ch & 63);
    channels[m++] = ch;
  }
  if (m == 0 || at + 4 > end || mem[at] >= 0xC0) return none;
  const TStepRecord step = StepRecord(mem + at, FHooks.signedSteps);
  const int row = 4 * m + step.size;
  // The rows read whole: a row's step record is read when 4 bytes from it
  // lie inside the page. At least the first is.
  const int fit = (end - at - 4) / row + 1;
  if (fit < 2) return none;
  // Each later row must have the first row's channel bytes and step
  // record; its values may differ. The second row first, so that a page
  // of another form costs little more.
  const std::uint8_t* const first = mem + pos;
  for (int j = 0; j < m; ++j)
    if (first[row + 4 * j] != first[4 * j]) return none;
  for (int b = 4 * m; b < row; ++b)
    if (first[row + b] != first[b]) return none;
  // Usually all of them are alike: the rows after the first, compared
  // with the rows a row before them, the value bytes masked out, 8 bytes
  // at a time.
  const int form = 8 * m + step.size;
  if (form != FRowForm) {
    for (int j = 0; j < row; ++j) FRowMask[j] = j >= 4 * m || j % 4 == 0 ? 0xFF : 0;
    for (int n = row; n < kPageSize; n *= 2)
      std::memcpy(FRowMask + n, FRowMask, static_cast<std::size_t>(std::min(n, kPageSize - n)));
    FRowForm = form;
  }
  const int span = (fit - 1) * row;  // within the page: the last row's step ends before `end`
  int rows = fit;
  if (span >= 8) {
    const auto diff = [&](int i) { return (GetLE<std::uint64_t>(first + row + i) ^ GetLE<std::uint64_t>(first + i)) & GetLE<std::uint64_t>(FRowMask + i); };
    std::uint64_t d0 = 0, d1 = 0;
    int i = 0;
    for (; i + 16 <= span; i += 16) {
      d0 |= diff(i);
      d1 |= diff(i + 8);
    }
    if (i + 8 <= span) d0 |= diff(i);
    d0 |= diff(span - 8);
    if ((d0 | d1) != 0) rows = 0;
  } else {
    rows = 0;
  }
  if (rows == 0) {
    // Where the rows stop being alike, row by row.
    rows = 2;
    for (const std::uint8_t* r = first + 2 * row; rows < fit; r += row, ++rows) {
      bool same = true;
      for (int j = 0; j < row && same; ++j) same = !FRowMask[j] || r[j] == first[j];
      if (!same) break;
    }
  }
  TBufferSingleData* buffers[kMaxRow];
  for (int j = 0; j < m; ++j)
    if (!(buffers[j] = list.SingleBufferOf(channels[j]))) return none;
  for (int j = 0; j < m; ++j) {
    // The record's four bytes with the channel byte cleared are the
    // single's bits: its three upper bytes, the low byte zero.
    buffers[j]->AddRegularSingleRun(time, step.ticks, static_cast<std::size_t>(rows), first + 4 * j, row,
                                    [](const std::uint8_t* r) { return GetLE<std::uint32_t>(r) & 0xFFFFFF00u; });
  }
  return {pos + rows * row, time + rows * step.ticks};
}

void TPageChannelList::ReadData() {
  TZuvListModel& zuv = Model();
  std::int64_t time = GetTime(true);

  if (FHooks.header == THeader::Extended && !ReadExtendedHeader(zuv)) return;
  if (FHooks.header == THeader::PlugIn && !ReadPlugInEntries(zuv)) return;
  if (FHooks.header == THeader::None) FPosition = 8;

  // The value records' samples gather per channel; the own records write
  // to the buffers themselves (their channels may be value channels too),
  // so what is gathered goes to the buffers before each of them.
  auto& list = ReadBufferList();
  TPageRuns<float> runs(list);
  // Value and step records from pos on, in locals: the buffers' stores
  // could alias the members. Gives the position of the first other record,
  // or where the page ends. Nothing is gathered when it starts (the page's
  // start, or after an own record, which flushes first), so the usual rows
  // may go to the buffers first.
  const std::uint8_t* const mem = FMemory;
  const int end = FSize;
  const bool addValues = FHooks.addValues;
  const bool signedSteps = FHooks.signedSteps;
  const auto values = [&](int pos) {
    if (addValues) {
      const TRowsRead rows = ReadRows(pos, time, list);
      pos = rows.pos;
      time = rows.time;
    }
    while (pos + 4 <= end) {
      const std::uint8_t* r = mem + pos;
      const std::uint8_t tag = r[0];
      if (tag < 0x80) {
        if (addValues) runs.Add(tag & 0x7Fu, time, Packed(r + 1));
        pos += 4;
      } else if (tag < 0xC0) {
        const TStepRecord step = StepRecord(r, signedSteps);
        time += step.ticks;
        pos += step.size;
      } else {
        break;
      }
    }
    return pos;
  };
  const auto records = [&] {
    for (;;) {
      FPosition = values(FPosition);
      if (FPosition + 4 > FSize) return;
      const std::uint8_t tag = FMemory[FPosition];
      if (tag >= 0xE0) return;  // end of the page's data
      int size = 0;
      switch (FHooks.own) {
        case TOwnRecord::Fifo:
        case TOwnRecord::Alarm:
          runs.Flush();
          size = FifoOrAlarm(zuv, time);
          break;
        case TOwnRecord::Radio:
          runs.Flush();
          size = Radio(zuv, time);
          break;
        case TOwnRecord::SEPage:
          if (FPosition + 12 <= FSize) SEPage();
          return;  // nothing follows an SE page in its page
        case TOwnRecord::None: return;
      }
      if (size == 0) return;  // cut off at the page's end
      FPosition += size;
    }
  };
  records();
  runs.Flush();
}

}  // namespace sillek
