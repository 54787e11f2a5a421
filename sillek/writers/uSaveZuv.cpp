/*
 * Writes the header blocks of the save files for each logger model, and for some models CSV side
 * files or FIFO blocks as well. Each shared writer opens a block on FDat, adds its entries and
 * writes it out, so the calls in WriteHeader fix the block order. Blocks with one entry per
 * channel walk the same Buffer(i) sequence, which keeps entry i of each on the same channel. What
 * depends on the model comes from the virtual LoggerName, ClockDiff, Limit and Calibration, which
 * cast the model and return an empty result if it has another type.
 */
#include "sillek/writers/uSaveZuv.h"

#include <fmt/format.h>

#include <array>
#include <memory>

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"
#include "platform/FileVersion.h"
#include "sillek/buffers/uBuffers.h"
#include "sillek/common/uTicks.h"
#include "sillek/common/uTools.h"
#include "sillek/datafile/uOutputFile.h"
#include "sillek/model/uZUV.h"
#include "sillek/model/uZUV610.h"
#include "sillek/model/uZUV610C.h"
#include "sillek/model/uZUV64.h"
#include "sillek/model/uZUVChannelModels.h"
#include "sillek/pages/uFifoSE.h"
#include "core/ubConfConvert.h"
#include "sillek/pages/uPageFamilies.h"
#include "sillek/writers/uAnsi.h"

namespace sillek {

// ---- shared blocks

namespace {

// The models that keep their limits as one table entry per channel.
template <class Model>
bool LimitFromTable(const Model* z, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1, float& l2) {
  // The null test covers a failed cast in the caller, and the size test must precede the index. On
  // false the four outputs are left untouched.
  if (!z || ch >= z->LIMITS.size() || !z->LIMITS[ch].enabled) return false;
  const TZuvLimitEntry& e = z->LIMITS[ch];
  al = e.AL;
  rl = e.RL;
  l1 = e.Limit1;
  l2 = e.Limit2;
  return true;
}

}  // namespace

// Conversion happens only here, so callers build and join their texts in UTF-8.
void TSaveFileThreadHeader::Text(const std::string& utf8) { FDat->WriteString(ToAnsi(utf8)); }

std::string TSaveFileThreadHeader::ProgramName(bool shockSuffix) const {
  std::string s = zuv::GetFileNameOnly(zuv::OwnProgramFile());
  // The suffix needs both the caller's request and SaveCardShockID; passing true does not mark the
  // file by itself.
  if (shockSuffix && SaveList->SaveCardShockID) s += " (zuvshock)";
  return s;
}

void TSaveFileThreadHeader::WriteProgramText(bool shockSuffix) {
  FDat->NewBlock(20);
  Text(ProgramName(shockSuffix));
  Text(FileVersionText(zuv::OwnProgramFile()));
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteProgramNumbers(bool shockSuffix) {
  std::uint16_t major = 0, minor = 0, release = 0, build = 0;
  GetFileVersionNumbers(zuv::OwnProgramFile(), major, minor, release, build);
  FDat->NewBlock(1);
  Text(ProgramName(shockSuffix));
  FDat->WriteWord(major);
  FDat->WriteWord(minor);
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteStartTime(std::int64_t firstTime) {
  FDat->NewBlock(2);
  // Days as TicksToDays counts them, without the kEpoch2000 that the D-bus CSV adds to its times.
  FDat->WriteDouble(TicksToDays(firstTime));
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteLoggerIds() {
  const std::string prefix = GetFileNamePrefix();
  FDat->NewBlock(3);
  // Prefix "AB" and serial number 1234 give "AB1234". A logger that fills several channels is
  // repeated for each of them. The model pointer is used unchecked, so each buffer must be linked
  // to one.
  for (int i = 0; i < ChannelCount(); ++i) Text(prefix + std::to_string(Buffer(i)->LinkZUV()->SN));
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteLoggerNames() {
  FDat->NewBlock(13);
  for (int i = 0; i < ChannelCount(); ++i) Text(LoggerName(Buffer(i)->LinkZUV()));
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteDeviceIds() {
  FDat->NewBlock(5);
  for (int i = 0; i < ChannelCount(); ++i) {
    const TZUV* z = Buffer(i)->LinkZUV();
    FDat->WriteWord(z->ID_CLASS);
    FDat->WriteWord(z->ID_VER);
  }
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteUtc() {
  FDat->NewBlock(25);
  // The save list holds a single UTC setting, so each channel gets the same pair. The offset is
  // written even when the flag is 0.
  for (int i = 0; i < ChannelCount(); ++i) {
    FDat->WriteWord(SaveList->Utc.bEnabled ? 1 : 0);
    FDat->WriteDouble(TicksToDays(SaveList->Utc.Offset));
  }
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteClockDiff() {
  FDat->NewBlock(15);
  // The 32-bit whole number fits into a double without rounding.
  for (int i = 0; i < ChannelCount(); ++i) FDat->WriteDouble(ClockDiff(Buffer(i)->LinkZUV()));
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteChannelNames() {
  FDat->NewBlock(6);
  for (int i = 0; i < ChannelCount(); ++i) Text(Buffer(i)->LinkZUV()->GetChName(Buffer(i)->Channel()));
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteChannelUnits() {
  FDat->NewBlock(7);
  for (int i = 0; i < ChannelCount(); ++i) Text(Buffer(i)->LinkZUV()->GetChUnit(Buffer(i)->Channel()));
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteChannelIdentities1() {
  FDat->NewBlock(26);
  // The leading word tells which entry layout follows, because the FIFO and radio identities use
  // block 26 too, with 2 and 3. The fields of an entry and this number belong together.
  FDat->WriteWord(1);
  for (int i = 0; i < ChannelCount(); ++i) {
    TBufferBaseData* b = Buffer(i);
    TZUV* z = b->LinkZUV();
    FDat->WriteLongint(static_cast<std::int32_t>(b->channel_sn));
    FDat->WriteWord(z->ID_CLASS);
    FDat->WriteWord(z->ID_VER);
    FDat->WriteWord(z->getChID(b->Channel()));
  }
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteLimits() {
  FDat->NewBlock(11);
  for (int i = 0; i < ChannelCount(); ++i) {
    std::uint16_t al = 0, rl = 0;
    float l1 = 0, l2 = 0;
    // A limit with neither an alarm nor a recording condition counts as none: al 0, rl 0 and l1
    // 25.5 are written as four zeros. Writing zeros rather than skipping the channel keeps later
    // entries matched to their channels.
    if (!Limit(Buffer(i)->LinkZUV(), Buffer(i)->Channel(), al, rl, l1, l2) || (al == 0 && rl == 0)) {
      al = rl = 0;
      l1 = l2 = 0;
    }
    FDat->WriteWord(al);
    FDat->WriteWord(rl);
    FDat->WriteSingle(l1);
    FDat->WriteSingle(l2);
  }
  FDat->WriteBlock();
}

void TSaveFileThreadHeader::WriteCalibration() {
  FDat->NewBlock(12);
  for (int i = 0; i < ChannelCount(); ++i) {
    TCalEntry c = Calibration(Buffer(i)->LinkZUV(), Buffer(i)->Channel());
    // Drops whatever an override filled in without setting calibrated, so such a channel is
    // written as 0, an empty text and zeros.
    if (!c.calibrated) c = TCalEntry{};
    FDat->WriteWord(c.calibrated ? 1 : 0);
    Text(c.note);
    FDat->WriteDouble(c.date);
    FDat->WriteSingle(c.actLo);
    FDat->WriteSingle(c.setLo);
    FDat->WriteSingle(c.actHi);
    FDat->WriteSingle(c.setHi);
  }
  FDat->WriteBlock();
}

// This default and the three below let a model leave out an override: the block still gets an
// entry for each channel, with an empty name or zeros.
std::string TSaveFileThreadHeader::LoggerName(TZUV*) const { return {}; }
std::int32_t TSaveFileThreadHeader::ClockDiff(TZUV*) const { return 0; }
bool TSaveFileThreadHeader::Limit(TZUV*, std::uint32_t, std::uint16_t&, std::uint16_t&, float&, float&) const {
  return false;
}
TSaveFileThreadHeader::TCalEntry TSaveFileThreadHeader::Calibration(TZUV*, std::uint32_t) const { return {}; }

// Writes neither the UTC block nor the channel identities; headers that need those, such as the
// one of TSaveFileThreadZUV610c, list their calls themselves.
void TSaveFileThreadHeader::WriteStandardHeader(std::int64_t firstTime, bool programText, bool shockSuffix) {
  if (programText) WriteProgramText(shockSuffix);
  WriteProgramNumbers(shockSuffix);
  WriteStartTime(firstTime);
  WriteLoggerIds();
  WriteLoggerNames();
  WriteDeviceIds();
  WriteClockDiff();
  WriteChannelNames();
  WriteChannelUnits();
  WriteLimits();
  WriteCalibration();
}

// ---- ZUV610

void TSaveFileThreadZUV610::WriteHeader(std::int64_t firstTime) { WriteStandardHeader(firstTime, true, false); }

std::string TSaveFileThreadZUV610::LoggerName(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV610*>(zuv);
  // A model that is not extended gives an empty name, whatever NAME holds.
  return z && z->IsExtended() ? z->NAME : std::string();
}

std::int32_t TSaveFileThreadZUV610::ClockDiff(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV610*>(zuv);
  return z ? z->DIFFTIME : 0;
}

bool TSaveFileThreadZUV610::Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
                                  float& l2) const {
  return LimitFromTable(dynamic_cast<const TZUV610*>(zuv), ch, al, rl, l1, l2);
}

TSaveFileThreadHeader::TCalEntry TSaveFileThreadZUV610::Calibration(TZUV* zuv, std::uint32_t ch) const {
  TCalEntry c;
  const auto* z = dynamic_cast<const TZUV610*>(zuv);
  if (!z) return c;
  const bool rh = ch == 5 && z->CAL_RH;
  // Channel 7 uses the temperature line under CAL_T, channel 6 only when CAL_T is off and CAL_T_RH
  // is on, so the two never claim it together. With both flags set, channel 7 is calibrated and
  // channel 6 is not.
  const bool t = (ch == 7 && z->CAL_T) || (ch == 6 && !z->CAL_T && z->CAL_T_RH);
  if (!rh && !t) return c;
  c.calibrated = true;
  c.note = z->CAL_INFO;
  c.date = z->CAL_DATE;
  // One of the flags is true here, and they need different channels, so the else branch is the
  // temperature line. Channels 6 and 7 both read the same CAL_T_ values there.
  if (rh) {
    c.actLo = z->CAL_RH_ACT_LO;
    c.setLo = z->CAL_RH_SET_LO;
    c.actHi = z->CAL_RH_ACT_HI;
    c.setHi = z->CAL_RH_SET_HI;
  } else {
    c.actLo = z->CAL_T_ACT_LO;
    c.setLo = z->CAL_T_SET_LO;
    c.actHi = z->CAL_T_ACT_HI;
    c.setHi = z->CAL_T_SET_HI;
  }
  return c;
}

// ---- ZUV610C

TSaveFileThreadZUV610c::TSaveFileThreadZUV610c(TSaveReport report, TAddReport AddReport, TAddReport AddSaveInfo)
    : TSaveFileThreadHeader(std::move(report), std::move(AddReport), std::move(AddSaveInfo)) {
  // FRowKind is inherited, so it cannot stand in the initializer list and is set once the base is
  // built.
  FRowKind = TRowKind::RawNoGap;
}

// Differs from the standard order by the UTC block after the device ids and the identities after
// the units. No calibration block is written, so the class needs no Calibration override.
void TSaveFileThreadZUV610c::WriteHeader(std::int64_t firstTime) {
  WriteProgramText(false);
  WriteProgramNumbers(false);
  WriteStartTime(firstTime);
  WriteLoggerIds();
  WriteLoggerNames();
  WriteDeviceIds();
  WriteUtc();
  WriteClockDiff();
  WriteChannelNames();
  WriteChannelUnits();
  WriteChannelIdentities1();
  WriteLimits();
}

std::string TSaveFileThreadZUV610c::LoggerName(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV610C*>(zuv);
  return z ? z->ZUVNAME : std::string();
}

std::int32_t TSaveFileThreadZUV610c::ClockDiff(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV610C*>(zuv);
  return z ? z->DIFFTIME : 0;
}

bool TSaveFileThreadZUV610c::Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
                                   float& l2) const {
  const auto* z = dynamic_cast<const TZUV610C*>(zuv);
  // The range is checked while ch is still unsigned, before it is cast to int for GetItem.
  if (!z || ch >= static_cast<std::uint32_t>(z->Channels.Count())) return false;
  const TZuvChannel* c = z->Channels.GetItem(static_cast<int>(ch));
  // A limit counts only when bReaderRead is set; otherwise WriteLimits writes zeros for the
  // channel.
  if (!c || !c->Limit || !c->Limit->bReaderRead) return false;
  al = c->Limit->alarm_condition;
  rl = c->Limit->rec_condition;
  // Narrowed to the single precision that block 11 stores.
  l1 = static_cast<float>(c->Limit->limit_L1);
  l2 = static_cast<float>(c->Limit->limit_L2);
  return true;
}

// ---- ZUV64 family

// The family keeps no user calibration: its calibration entries are empty.
void TSaveFileThreadZUV64::WriteHeader(std::int64_t firstTime) { WriteStandardHeader(firstTime, true, false); }

std::string TSaveFileThreadZUV64::LoggerName(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV64Base*>(zuv);
  return z ? z->NAME : std::string();
}

std::int32_t TSaveFileThreadZUV64::ClockDiff(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZUV64Base*>(zuv);
  return z ? z->DIFFTIME : 0;
}

bool TSaveFileThreadZUV64::Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
                                 float& l2) const {
  return LimitFromTable(dynamic_cast<const TZUV64Base*>(zuv), ch, al, rl, l1, l2);
}

// Walks the D-bus list once and spreads its entries over up to eight CSV files by order number. A
// file is created at the first entry for its order, so an order without entries leaves no file.
void TSaveFileThreadZUV64c::FileOpened(const std::string& fileName) {
  std::array<std::unique_ptr<TOutputFile>, 8> files;
  const TDBusDataList& list = DBusDataList();
  for (int i = 0; i < list.Count(); ++i) {
    const TDBusData* d = list.GetItem(i);
    // The array has eight slots, so a larger Nr would index past its end; such entries are
    // skipped, as are null ones.
    if (!d || d->Nr > 7) continue;
    auto& f = files[d->Nr];
    if (!f) {
      f = std::make_unique<TOutputFile>();
      // File names count from 1 while the Order column keeps Nr as it is: Nr 2 goes to the name
      // ending in "_dbus_order3.csv", with 2 in the column.
      f->Create(zuv::ChangeFileExtension(fileName, "_dbus_order" + std::to_string(d->Nr + 1) + ".csv"));
      const std::string head = "Time;Order;Start address;Size in bytes;Data;\r\n";
      f->Write(head.data(), head.size());
    }
    // DTime counts from the kEpoch2000 base, which is added to get a full date for the formatter.
    std::string line = ToAnsi(zuv::FormatDateTimeKind(0, zuv::kEpoch2000 + TicksToDays(d->DTime)));
    line += ';';
    line += std::to_string(d->Nr);
    // The address is padded to eight hex digits and the bytes follow in decimal: address 0x1F with
    // the bytes 1 and 255 gives ";0x0000001F;2;1;255;".
    line += fmt::format(";0x{:08X};{};", d->Addr, d->Data.size());
    for (std::uint8_t b : d->Data) {
      line += std::to_string(b);
      line += ';';
    }
    line += "\r\n";
    f->Write(line.data(), line.size());
  }
  for (auto& f : files)
    if (f) {
      // Commits wait until the whole list is written, because entries of different orders may
      // alternate. Each target name joins FSideFiles after its commit.
      f->Commit();
      FSideFiles.push_back(f->Target());
    }
}

// ---- channel-list loggers

TSaveFileThreadChannelList::TSaveFileThreadChannelList(TSaveReport report, TAddReport AddReport,
                                                       TAddReport AddSaveInfo, TLayout layout)
    : TSaveFileThreadHeader(std::move(report), std::move(AddReport), std::move(AddSaveInfo)), FLayout(layout) {
  FRowKind = TRowKind::Physical;
}

void TSaveFileThreadChannelList::WriteHeader(std::int64_t firstTime) {
  WriteProgramText(false);
  WriteProgramNumbers(false);
  WriteStartTime(firstTime);
  // Virtual, so TSaveFileThreadZUV590c can change the content of block 3 without a WriteHeader of
  // its own.
  WriteIds();
  WriteLoggerNames();
  WriteDeviceIds();
  if (FLayout.utc) WriteUtc();
  WriteClockDiff();
  WriteChannelNames();
  WriteChannelUnits();
  // At most one identities block is written, since all three kinds share number 26.
  switch (FLayout.identities) {
    case TIdentities::Layout1: WriteChannelIdentities1(); break;
    case TIdentities::Fifo: WriteFifoIdentities(); break;
    case TIdentities::Radio: WriteRadioIdentities(); break;
    case TIdentities::None: break;
  }
  if (FLayout.limits) WriteLimits();
}

std::string TSaveFileThreadChannelList::LoggerName(TZUV* zuv) const {
  auto* z = dynamic_cast<TZuvListModel*>(zuv);
  return z ? z->LoggerName() : std::string();
}

std::int32_t TSaveFileThreadChannelList::ClockDiff(TZUV* zuv) const {
  const auto* z = dynamic_cast<const TZuvListModel*>(zuv);
  return z ? z->DIFFTIME : 0;
}

bool TSaveFileThreadChannelList::Limit(TZUV* zuv, std::uint32_t ch, std::uint16_t& al, std::uint16_t& rl, float& l1,
                                       float& l2) const {
  // Limits come only from a TZUV6x0W; for another model z and then c are null, and the channel
  // counts as having no limit.
  const auto* z = dynamic_cast<const TZUV6x0W*>(zuv);
  const chlist::TZuvChannel* c = z ? z->Channel(ch) : nullptr;
  if (!c || !c->Limit || !c->Limit->bReaderRead) return false;
  al = c->Limit->alarm_condition;
  rl = c->Limit->rec_condition;
  l1 = static_cast<float>(c->Limit->limit_L1);
  l2 = static_cast<float>(c->Limit->limit_L2);
  return true;
}

void TSaveFileThreadChannelList::WriteFifoIdentities() {
  const TFifoDataList& list = FifoDataList();
  FDat->NewBlock(26);
  FDat->WriteWord(2);
  // Entries follow the FIFO list and not Buffer(i), so their number can differ from
  // ChannelCount().
  for (int i = 0; i < list.Count(); ++i) {
    const TFifoChannel* c = list.getItem(i);
    FDat->WriteLongint(static_cast<std::int32_t>(c->SN));
    FDat->WriteWord(c->channel);
    FDat->WriteWord(c->channelID);
    Text(c->sName);
    Text(c->sUnit);
  }
  FDat->WriteBlock();
}

void TSaveFileThreadChannelList::WriteRadioIdentities() {
  FDat->NewBlock(26);
  FDat->WriteWord(3);
  for (int i = 0; i < ChannelCount(); ++i) {
    TBufferBaseData* b = Buffer(i);
    const TZUV* z = b->LinkZUV();
    FDat->WriteLongint(static_cast<std::int32_t>(b->channel_sn));
    FDat->WriteWord(z->ID_CLASS);
    FDat->WriteWord(z->ID_VER);
    // Takes the id held by the buffer, where layout 1 asks the model through getChID.
    FDat->WriteWord(b->channel_id);
  }
  FDat->WriteBlock();
}

// The base writes the rows first, and if it returns false no FIFO block is added. Otherwise each
// FIFO channel with entries gets one or more blocks 28, and no block mixes two channels.
bool TSaveFileThreadZUV620c::WriteData(std::int64_t firstTime) {
  if (!TSaveFileThreadChannelList::WriteData(firstTime)) return false;
  const TFifoDataList& list = FifoDataList();
  for (int i = 0; i < list.Count(); ++i) {
    const TFifoChannel* c = list.getItem(i);
    // Skipped before NewBlock, so a channel without entries leaves no empty block.
    if (c->Count() == 0) continue;
    FDat->NewBlock(28);
    for (int k = 0; k < c->Count(); ++k) {
      const TFifoData* d = c->getItem(k);
      FDat->WriteLongint(static_cast<std::int32_t>(d->time));
      FDat->WriteWord(c->channel);
      FDat->WriteWord(d->state);
      FDat->WriteSingle(d->value);
      CheckTerminated();
      PostProgress();
      // The size is tested after an entry is added, so a block can pass kRowBlockBytes by up to
      // one entry. The second condition prevents a split after the last entry, which would leave
      // an empty block for the WriteBlock below the loop.
      if (FDat->BlockSize() > kRowBlockBytes && k + 1 < c->Count()) {
        FDat->WriteBlock();
        FDat->NewBlock(28);
      }
    }
    FDat->WriteBlock();
  }
  return true;
}

void TSaveFileThreadZUV590c::WriteIds() {
  zuv::TZUVIniFile names;
  // If the text file cannot be loaded, the ids are written without user names.
  const bool haveNames = names.LoadFromFile(zuv::ChangeFileExtension(zuv::OwnProgramFile(), ".txt"));
  const std::string prefix = GetFileNamePrefix();
  FDat->NewBlock(3);
  for (int i = 0; i < ChannelCount(); ++i) {
    TZUV* z = Buffer(i)->LinkZUV();
    const auto* m = dynamic_cast<const TZUV590C*>(z);
    std::string text = m ? m->GetModulName(Buffer(i)->Channel()) : std::string();
    // A model of another type or a module without a name falls back to the same id that
    // WriteLoggerIds writes.
    if (text.empty()) text = prefix + std::to_string(z->SN);
    // The id is the key for the lookup and stays visible in brackets: id "M7" with the user's name
    // "Cellar" becomes "Cellar [M7]".
    if (haveNames && names.ValueExists("loggers", text))
      text = names.ReadString("loggers", text, "") + " [" + text + "]";
    Text(text);
  }
  FDat->WriteBlock();
}

// Writes one row per SE page into a single file named after the data file. The file and its
// heading are made even when the page list is empty.
void TSaveFileThreadZUV71::FileOpened(const std::string& fileName) {
  const TSEPageList& list = SEPageList();
  TOutputFile f;
  f.Create(zuv::ChangeFileExtension(fileName, ".csv"));
  // Starts with a semicolon because the first column, the running number i, has no title.
  std::string head = ";job;order;index;page;size";
  for (int i = 0; i < 1024; ++i) head += ";+" + std::to_string(i);
  head += "\r\n";
  f.Write(head.data(), head.size());
  for (int i = 0; i < list.Count(); ++i) {
    const TSEPage* p = list.GetItem(i);
    std::string line = fmt::format("{};{};{};{};{};{}", i, p->job, p->order, p->index, p->page, p->Data.size());
    // Each row gets 1024 data cells to match the heading: a page of 3 bytes gives three numbers
    // and 1021 empty cells.
    for (std::size_t k = 0; k < 1024; ++k) {
      line += ';';
      if (k < p->Data.size()) line += std::to_string(p->Data[k]);
    }
    line += "\r\n";
    f.Write(line.data(), line.size());
  }
  f.Commit();
  FSideFiles.push_back(f.Target());
}

}  // namespace sillek
