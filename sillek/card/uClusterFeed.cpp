/*
 * Runs the reading of the card and the check of its clusters on a second thread and hands the
 * results over in blocks. The blocks circulate: Acquire takes one from FFree, Read fills it, Push
 * queues it in FFull, Take lends it out and Give puts it back in FFree. One mutex guards both
 * queues and the two flags. A caller that keeps blocks instead of giving them back leaves the
 * reader asleep in Acquire.
 */
#include "sillek/card/uClusterFeed.h"

#include <cstdint>
#include <span>

namespace sillek {

TClusterFeed::TClusterFeed(TExtCard& card, std::vector<TRecording> recordings)
    : FCard(card), FRecordings(std::move(recordings)), FStore(kBlocks) {
  constexpr std::size_t kPage = 4096;
  for (TBlock& b : FStore) {
    b.store.resize(kBlockClusters * kClusterSize + kPage);
    // Rounds up to the next page start: 16 bytes past one gives 4096 - 16 = 4080 to skip; the
    // outer modulo turns 4096 into 0 when the address is already aligned.
    b.bytes = b.store.data() + (kPage - reinterpret_cast<std::uintptr_t>(b.store.data()) % kPage) % kPage;
    b.taken.resize(kBlockClusters);
    FFree.push_back(&b);
  }
  FThread = std::thread([this] { Read(); });
}

TClusterFeed::~TClusterFeed() {
  {
    const std::lock_guard lock(FMutex);
    FStop = true;
  }
  FFreed.notify_all();
  FThread.join();
  FCard.Finish();
}

TClusterFeed::TBlock* TClusterFeed::Acquire() {
  std::unique_lock lock(FMutex);
  if (FFree.empty() && !FStop) {
    FReaderWaits = true;
    FFreed.wait(lock, [this] { return FStop || FFree.size() >= kWakeFree; });
    FReaderWaits = false;
  }
  if (FStop) return nullptr;
  TBlock* b = FFree.back();
  FFree.pop_back();
  b->count = 0;
  b->firstTaken = -1;
  b->last = false;
  b->error = nullptr;
  return b;
}

void TClusterFeed::Push(TBlock* block) {
  {
    const std::lock_guard lock(FMutex);
    FFull.push_back(block);
  }
  FFilled.notify_one();
}

const TClusterFeed::TBlock& TClusterFeed::Take() {
  TBlock* b;
  {
    std::unique_lock lock(FMutex);
    // Nothing but a new block ends this wait, so call only while one is due, not after an error
    // was thrown or the last recording's last block.
    FFilled.wait(lock, [this] { return !FFull.empty(); });
    b = FFull.front();
    FFull.pop_front();
  }
  if (b->error) {
    const std::exception_ptr e = b->error;
    Give(*b);
    std::rethrow_exception(e);
  }
  return *b;
}

void TClusterFeed::Give(const TBlock& block) {
  bool wake;
  {
    const std::lock_guard lock(FMutex);
    FFree.push_back(const_cast<TBlock*>(&block));
    wake = FReaderWaits && FFree.size() >= kWakeFree;
  }
  if (wake) FFreed.notify_one();
}

void TClusterFeed::Read() {
  for (const TRecording& rec : FRecordings) {
    // Repeats are told apart within one recording, over all its runs.
    TCardClusterInfo info;
    info.ErrLastPage = 0xFFFF;
    TBlock* b = Acquire();
    if (!b) return;
    for (const auto& [from, to] : rec.runs) {
      try {
        FCard.StartFromTo(from, to);
      } catch (...) {
        // The decode ends here: the recordings before have been handed on.
        b->error = std::current_exception();
        Push(b);
        return;
      }
      for (;;) {
        // Runs share a block: after a first run of 100 clusters the next one is asked for 28.
        // Fewer than asked for means the run has ended.
        const std::size_t n = FCard.ReadClusters(b->bytes + b->count * kClusterSize, kBlockClusters - b->count);
        for (std::size_t i = b->count; i < b->count + n; ++i) {
          const bool taken =
              CheckCardCluster(std::span<const std::uint8_t>(b->Cluster(i), kClusterSize), info) && !IsRepeatedPage(info);
          b->taken[i] = taken;
          if (taken && b->firstTaken < 0) {
            b->firstTaken = static_cast<std::ptrdiff_t>(i);
            b->info = info;
          }
        }
        b->count += n;
        if (b->count < kBlockClusters) break;  // the run has ended
        Push(b);
        b = Acquire();
        if (!b) return;
      }
    }
    b->last = true;
    Push(b);
  }
}

}  // namespace sillek
