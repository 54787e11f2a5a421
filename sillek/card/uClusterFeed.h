// The clusters of the recordings to decode, read and checked ahead on a
// thread of its own. The decoder's own thread then only decodes pages: the
// reading of the image and the check of every cluster (start and end marks,
// header, repeated pages) run beside it. The clusters come in blocks of one
// recording each, in the order of the recordings and their runs; a few
// blocks are under way at most, so the memory used does not depend on the
// card's size.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "sillek/card/uExtCard.h"

namespace sillek {

class TClusterFeed {
 public:
  // The runs of one recording, read one after the other: the recording's
  // own and, when it wrapped round the card, the one at the card's start.
  struct TRecording {
    std::vector<std::pair<TCardPosition, TCardPosition>> runs;
  };
  static constexpr std::size_t kBlockClusters = 128;
  static constexpr std::size_t kBlocks = 6;
  // A reading thread that found no free block sleeps until this many are:
  // a wake-up costs the decoder a system call, so it wakes the reader once
  // for several blocks rather than for each.
  static constexpr std::size_t kWakeFree = kBlocks / 2;

  struct TBlock {
    // kBlockClusters clusters' room at `bytes`, which starts a memory page
    // of `store`. A block's read usually starts at a page of the image
    // file; the kernel's copy into a block 16 bytes past a page's start
    // (where the C library puts a large allocation of its own) took twice
    // as long, each load of the copy waiting for the store 16 bytes before
    // it at the same place of a page.
    std::vector<std::uint8_t> store;
    std::uint8_t* bytes = nullptr;
    std::vector<std::uint8_t> taken;  // 1: the check passed and the page is not a repeat
    std::size_t count = 0;            // clusters in the block
    // The check's result after the block's first taken cluster (-1: none).
    std::ptrdiff_t firstTaken = -1;
    TCardClusterInfo info;
    bool last = false;          // the recording's last block (it may hold no cluster)
    std::exception_ptr error;   // the reading failed here
    const std::uint8_t* Cluster(std::size_t i) const { return bytes + i * kClusterSize; }
  };

  // Starts reading at once; `card` is the feed's own until it is gone.
  TClusterFeed(TExtCard& card, std::vector<TRecording> recordings);
  // Stops the reading wherever it is (a decode given up) and closes the run.
  ~TClusterFeed();
  TClusterFeed(const TClusterFeed&) = delete;
  TClusterFeed& operator=(const TClusterFeed&) = delete;

  // The next block, in order; a failure of the reading is thrown at the
  // place of the run where it happened. The block is the caller's until
  // it is given back.
  const TBlock& Take();
  void Give(const TBlock& block);

 private:
  void Read();
  // A free block, emptied, or null once the feed stops.
  TBlock* Acquire();
  void Push(TBlock* block);

  TExtCard& FCard;
  std::vector<TRecording> FRecordings;
  std::vector<TBlock> FStore;
  std::mutex FMutex;
  std::condition_variable FFilled;  // a block for the decoder
  std::condition_variable FFreed;   // kWakeFree blocks for the reader, or the stop
  std::vector<TBlock*> FFree;
  std::deque<TBlock*> FFull;
  bool FReaderWaits = false;
  bool FStop = false;
  std::thread FThread;
};

}  // namespace sillek
