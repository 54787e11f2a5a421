#include "drivers/serial/uSerialReadout.h"

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/ubController.h"
#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"
#include "core/ubRecordInfo.h"
#include "core/ubRecordReader.h"
#include "core/ubTransfer.h"
#include "core/ubZUV.h"
#include "drivers/serial/uSerialCommand.h"

namespace zuv {

namespace {

// Finishes a recording's data file on a thread of its own. Closing the last
// file waits on the disk (the archive is copied together and synced) and the
// return to 9600 baud waits on the line, so the two overlap. Nothing else
// touches the writer meanwhile: the next recording starts only after Wait.
class TFinishingFile {
 public:
  explicit TFinishingFile(TBaseFileWriter& writer) : FWriter(writer) {
    try {
      FThread = std::thread([this] { Finish(); });
    } catch (const std::system_error&) {
      Finish();  // no thread to be had: close it here and now
    }
  }
  ~TFinishingFile() { Join(); }
  TFinishingFile(const TFinishingFile&) = delete;
  TFinishingFile& operator=(const TFinishingFile&) = delete;

  // Waits for the file; when closing it failed, nothing of it stays and
  // the failure passes on.
  void Wait() {
    Join();
    if (FError) {
      FWriter.AbortSave();
      std::rethrow_exception(std::exchange(FError, nullptr));
    }
  }

 private:
  void Finish() {
    try {
      FWriter.FinishSave();
    } catch (...) {
      FError = std::current_exception();
    }
  }
  void Join() {
    if (FThread.joinable()) FThread.join();
  }

  TBaseFileWriter& FWriter;
  std::exception_ptr FError;
  std::thread FThread;
};

}  // namespace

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
    std::optional<TFinishingFile> finishing;
    for (;;) {
      try {
        writer.StartSave(folder);
        if (hooks.startRecording) hooks.startRecording(writer);
        reader.readRecordData();
        if (hooks.finishRecording) hooks.finishRecording(writer);
      } catch (...) {
        writer.AbortSave();
        throw;
      }
      finishing.emplace(writer);
      if (!list->Next()) break;
      finishing->Wait();
    }
    // The last file is closed while the link returns to 9600; a failed
    // close comes first, as it would without the overlap.
    try {
      link.changeBaudrate(0, true);
    } catch (...) {
      finishing->Wait();
      throw;
    }
    finishing->Wait();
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
