/*
 * Reads one or more card image files as a single stream of fixed-size clusters, checks the
 * clusters and groups them into recordings. StartAll or StartFromTo sets the run; NextCluster,
 * GetCluster and ReadClusters then move through it, going on from one container file to the next
 * until FFinished is set. ScanCard drives this over the whole card: CheckCardCluster decodes a
 * cluster's header into a TCardClusterInfo, and ContinuesRecording compares that with the open
 * recording to extend it or begin another. The info object is carried from cluster to cluster
 * because it also remembers the last page seen.
 */
#include "sillek/card/uExtCard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/ubConvert.h"
#include "sillek/pages/uPage.h"
#include "sillek/ports/uDebugLog.h"

namespace sillek {

namespace {

// The shared byte packing takes the most significant byte first.
std::uint16_t LE16(const std::uint8_t* p) { return zuv::BytesToWord(p[1], p[0]); }
std::uint16_t BE16(const std::uint8_t* p) { return zuv::BytesToWord(p[0], p[1]); }
std::uint32_t LE32(const std::uint8_t* p) { return zuv::BytesToDWord(p[3], p[2], p[1], p[0]); }

[[noreturn]] void ThrowFileError(const std::string& name) {
  throw std::system_error(errno, std::generic_category(), "cannot open card file " + name);
}

// One header reader per page class and thread: the check runs for every
// cluster of a card and binds a page object to the header only.
TPage& HeaderPage(TPageClass cls) {
  // The cache is sized by ZUV72_V1, which therefore has to stay the highest enumerator; a class
  // above it would index past the array.
  constexpr std::size_t n = static_cast<std::size_t>(TPageClass::ZUV72_V1) + 1;
  thread_local std::array<std::unique_ptr<TPage>, n> cache;
  auto& slot = cache[static_cast<std::size_t>(cls)];
  if (!slot) slot = CreatePage(cls);
  return *slot;
}

}  // namespace

// --- TExtCard ---

TExtCard::TExtCard() = default;
TExtCard::~TExtCard() { CloseContainer(); }

void TExtCard::Add(const std::string& fileName) { FItems.push_back({fileName, 0}); }

void TExtCard::Clear() {
  CloseContainer();
  FItems.clear();
  FFinished = true;
}

const TExtCardInfo* TExtCard::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &FItems[static_cast<std::size_t>(index)];
}

void TExtCard::CloseContainer() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FBufStart = FBufEnd = 0;
}

// Besides opening the file this refreshes its Size, which StartFromTo and NextCluster read right
// afterwards to set the run's end in this container. On failure no container is open, since the
// earlier one is closed first.
bool TExtCard::OpenContainer(int index, std::int64_t offset) {
  CloseContainer();
  if (index < 0 || index >= Count()) return false;
  auto& info = FItems[static_cast<std::size_t>(index)];
  const int fd = ::open(info.Filename.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  info.Size = st.st_size;
  if (offset < 0) offset = 0;
  if (offset > 0 && ::lseek(fd, offset, SEEK_SET) != offset) {
    ::close(fd);
    return false;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  FFd = fd;
  // FPos is the offset of the next cluster to hand out, FFilePos the offset the descriptor has
  // reached. They start equal and then differ by the bytes waiting in FBuf.
  FPos = FFilePos = offset;
  FContainerX = index;
  // Room for a full read block behind the incomplete cluster that Fill may carry over.
  if (FBuf.empty()) FBuf.resize(kReadBlock + kClusterSize);
  return true;
}

void TExtCard::StartAll() {
  CloseContainer();
  // Stays true until everything below has succeeded, so an exception or an early return leaves an
  // empty run.
  FFinished = true;
  if (FItems.empty()) return;
  for (auto& info : FItems) {
    const int fd = ::open(info.Filename.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) ThrowFileError(info.Filename);
    struct stat st {};
    const int rc = ::fstat(fd, &st);
    ::close(fd);
    if (rc != 0) ThrowFileError(info.Filename);
    info.Size = st.st_size;
  }
  FContainerEnd = Count() - 1;
  FPositionEnd = FItems.back().Size;
  if (!OpenContainer(0, 0)) ThrowFileError(FItems.front().Filename);
  // FPositionX is where the run ends within the open container, FPositionEnd where it ends in the
  // last one; with a single container they are the same.
  FPositionX = FContainerEnd == 0 ? FPositionEnd : FItems.front().Size;
  FFinished = false;
}

void TExtCard::StartFromTo(const TCardPosition& fromPos, const TCardPosition& toPos) {
  CloseContainer();
  FFinished = true;
  if (FItems.empty()) return;
  // Positions from another card, or turned round, give an empty run.
  if (fromPos.Container < 0 || fromPos.Container >= Count() || toPos.Container < fromPos.Container ||
      toPos.Container >= Count() || fromPos.Cluster < 0 || toPos.Cluster < 0)
    return;
  FContainerEnd = toPos.Container;
  // toPos names the last cluster of the run, inclusive, while the end is an exclusive byte offset:
  // cluster 9 gives 10 cluster sizes.
  FPositionEnd = (toPos.Cluster + 1) * static_cast<std::int64_t>(kClusterSize);
  if (!OpenContainer(fromPos.Container, fromPos.Cluster * static_cast<std::int64_t>(kClusterSize)))
    ThrowFileError(FItems[static_cast<std::size_t>(fromPos.Container)].Filename);
  FPositionX = fromPos.Container == toPos.Container ? FPositionEnd
                                                    : FItems[static_cast<std::size_t>(fromPos.Container)].Size;
  FFinished = false;
}

bool TExtCard::Fill() {
  // Keep the part of a cluster already read, then read on in large blocks
  // up to the run's end in this container.
  const std::size_t keep = FBufEnd - FBufStart;
  if (keep > 0 && FBufStart > 0) std::memmove(FBuf.data(), FBuf.data() + FBufStart, keep);
  FBufStart = 0;
  FBufEnd = keep;
  std::int64_t want = FPositionX - FFilePos;
  if (want > static_cast<std::int64_t>(kReadBlock)) want = static_cast<std::int64_t>(kReadBlock);
  while (want > 0) {
    const ssize_t n = ::read(FFd, FBuf.data() + FBufEnd, static_cast<std::size_t>(want));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file (it shrank) or a read error: this container ends here
    FBufEnd += static_cast<std::size_t>(n);
    FFilePos += n;
    want -= n;
  }
  // False means not even one whole cluster could be put together, which NextCluster takes as the
  // end of this container.
  return FBufEnd - FBufStart >= kClusterSize;
}

// The pointer leads into FBuf and holds only until the next read, because Fill moves the buffer's
// contents. Callers that need the cluster for longer copy it, as GetCluster does.
const std::uint8_t* TExtCard::NextCluster() {
  if (FFinished) return nullptr;
  bool movedOn = false;
  for (;;) {
    if (FFd >= 0 && FPos + static_cast<std::int64_t>(kClusterSize) <= FPositionX &&
        (FBufEnd - FBufStart >= kClusterSize || Fill())) {
      const std::uint8_t* p = FBuf.data() + FBufStart;
      FBufStart += kClusterSize;
      FPos += static_cast<std::int64_t>(kClusterSize);
      return p;
    }
    // This container is done; its trailing bytes that fill no cluster are
    // skipped. The run goes on in the next one, which must give a cluster.
    CloseContainer();
    if (movedOn || FContainerX >= FContainerEnd || !OpenContainer(FContainerX + 1, 0)) break;
    movedOn = true;
    FPositionX = FContainerX == FContainerEnd ? FPositionEnd : FItems[static_cast<std::size_t>(FContainerX)].Size;
  }
  FFinished = true;
  return nullptr;
}

bool TExtCard::GetCluster(TCardCluster& cluster) {
  const std::uint8_t* p = NextCluster();
  if (!p) return false;
  std::memcpy(cluster.data(), p, kClusterSize);
  return true;
}

// Returns fewer than `max` clusters only when the run has ended, which callers can use as the end
// test. The clusters may come from several containers.
std::size_t TExtCard::ReadClusters(std::uint8_t* out, std::size_t max) {
  const auto cs = static_cast<std::int64_t>(kClusterSize);
  std::size_t n = 0;
  while (n < max && !FFinished) {
    // Nothing read ahead: the whole clusters left of this container's run
    // go straight into `out`.
    const std::int64_t whole = FFd >= 0 && FBufStart == FBufEnd ? (FPositionX - FPos) / cs : 0;
    if (whole > 0) {
      const std::int64_t want = std::min<std::int64_t>(whole, static_cast<std::int64_t>(max - n)) * cs;
      std::uint8_t* to = out + n * kClusterSize;
      std::int64_t got = 0;
      while (got < want) {
        const ssize_t r = ::read(FFd, to + got, static_cast<std::size_t>(want - got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;  // end of file (it shrank) or a read error: NextCluster ends the container
        got += r;
      }
      FFilePos += got;
      // Only whole clusters count as handed out, while FFilePos took in every byte; the difference
      // is the part saved in FBuf below.
      FPos += got / cs * cs;
      n += static_cast<std::size_t>(got / cs);
      const auto part = static_cast<std::size_t>(got % cs);
      if (part > 0) {
        // The start of a cluster the file ended in: kept as Fill keeps it.
        std::memcpy(FBuf.data(), to + got - static_cast<std::int64_t>(part), part);
        FBufStart = 0;
        FBufEnd = part;
      }
      // A complete read goes round again for more. A short one falls through to NextCluster, which
      // tries the file once more and then moves to the next container or ends the run.
      if (got == want) continue;
    }
    // Bytes read ahead, the run's or the container's end: one at a time.
    const std::uint8_t* p = NextCluster();
    if (!p) break;
    std::memcpy(out + n * kClusterSize, p, kClusterSize);
    ++n;
  }
  return n;
}

TCardPosition TExtCard::GetClusterPosition() const {
  // FPos already stands behind the cluster last handed out, hence the minus one: after the first
  // cluster it is 1 - 1 = 0. Before any cluster the result would be -1 and is returned as 0.
  const std::int64_t c = FPos / static_cast<std::int64_t>(kClusterSize) - 1;
  return {FContainerX, c < 0 ? 0 : c};
}

void TExtCard::Finish() { CloseContainer(); }

std::int64_t TExtCard::GetClusterSize() const {
  // Per container, so the spare bytes of several containers never add up to
  // a cluster the run does not have.
  std::int64_t n = 0;
  for (const auto& i : FItems) n += i.Size / static_cast<std::int64_t>(kClusterSize);
  return n;
}

// Counts both ends: clusters 3 to 5 of one container make 3. From cluster 98 of a container
// holding 100 to cluster 4 of the next it is 2 + 5 = 7. Across containers it relies on the sizes a
// start has filled in, as Add sets them to 0.
std::int64_t TExtCard::CalcClusterSize(const TCardPosition& fromCluster, const TCardPosition& toCluster) const {
  if (fromCluster.Container == toCluster.Container) return toCluster.Cluster - fromCluster.Cluster + 1;
  if (fromCluster.Container < 0 || toCluster.Container >= Count() || fromCluster.Container > toCluster.Container)
    return 0;
  const auto cs = static_cast<std::int64_t>(kClusterSize);
  std::int64_t n = FItems[static_cast<std::size_t>(fromCluster.Container)].Size / cs - fromCluster.Cluster;
  for (int c = fromCluster.Container + 1; c < toCluster.Container; ++c)
    n += FItems[static_cast<std::size_t>(c)].Size / cs;
  return n + toCluster.Cluster + 1;
}

TExtCard& ExtCard() {
  static TExtCard card;
  return card;
}

std::vector<std::string> CardContainerFiles(const std::string& chosen) {
  std::vector<std::string> files{chosen};
  const auto slash = chosen.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : chosen.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
  if (name != "zuv.dat") return files;
  // Stops at the first gap, since the containers form one sequence: without zuv2.dat a zuv3.dat is
  // not looked for.
  for (int n = 1; n <= 7; ++n) {
    const std::string f = folder + "zuv" + std::to_string(n) + ".dat";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(f, ec)) break;
    files.push_back(f);
  }
  return files;
}

// --- cluster routines ---

bool CheckCardCluster(std::span<const std::uint8_t> c, TCardClusterInfo& info) {
  info.Code = -1;
  if (c.size() < kClusterSize || LE16(&c[cluster::StartMark]) != cluster::kStartMark) return false;
  info.Code = -3;
  const std::uint8_t kind = c[cluster::Kind];
  if (kind != 0x02 && kind != 0x82 && kind != 0x84) return false;
  info.Code = -4;
  if (LE16(&c[cluster::EndMark]) != cluster::kEndMark) return false;

  info.ZUV_CLASS = LE16(&c[cluster::Class]);
  info.ZUV_VER = LE16(&c[cluster::Version]);
  info.ZUV_VER_PC = LE16(&c[cluster::VersionPC]);
  info.ZUV_SN = LE32(&c[cluster::Serial]);

  // The page number is the upper 13 bits of the word, so 0x0010 gives page 2 and the range is 0 to
  // 8191.
  const std::uint16_t pageNo = static_cast<std::uint16_t>(BE16(&c[cluster::PageWord]) >> 3);
  TPage& page = HeaderPage(PageClassFromId(info.ZUV_CLASS, info.ZUV_VER_PC));
  // The page object is shared by all clusters of its class on this thread; this clears the offset
  // a ZUV610C page set before.
  page.setUtc(false, 0);
  std::uint16_t header = page.GetHeaderSize();
  if (header > kPageSize) header = kPageSize;
  page.New(pageNo, &c[cluster::Page], header);

  info.bStart = page.IsStartPage();
  info.Time = page.GetTime(true);
  // Taken before any local-time shift, so order, repeats and gaps are judged on a clock without
  // daylight-saving jumps from the PC.
  info.UtcTime = info.Time;
  if (page.IsZUV610cPage()) {
    // The ZUV610C's clock runs in UTC; the shown times are the PC's local time.
    page.setUtc(true, info.LocalOffset.Get(info.Time));
    info.Time = page.GetTime(true);
  }
  info.StartPage = page.GetStartPageNo();
  info.Page = pageNo;
  info.bShock = page.IsZuvShockPage();
  // The cached page outlives this call, so it must not stay bound to the caller's cluster memory.
  page.New(0, nullptr, 0);

  info.Code = -6;
  // An erased page has time 0; judged on the logger's own time so that the
  // local-time offset cannot make it look set.
  if (info.UtcTime == 0) return false;
  info.Code = 0;
  return true;
}

// Compares with the last differing page and, unless it is the same, remembers this one for the
// next call. Page numbers have 13 bits, so an ErrLastPage of 0xFFFF matches none and serves as
// "nothing seen yet".
bool IsRepeatedPage(TCardClusterInfo& info) {
  if (info.Page == info.ErrLastPage && info.UtcTime == info.ErrLastTime) return true;
  info.ErrLastPage = info.Page;
  info.ErrLastTime = info.UtcTime;
  return false;
}

// Code holds the number of the test being made, so it names the one that failed, or 0 when all
// passed. `info` is changed even on a false result: Code always, the remembered page once test 9
// is reached.
bool ContinuesRecording(const TCardRecord* r, TCardClusterInfo& info) {
  constexpr std::int64_t kMaxStep = 5 * kTicksPerSecond;  // 5,120,000 ticks
  info.Code = 1;
  if (!r) return false;
  info.Code = 2;
  if (r->Info.ZUV_CLASS != info.ZUV_CLASS) return false;
  info.Code = 3;
  if (r->Info.ZUV_VER != info.ZUV_VER) return false;
  info.Code = 4;
  if (r->Info.ZUV_VER_PC != info.ZUV_VER_PC) return false;
  info.Code = 5;
  if (r->Info.ZUV_SN != info.ZUV_SN) return false;
  info.Code = 6;
  if (info.bStart) return false;
  info.Code = 7;
  if (r->Info.StartPage != info.StartPage) return false;
  info.Code = 8;
  if (info.UtcTime < r->LastUtcTime) return false;
  info.Code = 9;
  // Called on its own line rather than inside the condition, where short-circuiting could skip its
  // update of the remembered page.
  const bool repeated = IsRepeatedPage(info);
  // Page numbers wrap at 0x2000: after page 8191 comes (8191 + 1) % 8192 = 0.
  const bool nextPage = info.Page == ((r->LastPage + 1) % 0x2000);
  // The difference cannot be negative here, as test 8 turned away earlier times. In dbm_dir mode
  // closeness in time does not count, so only a repeat or the next page continues a recording.
  const bool closeInTime = GetDebugMode() != dbm_dir && info.UtcTime - r->LastUtcTime <= kMaxStep;
  if (!(repeated || nextPage || closeInTime)) return false;
  info.Code = 0;
  return true;
}

// --- the scan ---

bool ScanCard(TExtCard& card, TRecInfoList& list, const TScanHooks& hooks) {
  struct Closer {
    TExtCard& c;
    ~Closer() { c.Finish(); }
  } closer{card};

  card.StartAll();
  TCardClusterInfo I;
  I.ErrLastPage = 0xFFFF;
  std::unique_ptr<TCardRecord> R;
  std::int64_t i = 0;
  for (;;) {
    if (hooks.cancel && hooks.cancel->load(std::memory_order_relaxed)) return false;
    const std::uint8_t* p = card.NextCluster();
    if (!p) break;
    const std::span<const std::uint8_t> c(p, kClusterSize);
    if (!CheckCardCluster(c, I)) {
      DebugLogCluster(i, dck_error, I.Page, I.Code, p, kClusterSize);
    } else if (ContinuesRecording(R.get(), I)) {
      R->LastPos = card.GetClusterPosition();
      R->LastPage = I.Page;
      R->LastTime = I.Time;
      R->LastUtcTime = I.UtcTime;
      DebugLogCluster(i, dck_continue, I.Page, I.Code, p, kClusterSize);
    } else {
      // The page remembered so far belongs to the recording before. Resetting it ahead of the copy
      // into R->Info also gives the wrap test below a copy with no remembered page.
      I.ErrLastPage = 0xFFFF;
      if (R) list.Add(std::move(R));
      R = std::make_unique<TCardRecord>();
      R->Info = I;
      R->FirstPos = R->LastPos = card.GetClusterPosition();
      R->LastPage = I.Page;
      R->LastTime = I.Time;
      R->LastUtcTime = I.UtcTime;
      R->FFirstTime = I.Time;
      R->SN_CARD = I.ZUV_SN;
      DebugLogCluster(i, dck_new, I.Page, I.Code, p, kClusterSize);
    }
    if (hooks.progress) hooks.progress(i);
    ++i;
  }
  if (R) list.Add(std::move(R));

  // A recording that ran over the end of the card goes on at its start.
  if (list.Count() > 1) {
    auto* A = dynamic_cast<TCardRecord*>(list.GetItem(list.Count() - 1));
    auto* B = dynamic_cast<TCardRecord*>(list.GetItem(0));
    if (A && B) {
      // B->Info describes B's first cluster, so this asks whether that cluster follows A's last
      // one. The test writes to its argument, hence the copy.
      TCardClusterInfo copy = B->Info;
      if (ContinuesRecording(A, copy)) {
        A->bMemoryCirculation = true;
        A->FirstPos2 = B->FirstPos;
        A->LastPos2 = B->LastPos;
        // A now carries B's range as its second run, so B must leave the list or its clusters
        // would be listed twice.
        list.Extract(0);
      }
    }
  }
  // Sorting has to come last: the join above takes the first and last items to be the first and
  // last on the card.
  list.sortByTime();
  return true;
}

}  // namespace sillek
