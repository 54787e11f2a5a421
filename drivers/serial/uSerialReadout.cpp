#include "drivers/serial/uSerialReadout.h"

#include "core/ubController.h"
#include "core/ubRecordInfo.h"
#include "core/ubRecordReader.h"
#include "core/ubTransfer.h"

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

}  // namespace zuv
