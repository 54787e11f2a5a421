#include "core/ubRecordReader.h"

#include "core/ubCommand.h"
#include "core/ubController.h"
#include "core/ubExceptions.h"

namespace zuv {

TComCommand& TRecordReader::command() const { return dynamic_cast<TComCommand&>(*Controller->CMDBase()); }

TZUV& TRecordReader::work() const { return dynamic_cast<TZUV&>(*Controller->ZUVWorkBase()); }

std::unique_ptr<TPage> TRecordReader::newPage() const {
  std::unique_ptr<TBasePage> p = work().getREF_Page().create(Controller);
  auto* page = dynamic_cast<TPage*>(p.get());
  if (page == nullptr) throw EZuv("Page decoder class is not a TPage");
  p.release();
  return std::unique_ptr<TPage>(page);
}

bool TRecordReader::readPage(TPage& page, std::uint32_t real, int size) {
  const TMemInfo& mi = work().MemInfo();
  if (!mi.isValidPageNo(real)) return false;
  TComCommand& cmd = command();
  cmd.readMemoryPage(mi.getTxPageNo(real));
  // The page buffer holds the group byte, the page data and the CRC.
  const int available = static_cast<int>(cmd.PacketPage().size()) - 2;
  page.setLink(real, cmd.getMemoryPagePointer(), std::min(size, available < 0 ? 0 : available));
  return page.isValid();
}

void TRecordReader::addRecording(std::uint32_t first, std::uint32_t last, std::uint32_t start,
                                 std::int64_t firstTime, std::int64_t lastTime) {
  std::unique_ptr<TBaseRecordInfo> item = Controller->getREF_RecordInfo().create();
  item->setInfo(first, last, start, firstTime, lastTime);
  Controller->RecordInfoListBase()->Add(std::move(item));
}

void TRecordReader::readRecordInfo() {
  const TMemInfo& mi = work().MemInfo();
  TComCommand& cmd = command();
  std::uint32_t v = mi.getVirtualPageNo(mi.getLastPageNo());
  for (;;) {
    std::unique_ptr<TPage> page = newPage();
    const int size = page->getHeaderSize();
    cmd.setMemoryPageSize(static_cast<std::size_t>(size + 2));
    if (!readPage(*page, mi.getRealPageNo(v), size)) break;
    const std::uint32_t S = page->getStartPageNo();
    const std::int64_t T = page->GetTime();
    if (page->isStartPage()) {
      addRecording(v, v, S, T, T);
    } else {
      std::unique_ptr<TPage> sp = newPage();
      const std::uint32_t vs = mi.getVirtualPageNo(S);
      const bool usable = mi.isValidPageNo(S) && readPage(*sp, S, size) && vs <= v && sp->isStartPage();
      if (usable) {
        addRecording(vs, v, S, sp->GetTime(), T);
        v = vs;
      } else {
        // The ring has overwritten the start: the recording runs from the
        // oldest readable page.
        if (v == 0) {
          addRecording(v, v, S, T, T);
        } else {
          for (std::uint32_t oldest = 0; oldest <= 1 && oldest <= v; ++oldest) {
            std::unique_ptr<TPage> p0 = newPage();
            if (readPage(*p0, mi.getRealPageNo(oldest), size)) {
              addRecording(oldest, v, S, p0->GetTime(), T);
              break;
            }
          }
        }
        break;
      }
    }
    if (v == 0) break;
    --v;
  }
}

void TRecordReader::readRecordData() {
  auto* list = Controller->RecordInfoList();
  auto* rec = list != nullptr ? dynamic_cast<TRecordInfoZUV*>(list->ActiveRec()) : nullptr;
  if (rec == nullptr) throw EZuv(tecRECORD_EMPTY_SELECTION);
  const TMemInfo& mi = work().MemInfo();
  const int size = mi.getPageSize();
  TComCommand& cmd = command();
  std::unique_ptr<TPage> page = newPage();
  cmd.setMemoryPageSize(static_cast<std::size_t>(size + 2));
  page->beginReading();
  if (rec->getFirstPage() <= rec->getLastPage()) {
    for (std::uint32_t v = rec->getFirstPage();; ++v) {
      const std::uint32_t r = mi.getRealPageNo(v);
      cmd.readMemoryPage(mi.getTxPageNo(r));
      const int available = static_cast<int>(cmd.PacketPage().size()) - 2;
      page->setLink(r, cmd.getMemoryPagePointer(), std::min(size, available < 0 ? 0 : available));
      page->readData(r);
      if (TZuvThread* w = Controller->Thread()) w->incProgress(1);
      if (v == rec->getLastPage()) break;
    }
  }
  page->finishReading();
}

}  // namespace zuv
