#include "core/ubRecordReader.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

namespace {

// Decodes the pages of a read-out on a thread of its own, in the order they
// were read, so that the reading thread only talks to the logger: the next
// page is on its way while the last one is decoded and written. The pages
// are copied into a small ring (the command's page buffer is overwritten by
// the next read), so memory stays at kSlots pages. Without a thread to be
// had the pages are decoded at once.
class TPageDecodeQueue {
 public:
  TPageDecodeQueue(TPage& page, int pageBytes)
      : FPage(page), FBytes(static_cast<std::size_t>(std::max(pageBytes, 0))), FSlots(kSlots * FBytes),
        FItems(kSlots) {
    try {
      FThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  // Undecoded pages are dropped (the read-out failed or was cancelled).
  ~TPageDecodeQueue() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWork.notify_one();
    if (FThread.joinable()) FThread.join();
  }
  TPageDecodeQueue(const TPageDecodeQueue&) = delete;
  TPageDecodeQueue& operator=(const TPageDecodeQueue&) = delete;

  // Queues a copy of the page; a decoding failure of an earlier page passes
  // on here.
  void Push(std::uint32_t real, const std::uint8_t* data, int size) {
    size = std::clamp(size, 0, static_cast<int>(FBytes));
    if (!FThread.joinable()) {
      FPage.setLink(real, data, size);
      FPage.readData(real);
      return;
    }
    std::size_t tail;
    {
      std::unique_lock lock(FMutex);
      FRoom.wait(lock, [this] { return FError || FTail - FHead < kSlots; });
      if (FError) std::rethrow_exception(FError);
      tail = FTail;
    }
    // The slot is free: the decoder looks only at published pages.
    std::memcpy(FSlots.data() + (tail % kSlots) * FBytes, data, static_cast<std::size_t>(size));
    FItems[tail % kSlots] = {real, size};
    bool wake;
    {
      std::lock_guard lock(FMutex);
      ++FTail;
      // Waking the decoder costs a system call; it takes pages in batches.
      wake = FIdle && FTail - FHead >= kBatch;
    }
    if (wake) FWork.notify_one();
  }

  // Waits until every queued page is decoded; a decoding failure passes on.
  void Finish() {
    {
      std::lock_guard lock(FMutex);
      FDone = true;
    }
    FWork.notify_one();
    if (FThread.joinable()) FThread.join();
    if (FError) std::rethrow_exception(FError);
  }

 private:
  static constexpr std::size_t kSlots = 64;
  static constexpr std::size_t kBatch = 8;
  struct Item {
    std::uint32_t real;
    int size;
  };

  void Run() {
    std::unique_lock lock(FMutex);
    for (;;) {
      FIdle = true;
      FWork.wait(lock, [this] { return FStop || FDone || FTail - FHead >= kBatch; });
      FIdle = false;
      if (FStop || FTail == FHead) return;
      const std::size_t head = FHead, tail = FTail;
      lock.unlock();
      try {
        for (std::size_t i = head; i < tail; ++i) {
          const Item& it = FItems[i % kSlots];
          FPage.setLink(it.real, FSlots.data() + (i % kSlots) * FBytes, it.size);
          FPage.readData(it.real);
        }
      } catch (...) {
        lock.lock();
        FError = std::current_exception();
        FRoom.notify_one();
        return;
      }
      lock.lock();
      FHead = tail;
      FRoom.notify_one();
    }
  }

  TPage& FPage;
  const std::size_t FBytes;
  std::vector<std::uint8_t> FSlots;
  std::vector<Item> FItems;
  std::mutex FMutex;
  std::condition_variable FWork;  // pages to decode, or the end
  std::condition_variable FRoom;  // a free slot, or a failure
  std::size_t FHead = 0;          // pages decoded so far
  std::size_t FTail = 0;          // pages queued so far
  bool FIdle = false;
  bool FDone = false;
  bool FStop = false;
  std::exception_ptr FError;
  std::thread FThread;
};

}  // namespace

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
    TPageDecodeQueue decoder(*page, size);
    for (std::uint32_t v = rec->getFirstPage();; ++v) {
      const std::uint32_t r = mi.getRealPageNo(v);
      cmd.readMemoryPage(mi.getTxPageNo(r));
      const int available = static_cast<int>(cmd.PacketPage().size()) - 2;
      decoder.Push(r, cmd.getMemoryPagePointer(), std::min(size, available < 0 ? 0 : available));
      if (TZuvThread* w = Controller->Thread()) w->incProgress(1);
      if (v == rec->getLastPage()) break;
    }
    decoder.Finish();
  }
  page->finishReading();
}

}  // namespace zuv
