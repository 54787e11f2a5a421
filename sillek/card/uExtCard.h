// Card container files and the cluster scan. A card's containers (".dat")
// hold one run of 1536-byte clusters; each carries one 1056-byte memory page
// with the logger's identity and a snapshot of its configuration. The scan
// checks every cluster and groups the run into recordings.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sillek/card/uRecInfo.h"

namespace sillek {

constexpr std::size_t kClusterSize = 1536;

// Offsets within a cluster (multi-byte values little-endian unless noted).
namespace cluster {
constexpr std::size_t StartMark = 0;     // 0xE001
constexpr std::size_t Class = 68;
constexpr std::size_t Version = 70;
constexpr std::size_t VersionPC = 72;
constexpr std::size_t Serial = 74;       // 32-bit
constexpr std::size_t Config = 78;       // configuration snapshot
constexpr std::size_t Kind = 474;        // 0x02, 0x82 or 0x84
constexpr std::size_t PageWord = 475;    // big-endian; page number = word >> 3
constexpr std::size_t Page = 478;        // the 1056-byte memory page
constexpr std::size_t EndMark = 1534;    // 0xE003
constexpr std::uint16_t kStartMark = 0xE001;
constexpr std::uint16_t kEndMark = 0xE003;
}  // namespace cluster

using TCardCluster = std::array<std::uint8_t, kClusterSize>;

// What the check reads from a cluster. Time is the page time as shown
// (ZUV610C pages turned into the PC's local time); UtcTime is the logger's
// own page time before that turn. Continuation and repeat tests compare
// UtcTime, so a daylight-saving change does not split a recording.
struct TCardClusterInfo {
  std::uint16_t ZUV_CLASS = 0;
  std::uint16_t ZUV_VER = 0;
  std::uint16_t ZUV_VER_PC = 0;
  std::uint32_t ZUV_SN = 0;
  bool bStart = false;
  bool bShock = false;
  std::int64_t Time = 0;
  std::uint16_t StartPage = 0;
  std::uint16_t Page = 0;
  std::uint16_t ErrLastPage = 0xFFFF;
  std::int64_t ErrLastTime = 0;
  std::int32_t Code = 0;
  std::int64_t UtcTime = 0;
  TLocalOffsetCache LocalOffset;  // for the local-time turn of ZUV610C pages
};

struct TCardPosition {
  std::int32_t Container = 0;
  std::int64_t Cluster = 0;
  bool operator==(const TCardPosition&) const = default;
};

class TCardRecord : public TRecInfoZUV {
 public:
  TCardClusterInfo Info;
  TCardPosition FirstPos, LastPos;
  std::uint16_t LastPage = 0;  // page number of the last cluster
  std::string FileName;
  std::int64_t LastTime = 0;     // time of the last cluster, as shown
  std::int64_t LastUtcTime = 0;  // the same in the logger's own page time
  bool bMemoryCirculation = false;
  TCardPosition FirstPos2, LastPos2;
};

struct TExtCardInfo {
  std::string Filename;
  std::int64_t Size = 0;
};

// The card's containers read as one run of clusters. Files are read in
// large sequential blocks; only one container is open at a time and the
// memory used does not depend on the card's size.
class TExtCard {
 public:
  TExtCard();
  ~TExtCard();
  TExtCard(const TExtCard&) = delete;
  TExtCard& operator=(const TExtCard&) = delete;

  void Add(const std::string& fileName);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  const TExtCardInfo* GetItem(int index) const;

  // Throw std::system_error when a container cannot be opened.
  void StartAll();
  void StartFromTo(const TCardPosition& fromPos, const TCardPosition& toPos);

  // The next cluster of the run, or nullptr at its end. The bytes stay valid
  // until the next call.
  const std::uint8_t* NextCluster();
  bool GetCluster(TCardCluster& cluster);
  // Up to `max` next clusters of the run into `out` (room for max
  // clusters), read straight from the file where they lie in one piece:
  // the clusters NextCluster would give one at a time. Fewer only at the
  // run's end.
  std::size_t ReadClusters(std::uint8_t* out, std::size_t max);
  TCardPosition GetClusterPosition() const;
  void Finish();

  std::int64_t GetClusterSize() const;
  std::int64_t CalcClusterSize(const TCardPosition& fromCluster, const TCardPosition& toCluster) const;

  bool Finished() const { return FFinished; }

  // Bytes read from the files at a time (a multiple of the cluster size).
  static constexpr std::size_t kReadBlock = kClusterSize * 512;

 private:
  bool OpenContainer(int index, std::int64_t offset);
  void CloseContainer();
  bool Fill();

  std::vector<TExtCardInfo> FItems;
  bool FFinished = true;
  std::int32_t FContainerX = 0;
  std::int64_t FPositionX = 0;
  std::int32_t FContainerEnd = 0;
  std::int64_t FPositionEnd = 0;
  int FFd = -1;
  std::int64_t FPos = 0;      // container position of the next cluster handed out
  std::int64_t FFilePos = 0;  // container position of the next byte to read from the file
  std::vector<std::uint8_t> FBuf;
  std::size_t FBufStart = 0, FBufEnd = 0;
};

// The program-wide container list.
TExtCard& ExtCard();

// The containers of a card opened through `chosen`: the file itself and,
// when its name is exactly "zuv.dat", zuv1.dat to zuv7.dat beside it up to
// the first that does not exist.
std::vector<std::string> CardContainerFiles(const std::string& chosen);

// Cluster checks. A cluster shorter than 1536 bytes fails like a bad start
// mark; nothing outside the given bytes is read.
bool CheckCardCluster(std::span<const std::uint8_t> cluster, TCardClusterInfo& info);
bool IsRepeatedPage(TCardClusterInfo& info);
bool ContinuesRecording(const TCardRecord* record, TCardClusterInfo& info);

struct TScanHooks {
  std::function<void(std::int64_t)> progress;  // the 0-based cluster index, after each cluster
  const std::atomic<bool>* cancel = nullptr;   // checked before each cluster
};

// The card scan over StartAll: fills `list` (which the caller has emptied)
// with one TCardRecord per recording, joins a recording that wrapped round
// the card, and sorts by serial number and first time. Returns false when
// cancelled (the list keeps what had been added). The run is closed
// whatever happens; container errors propagate as std::system_error.
bool ScanCard(TExtCard& card, TRecInfoList& list, const TScanHooks& hooks = {});

}  // namespace sillek
