#include "drivers/serial/uSerialReadout.h"

#include "core/ubController.h"
#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"
#include "core/ubRecordInfo.h"
#include "core/ubRecordReader.h"
#include "core/ubTransfer.h"
#include "core/ubZUV.h"
#include "drivers/serial/uSerialCommand.h"

namespace zuv {

void ReadOutSelectedRecordings(TController& c, TComTransfer& link, const TReadoutHooks& hooks) {
  TRecordInfoList* list = c.RecordInfoList();
  if (list == nullptr) return;
  const std::string folder = ReadoutDataFolder(c);
  TRecordReader reader;
  reader.Controller = &c;
  list->Start();
  bool switched = false;
  try {
    const std::uint8_t maxIdx = hooks.maxBaudrateIndex ? hooks.maxBaudrateIndex() : 0;
    switched = true;
    link.changeBaudrate(maxIdx, true);
    TBaseFileWriter& writer = *c.FileWriter();
    do {
      try {
        writer.StartSave(folder);
        if (hooks.startRecording) hooks.startRecording(writer);
        reader.readRecordData();
        if (hooks.finishRecording) hooks.finishRecording(writer);
        writer.FinishSave();
      } catch (...) {
        writer.AbortSave();
        throw;
      }
    } while (list->Next());
    link.changeBaudrate(0, true);
  } catch (...) {
    if (switched) {
      try {
        link.changeBaudrate(0, true);
      } catch (...) {
      }
    }
    throw;
  }
}

void ReadLastPageNo(TSerialCommand& cmd, TMemInfo& mem) {
  std::uint8_t ctrl = 0;
  std::uint16_t page = 0, pos = 0;
  cmd.F1_32_GetRecordState(ctrl, page, pos);
  mem.setLastPageNo(page);
}

int SelectedReadoutSteps(TController& c) {
  TRecordInfoList* list = c.RecordInfoList();
  const int r = list ? list->getActiveRecCount() : 0;
  if (r == 0) throw EZuv(tecRECORD_EMPTY_SELECTION);
  const std::uint32_t p = list->GetSelectedPageCount();
  return p >= 1 ? static_cast<int>(p) : r;
}

void AddModelChannels(TBaseFileWriter& writer, const TZUV& model) {
  for (int i = 0; i < model.Channels().Count(); ++i)
    writer.AddChannel(i, model.Channels()[i]->getName(), model.Channels()[i]->GetUnit());
}

void ReadRecordList(TController& c, TSerialCommand& cmd, TMemInfo& mem, const std::function<void()>& step) {
  if (TRecordInfoList* list = c.RecordInfoList()) list->Clear();
  ReadLastPageNo(cmd, mem);
  step();
  TRecordReader reader;
  reader.Controller = &c;
  reader.readRecordInfo();
  step();
}

}  // namespace zuv
