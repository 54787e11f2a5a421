#include "sillek/buffers/uBuffers.h"

#include <fcntl.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "sillek/model/uZUV.h"

namespace sillek {

// One spill file's writes in flight and the first error among them;
// guarded by the spill writer's mutex.
struct TSpillState {
  int pending = 0;
  int error = 0;
  int lane = -1;  // the writer thread of the file, from its first write on
};

namespace {

constexpr std::size_t kBlockStep = 8192;
constexpr std::size_t kSpillSize = 65536;

struct TTempFolder {
  std::mutex m;
  std::string path;
  ~TTempFolder() { Remove(); }
  void Remove() {
    std::lock_guard lock(m);
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    path.clear();
  }
};

TTempFolder& Folder() {
  static TTempFolder f;
  return f;
}

// Unique over the whole run, so no two buffers ever share a file.
std::atomic<std::uint64_t> gNextFile{1};

void PutLE(std::uint8_t* p, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetLE(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

// Writes the buffers' full gatherings to their files on threads of its
// own, so the decoder does not wait for the kernel's copying. Each file
// keeps to one of kLanes writer threads (taken in turn at its first
// write), so its gatherings reach it in order while several files are
// written at once. At most kMaxInFlight gatherings are queued or being
// written: a decoder that gets ahead waits at its next hand-over, so
// memory stays flat. The cap is above the number of a card's channels,
// whose gatherings tend to fill at about the same time. An idle writer
// thread is woken only once kWakeAt gatherings wait for it, or when
// someone waits for them: each wake-up costs the waking decoder a system
// call and more. Written gatherings come back for reuse. One for the
// program; it is never destroyed, since buffers in static lists may close
// their files as late as the program's end.
class TSpillWriter {
 public:
  static TSpillWriter& Get() {
    static TSpillWriter* w = new TSpillWriter;
    return *w;
  }

  // Queues `data` for fd and gives back an empty gathering to go on with.
  TSpillBytes Submit(const std::shared_ptr<TSpillState>& s, int fd, TSpillBytes&& data) {
    std::unique_lock lock(FMutex);
    FDone.wait(lock, [&] { return FInFlight < kMaxInFlight; });
    if (s->lane < 0) s->lane = FNextLane++ % kLanes;
    TLane& lane = FLanes[static_cast<std::size_t>(s->lane)];
    if (!lane.started) {
      std::thread(&TSpillWriter::Run, this, std::ref(lane)).detach();
      lane.started = true;
    }
    lane.queue.push_back(TJob{s, fd, std::move(data)});
    ++FInFlight;
    ++s->pending;
    if (lane.queue.size() >= kWakeAt) lane.work.notify_one();
    TSpillBytes next;
    if (!FPool.empty()) {
      next = std::move(FPool.back());
      FPool.pop_back();
    }
    return next;
  }

  // Waits for s's writes; the first error among them, else 0.
  int Wait(TSpillState& s) {
    std::unique_lock lock(FMutex);
    if (s.pending > 0) FLanes[static_cast<std::size_t>(s.lane)].work.notify_one();
    FDone.wait(lock, [&] { return s.pending == 0; });
    return s.error;
  }

  int Error(const TSpillState& s) {
    std::lock_guard lock(FMutex);
    return s.error;
  }

 private:
  static constexpr int kLanes = 4;
  static constexpr int kMaxInFlight = 32;
  static constexpr std::size_t kWakeAt = 8;
  // A sleeping writer thread holds fewer than kWakeAt gatherings, so a
  // decoder waiting at the cap always waits for a thread at work.
  static_assert(kLanes * (kWakeAt - 1) < kMaxInFlight);
  struct TJob {
    std::shared_ptr<TSpillState> state;
    int fd;
    TSpillBytes data;
  };
  struct TLane {
    std::condition_variable work;
    std::deque<TJob> queue;
    bool started = false;
  };

  void Run(TLane& lane) {
    std::unique_lock lock(FMutex);
    for (;;) {
      lane.work.wait(lock, [&] { return !lane.queue.empty(); });
      TJob job = std::move(lane.queue.front());
      lane.queue.pop_front();
      // After a failed write the file is broken: its later gatherings are dropped.
      const bool skip = job.state->error != 0;
      lock.unlock();
      const int err = skip ? 0 : WriteAll(job.fd, job.data);
      job.data.clear();
      lock.lock();
      if (err && !job.state->error) job.state->error = err;
      --job.state->pending;
      --FInFlight;
      if (FPool.size() < static_cast<std::size_t>(kMaxInFlight)) FPool.push_back(std::move(job.data));
      job.state.reset();
      FDone.notify_all();
    }
  }

  static int WriteAll(int fd, const TSpillBytes& data) {
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
      const ssize_t n = ::write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? errno : EIO;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    return 0;
  }

  std::mutex FMutex;
  std::condition_variable FDone;
  std::array<TLane, kLanes> FLanes;
  int FNextLane = 0;
  std::vector<TSpillBytes> FPool;
  int FInFlight = 0;
};

}  // namespace

std::string TempBufferFolder() {
  auto& f = Folder();
  std::lock_guard lock(f.m);
  if (!f.path.empty()) return f.path;
  std::string base = "/tmp";
  if (const char* t = std::getenv("TMPDIR"); t && *t == '/') base = t;
  std::string tmpl = base + "/sillek-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data()))  // 0700: the buffers are this user's data
    throw std::system_error(errno, std::generic_category(), "cannot create a temporary folder in " + base);
  f.path = std::string(buf.data()) + "/";
  return f.path;
}

bool InitTempFolder() {
  try {
    const std::string name = TempBufferFileName(0);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void RemoveTempFolder() { Folder().Remove(); }

std::string TempBufferFileName(std::uint64_t n) { return TempBufferFolder() + "F" + std::to_string(n) + ".zuvt"; }

// --- TBufferBaseData ---

TBufferBaseData::TBufferBaseData(TZUV* zuv, std::uint32_t channel, const TZuvUtc& utc)
    : Utc(utc), FLinkZUV(zuv), FChannel(channel), FBlock(kBlockStep) {}

TBufferBaseData::~TBufferBaseData() {
  CloseFile();
  if (!FExtFileName.empty()) ::unlink(FExtFileName.c_str());
  for (const auto& f : FMoreFiles) ::unlink(f.c_str());
}

void TBufferBaseData::CloseFile() {
  if (FFile) {
    // What is still gathered goes out as a buffered stream's close would
    // write it; a failure here counts as little as one of fclose.
    try {
      WriteSpill();
    } catch (const std::system_error&) {
    }
    WaitSpill();
    std::fclose(FFile);
  }
  FFile = nullptr;
  FSpill = {};
}

namespace {

// Copies n bytes with stores that go around the caches where whole cache
// lines are written. The gathering's memory was last read by a writer
// thread on another core: plain stores would first fetch each line of it
// (and the decoder wait for them), though the gathering is not read here
// again. StreamFence makes the bytes visible before the gathering is
// handed over.
void CopyStreaming(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
#if defined(__SSE2__)
  if (n >= 256) {
    const std::size_t head = (64 - (reinterpret_cast<std::uintptr_t>(to) & 63)) & 63;
    std::memcpy(to, from, head);
    to += head;
    from += head;
    n -= head;
    for (; n >= 64; n -= 64, to += 64, from += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
  }
#endif
  std::memcpy(to, from, n);
}

void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

}  // namespace

void TBufferBaseData::Spill(const std::uint8_t* p, std::size_t n) {
  if (FSpill.size() + n > kSpillSize) WriteSpill();
  if (FSpill.capacity() < kSpillSize) FSpill.reserve(kSpillSize);
  const std::size_t at = FSpill.size();
  FSpill.resize(at + n);
  CopyStreaming(FSpill.data() + at, p, n);
}

void TBufferBaseData::WriteSpill() {
  if (!FFile) return;
  if (TSpillWriter::Get().Error(*FSpillState) != 0) {
    FSpill.clear();
    ThrowSpillError();
  }
  if (FSpill.empty()) return;
  StreamFence();
  // The stream itself has buffered nothing (all writes come through here),
  // so its descriptor takes the bytes directly.
  FSpill = TSpillWriter::Get().Submit(FSpillState, ::fileno(FFile), std::move(FSpill));
}

void TBufferBaseData::WaitSpill() {
  if (FSpillState) TSpillWriter::Get().Wait(*FSpillState);
}

void TBufferBaseData::ThrowSpillError() {
  if (!FSpillState) return;
  if (const int err = TSpillWriter::Get().Error(*FSpillState))
    throw std::system_error(err, std::generic_category(), "cannot write " + FExtFileName);
}

void TBufferBaseData::ReleaseSpill() {
  WriteSpill();
  FSpill = {};
  WaitSpill();
  ThrowSpillError();
}

void TBufferBaseData::AttachFileStream(const std::string& fileName) {
  const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + fileName);
  FFile = ::fdopen(fd, "w+b");
  if (!FFile) {
    ::close(fd);
    ::unlink(fileName.c_str());
    throw std::system_error(errno, std::generic_category(), "cannot open " + fileName);
  }
  FExtFileName = fileName;
  FSpillState = std::make_shared<TSpillState>();
  FHasStream = true;
}

void TBufferBaseData::AttachMemoryStream() {
  FMemStream.clear();
  FMemPos = 0;
  FExtFileName.clear();
  FHasStream = true;
}

void TBufferBaseData::AddRecordSlow(std::int64_t time, const std::uint8_t* value, std::size_t n) {
  if (FBlockPos + kMaxRecord > FBlock.size()) FlushBlock();
  const std::int64_t d = time - FReadTime;
  std::uint8_t* p = FBlock.data() + FBlockPos;
  if (FCnt == 0) {
    // The first record always has its whole time, so a stream still reads
    // right when it follows another buffer's (Append).
    FTMin = time;
    p = StoreWholeTime(p, time);
  } else if (d == FStep && FWriteCompact) {
    *p++ = kRepeatStep;
  } else if (d >= 0 && d <= 0x7FFF) {
    if (d == FStep) {
      // The first repeated step ends the plain block. The compact block
      // starts with the step itself, so a reader needs no step of the
      // plain block.
      FlushBlock();
      FWriteCompact = true;
      p = FBlock.data();
    }
    StoreLE(p, static_cast<std::uint64_t>(d * 2), 2);
    p += 2;
    FStep = d;
  } else if (d > 0x7FFF && d <= kMaxMediumStep) {
    if (!FWriteCompact) {
      FlushBlock();
      FWriteCompact = true;
      p = FBlock.data();
    }
    StoreLE(p, static_cast<std::uint64_t>(d) * 4 + 3, 4);
    p += 4;
    FStep = d;
  } else {
    p = StoreWholeTime(p, time);
  }
  std::memcpy(p, value, n);
  FBlockPos = static_cast<std::size_t>(p + n - FBlock.data());
  ++FCnt;
  FReadTime = time;
  FFastEnd = FBlock.size() - kMaxRecord + 1;
}

std::uint8_t* TBufferBaseData::StoreWholeTime(std::uint8_t* p, std::int64_t time) {
  FStep = kNoStep;
  if (!FWriteCompact) {
    StoreLE(p, static_cast<std::uint64_t>(time) * 2 + 1, 8);
    return p + 8;
  }
  *p = kWholeTime;
  StoreLE(p + 1, static_cast<std::uint64_t>(time), 8);
  return p + 9;
}

void TBufferBaseData::FlushBlock() {
  if (!FHasStream || FBlockPos == 0) {
    FBlockPos = 0;
    return;
  }
  std::uint8_t len[2];
  PutLE(len, FBlockPos | (FWriteCompact ? kCompactBlock : 0u), 2);
  if (FFile) {
    Spill(len, 2);
    Spill(FBlock.data(), FBlockPos);
  } else {
    FMemStream.insert(FMemStream.end(), len, len + 2);
    FMemStream.insert(FMemStream.end(), FBlock.begin(), FBlock.begin() + static_cast<std::ptrdiff_t>(FBlockPos));
  }
  FBlockPos = 0;
}

bool TBufferBaseData::FetchBlock() {
  std::uint8_t len[2];
  if (FFile) {
    std::size_t got = std::fread(len, 1, 2, FFile);
    // A file that ends cleanly between blocks goes on in the next appended one.
    while (got == 0 && std::feof(FFile) && FNextFile < FMoreFiles.size()) {
      std::fclose(FFile);
      const std::string& next = FMoreFiles[FNextFile++];
      FFile = std::fopen(next.c_str(), "rb");
      if (!FFile) throw std::system_error(errno, std::generic_category(), "cannot open " + next);
      got = std::fread(len, 1, 2, FFile);
    }
    if (got != 2) return false;
    const unsigned w = static_cast<unsigned>(GetLE(len, 2));
    const std::size_t n = w & ~kCompactBlock;
    if (n == 0) return false;
    FReadCompact = (w & kCompactBlock) != 0;
    if (FBlock.size() < n) FBlock.resize(n);
    if (std::fread(FBlock.data(), 1, n, FFile) != n) return false;
    FRead = FBlock.data();
    FBlockLen = n;
  } else {
    if (FMemPos + 2 > FMemStream.size()) return false;
    const unsigned w = static_cast<unsigned>(GetLE(&FMemStream[FMemPos], 2));
    const std::size_t n = w & ~kCompactBlock;
    if (n == 0 || FMemPos + 2 + n > FMemStream.size()) return false;
    FReadCompact = (w & kCompactBlock) != 0;
    FRead = FMemStream.data() + FMemPos + 2;
    FMemPos += 2 + n;
    FBlockLen = n;
  }
  FBlockPos = 0;
  return true;
}

std::int32_t TBufferBaseData::AddIntData(std::int64_t, std::int16_t) { return 0; }
std::int32_t TBufferBaseData::AddSingleData(std::int64_t, float) { return 0; }
bool TBufferBaseData::GetSaveIntValue(std::int64_t, std::int16_t& value) {
  value = 0;
  return false;
}
bool TBufferBaseData::GetSaveSingleValue(std::int64_t, float& value) {
  value = 0;
  return false;
}

bool TBufferBaseData::ReadBlockBytes(std::uint8_t* out, std::size_t n) {
  if (FBlockPos + n > FBlockLen) return false;
  std::memcpy(out, FRead + FBlockPos, n);
  FBlockPos += n;
  return true;
}

bool TBufferBaseData::FetchTime() {
  if (FSaveComplete) return false;
  // A block ends where no record can start: the plain coding's records
  // take at least 4 bytes, a compact one may take 3.
  if (FBlockPos + (FReadCompact ? 1 : 4) > FBlockLen && !FetchBlock()) {
    FSaveComplete = true;
    return false;
  }
  if (FReadCompact) {
    // A record cut off by the block's end, or of no known form: damaged.
    const std::uint8_t* p = FRead + FBlockPos;
    const std::size_t left = FBlockLen - FBlockPos;
    const std::uint8_t b = p[0];
    std::size_t len = 0;
    if ((b & 1) == 0) {
      if (left >= 2) {
        FSaveStep = static_cast<std::int64_t>(GetLE(p, 2) >> 1);
        FSaveTime += FSaveStep;
        len = 2;
      }
    } else if (b == kRepeatStep) {
      FSaveTime += FSaveStep;
      len = 1;
    } else if ((b & 3) == 3) {
      if (left >= 4) {
        FSaveStep = static_cast<std::int64_t>(GetLE(p, 4) >> 2);
        FSaveTime += FSaveStep;
        len = 4;
      }
    } else if (b == kWholeTime) {
      if (left >= 9) {
        FSaveTime = static_cast<std::int64_t>(GetLE(p + 1, 8));
        len = 9;
      }
    }
    if (len == 0) {
      FSaveComplete = true;
      return false;
    }
    FBlockPos += len;
    return true;
  }
  std::uint8_t b[8];
  if (!ReadBlockBytes(b, 2)) {
    FSaveComplete = true;
    return false;
  }
  const std::uint64_t w = GetLE(b, 2);
  if (w & 1) {
    FBlockPos -= 2;
    if (!ReadBlockBytes(b, 8)) {  // a long time cut off by the block's end: damaged
      FSaveComplete = true;
      return false;
    }
    // Arithmetic shift, so a time before 2000 comes back with its sign.
    FSaveTime = static_cast<std::int64_t>(GetLE(b, 8)) >> 1;
  } else {
    FSaveStep = static_cast<std::int64_t>(w >> 1);
    FSaveTime += FSaveStep;
  }
  return true;
}

void TBufferBaseData::BeginSave() {
  FSaveComplete = false;
  FSaveTime = 0;
  FSaveStep = 0;
  FReadCompact = false;
  FBlockPos = FBlockLen = 0;
  FNextFile = 0;
  if (!FExtFileName.empty()) {
    CloseFile();
    FFile = std::fopen(FExtFileName.c_str(), "rb");
    if (!FFile) throw std::system_error(errno, std::generic_category(), "cannot open " + FExtFileName);
  } else {
    FMemPos = 0;
  }
  FetchValue();
}

void TBufferBaseData::EndSave() { CloseFile(); }

void TBufferBaseData::Append(TBufferBaseData& later) {
  if (&later == this || later.FCnt == 0) return;
  if (later.FIntRecords != FIntRecords || later.FExtFileName.empty() != FExtFileName.empty())
    throw std::logic_error("sample buffers of two kinds cannot be joined");
  CloseFile();
  later.CloseFile();
  if (!later.FExtFileName.empty()) {
    FMoreFiles.push_back(later.FExtFileName);
    FMoreFiles.insert(FMoreFiles.end(), later.FMoreFiles.begin(), later.FMoreFiles.end());
  } else {
    FMemStream.insert(FMemStream.end(), later.FMemStream.begin(), later.FMemStream.end());
  }
  if (FCnt == 0) FTMin = later.FTMin;
  FCnt += later.FCnt;
  FReadTime = later.FReadTime;
  later.FExtFileName.clear();
  later.FMoreFiles.clear();
  later.FMemStream = {};
  later.FCnt = 0;
  later.FTMin = later.FReadTime = 0;
}

void TBufferBaseData::EndRead() {
  FlushBlock();
  ReleaseSpill();
  FBlock.assign(kBlockStep, 0);
  FBlock.shrink_to_fit();
  FBlockPos = 0;
  FFastEnd = 0;
  if (FFile && std::fflush(FFile) != 0)
    throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot write " + FExtFileName);
  CloseFile();
}

// --- TBufferDataList ---

TBufferDataList::~TBufferDataList() { ClearAll(); }

std::int32_t TBufferDataList::IndexOfChannel(const TZUV* zuv, std::uint32_t channel) const {
  const auto it = FIndex.find({zuv, channel});
  return it == FIndex.end() ? -1 : it->second;
}

TBufferBaseData* TBufferDataList::GetItem(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(index)];
}

void TBufferDataList::SetActiveZUV(TZUV* zuv) {
  if (zuv != FActiveZUV)
    for (auto* b : FItems)
      if (b->LinkZUV() != zuv) b->ReleaseSpill();
  FActiveZUV = zuv;
  FFast.clear();
}

TBufferBaseData* TBufferDataList::FindSlow(std::uint32_t channel) {
  constexpr std::uint32_t kFast = 256;
  const std::int32_t i = IndexOfChannel(FActiveZUV, channel);
  if (i < 0) return nullptr;
  TBufferBaseData* b = FItems[static_cast<std::size_t>(i)];
  if (channel < kFast) {
    if (FFast.size() <= channel) FFast.resize(channel + 1, nullptr);
    FFast[channel] = b;
  }
  return b;
}

void TBufferDataList::Add(TBufferBaseData* buffer) {
  FItems.push_back(buffer);
  FIndex.emplace(std::pair<const TZUV*, std::uint32_t>{buffer->LinkZUV(), buffer->Channel()}, Count() - 1);
}

template <class TBuf>
TBufferBaseData* TBufferDataList::Create(std::uint32_t channel, std::int32_t& created) {
  auto buf = std::make_unique<TBuf>(FActiveZUV, channel, Utc);
  if (FUseFileStream)
    buf->AttachFileStream(TempBufferFileName(gNextFile++));
  else
    buf->AttachMemoryStream();
  created = Count();
  TBufferBaseData* p = buf.release();
  Add(p);
  return p;
}

std::int32_t TBufferDataList::AddIntDataSlow(std::uint32_t channel, std::int64_t time, std::int16_t value) {
  std::int32_t created = -1;
  TBufferBaseData* b = Find(channel);
  if (!b) b = Create<TBufferIntData>(channel, created);
  b->AddIntData(time, value);
  return created;
}

std::int32_t TBufferDataList::AddSingleDataSlow(std::uint32_t channel, std::int64_t time, float value) {
  std::int32_t created = -1;
  TBufferBaseData* b = Find(channel);
  if (!b) b = Create<TBufferSingleData>(channel, created);
  b->AddSingleData(time, value);
  return created;
}

void TBufferDataList::EndRead() {
  for (auto* b : FItems) b->EndRead();
}

void TBufferDataList::BeginSave() {
  for (auto* b : FItems) b->BeginSave();
  SortNow();
}

void TBufferDataList::EndSave() {
  for (auto* b : FItems) b->EndSave();
}

void TBufferDataList::SortNow() {
  // Two recordings of one logger with different set-ups are two models of
  // one serial number: each keeps its channels together, so a file's
  // columns do not mix them.
  std::unordered_map<const TZUV*, std::size_t> firstSeen;
  for (std::size_t i = 0; i < FItems.size(); ++i) firstSeen.emplace(FItems[i]->LinkZUV(), i);
  std::stable_sort(FItems.begin(), FItems.end(), [&](const TBufferBaseData* a, const TBufferBaseData* b) {
    const std::uint32_t sa = a->LinkZUV() ? a->LinkZUV()->SN : 0, sb = b->LinkZUV() ? b->LinkZUV()->SN : 0;
    if (sa != sb) return sa < sb;
    const std::size_t ma = firstSeen[a->LinkZUV()], mb = firstSeen[b->LinkZUV()];
    if (ma != mb) return ma < mb;
    return a->Channel() < b->Channel();
  });
  Reindex();
}

void TBufferDataList::RemoveEmpty() {
  std::vector<TBufferBaseData*> keep;
  keep.reserve(FItems.size());
  for (auto* b : FItems) {
    if (b->Cnt() > 0)
      keep.push_back(b);
    else if (FOwns)
      delete b;
  }
  FItems = std::move(keep);
  Reindex();
}

void TBufferDataList::Reindex() {
  FIndex.clear();
  FFast.clear();
  for (std::size_t i = 0; i < FItems.size(); ++i)
    FIndex.emplace(std::pair<const TZUV*, std::uint32_t>{FItems[i]->LinkZUV(), FItems[i]->Channel()},
                   static_cast<std::int32_t>(i));
}

std::int64_t TBufferDataList::GetAllCnts() const {
  std::int64_t n = 0;
  for (const auto* b : FItems) n += b->Cnt();
  return n < 1 ? 1 : n;
}

bool TBufferDataList::GetTMinTMax(std::int64_t& min, std::int64_t& max) const {
  bool any = false;
  std::int64_t lo = 0, hi = 0;
  for (const auto* b : FItems) {
    if (b->Cnt() <= 0) continue;
    if (!any || b->TMin() < lo) lo = b->TMin();
    if (!any || b->TMax() > hi) hi = b->TMax();
    any = true;
  }
  if (!any) return false;
  min = lo;
  max = hi < lo ? lo : hi;
  return true;
}

void TBufferDataList::ClearAll() {
  while (!FItems.empty()) {
    TBufferBaseData* b = FItems.back();
    FItems.pop_back();
    if (FOwns) delete b;  // deletes its temporary file
  }
  FIndex.clear();
  FFast.clear();
}

void TBufferDataList::CopyFrom(const TBufferDataList& from) {
  FActiveZUV = from.FActiveZUV;
  FUseFileStream = from.FUseFileStream;
  FileNameEx = from.FileNameEx;
  MultipleZUV = from.MultipleZUV;
  MissionData = from.MissionData;
  Utc = from.Utc;
}

// A read starts with an empty mission record: what an earlier recording's
// pages set must not reach the files of this one.
void TBufferDataList::startRead() {
  MissionData = TMissionData{};
  MissionData.bFirstReadZUV = true;
}

void TBufferDataList::nextRead() { MissionData.bFirstReadZUV = false; }

TBufferDataList& ReadBufferList() {
  static TBufferDataList list(true);
  return list;
}

TBufferDataList& SaveBufferList() {
  static TBufferDataList list(false);
  return list;
}

}  // namespace sillek
