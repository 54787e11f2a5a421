/*
 * Stores time/value readings in a zip archive, one folder of entries per channel, and reads them
 * back. A write file passes each value to its channel, which packs records into a block and hands
 * a full block to the archive as one entry. Closing the file adds the partial blocks, the block
 * records and the descriptions, then gives the archive its final name. Reading goes the other way:
 * open, list the channels, then pull values while blocks are loaded one at a time. Channels hold a
 * plain pointer to the archive, so they are usable only while their file is open.
 */
#include "core/ubZuvZip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"
#include "platform/AtomicFile.h"
#include "platform/FileVersion.h"
#include "platform/ZipOpen.h"
#include "platform/crc.h"

namespace zuv {

// ---- little-endian fields --------------------------------------------------------------

namespace {

// The shifts fix the byte order whatever the host uses: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutI64(std::uint8_t* p, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}
void PutF32(std::uint8_t* p, float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  PutU32(p, u);
}
// Little-endian reads; on a little-endian host a plain copy is the same and
// keeps the per-value cost of reading low.
std::uint32_t GetU32(const std::uint8_t* p) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t u;
    std::memcpy(&u, p, 4);
    return u;
  }
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int64_t GetI64(const std::uint8_t* p) {
  std::uint64_t u = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&u, p, 8);
    return static_cast<std::int64_t>(u);
  }
  // Starting at the highest byte, each shift makes room for the next lower one, so p[0] ends up in
  // the low eight bits.
  for (int i = 7; i >= 0; --i) u = (u << 8) | p[i];
  return static_cast<std::int64_t>(u);
}
float GetF32(const std::uint8_t* p) {
  const std::uint32_t u = GetU32(p);
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}

// The check value continued from a CRC-32 register over the suffix
// type, tag, type.
std::uint32_t FinishCheck(std::uint32_t reg, std::uint8_t type) {
  // Since the type takes part, equal bytes stored as another type give another check value: a
  // description under a block's name is refused.
  const std::uint8_t suffix[5] = {type, kZuvZipMakerTag[0], kZuvZipMakerTag[1], kZuvZipMakerTag[2], type};
  return Crc32Register(reg, suffix, sizeof suffix);
}

// One generator per thread, seeded once, so concurrent saves need no lock. The number goes into
// bytes 4 to 7 of a stream's trailer, which LoadFromZipFile does not look at.
std::uint32_t TrailerRandom() {
  thread_local std::mt19937 gen{std::random_device{}()};
  return std::uniform_int_distribution<std::uint32_t>(0, 999'999)(gen);
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  // The cast is required: tolower is undefined for negative values other than EOF, and a plain
  // char can be negative for bytes above 127, as in UTF-8 names.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The whole string must be a number that fits: "12" gives 12, while "12x", an empty string or a
// value beyond 64 bits gives false. from_chars takes no leading plus sign, hence the skip.
bool ParseInt64(const std::string& s, std::int64_t& v) {
  const char* b = s.data();
  const char* e = b + s.size();
  if (b != e && *b == '+') ++b;
  auto [p, ec] = std::from_chars(b, e, v);
  return ec == std::errc() && p == e && b != e;
}


[[noreturn]] void Damaged(const std::string& file, const std::string& what) {
  throw EZuv("The data file " + file + " is damaged: " + what);
}

}  // namespace

// The register over the data is the inverted zip CRC-32 of it; zlib's
// CRC-32 is the fast one at hand.
std::uint32_t ZipCrc(const std::uint8_t* data, std::size_t len) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (len > 0) {
    // zlib takes the length as a uInt, so the data goes in pieces of at most 1 GiB, each call
    // continuing from the CRC so far. 2.5 GiB takes three rounds; no data gives a CRC of 0.
    const auto n = static_cast<uInt>(std::min<std::size_t>(len, 1u << 30));
    crc = crc32(crc, data, n);
    data += n;
    len -= n;
  }
  return static_cast<std::uint32_t>(crc);
}

// The ~ turns the finished zip CRC back into the register, which FinishCheck can then carry on
// over its suffix. AddEntry and LoadBlock do the same with a CRC they already have, so the three
// must stay in step.
std::uint32_t ZuvZipCheckValue(const std::uint8_t* data, std::size_t len, std::uint8_t type) {
  return FinishCheck(~ZipCrc(data, len), type);
}

// The fields lie at fixed offsets and take 56 bytes, the last one starting at 52; p must have room
// for them. ReadFrom uses the same offsets, and files already written depend on them.
void TZuvZipChannelDataInfo::WriteTo(std::uint8_t* p) const {
  PutI64(p + 0, ValueNo);
  PutI64(p + 8, Values);
  PutU32(p + 16, BlockNo);
  PutU32(p + 20, BlockSize);
  PutI64(p + 24, Tmin);
  PutI64(p + 32, Tmax);
  PutF32(p + 40, Ymin);
  PutF32(p + 44, Ymax);
  PutU32(p + 48, cs);
  PutU32(p + 52, reserve);
}

TZuvZipChannelDataInfo TZuvZipChannelDataInfo::ReadFrom(const std::uint8_t* p) {
  TZuvZipChannelDataInfo d;
  d.ValueNo = GetI64(p + 0);
  d.Values = GetI64(p + 8);
  d.BlockNo = GetU32(p + 16);
  d.BlockSize = GetU32(p + 20);
  d.Tmin = GetI64(p + 24);
  d.Tmax = GetI64(p + 32);
  d.Ymin = GetF32(p + 40);
  d.Ymax = GetF32(p + 44);
  d.cs = GetU32(p + 48);
  d.reserve = GetU32(p + 52);
  return d;
}

// ---- the zip archive ---------------------------------------------------------------------

namespace {

// Threads that deflate the large entries of one archive; 0 deflates every
// entry on the caller's thread.
std::atomic<unsigned> gDeflateThreads{std::clamp(std::thread::hardware_concurrency(), 2u, 7u) - 1};

// Entries below this size are deflated at once: handing them over would
// cost more than it saves.
constexpr std::size_t kPooledEntryMin = 16 * 1024;

}  // namespace

// AddEntry reads the number anew each time, so a change also reaches an archive being written. A
// lower number does not end threads already running; it only lowers how many entries may be in
// flight.
void SetZuvZipDeflateThreads(unsigned n) { gDeflateThreads = n; }
unsigned ZuvZipDeflateThreads() { return gDeflateThreads.load(); }

// Writing: every entry is deflated and its compressed bytes go to an unnamed
// spool file; the zip layer gets a source that hands out those bytes as
// already deflated, so closing the archive only copies them. Large entries
// (the data blocks) are deflated by a few threads of the archive while the
// caller goes on: the entry is added to the zip layer at once, in the
// caller's order, and its spool place and size are filled in when its
// thread is done. At most two entries per thread wait or run, so memory
// stays bounded; Commit waits for them all. An entry's bytes are those of
// deflating it alone, whichever thread does it, so the archive is the same.
// Reading: a case-insensitive index of the entry names, and whole-entry
// inflation with a size limit and the zip CRC checked at the end.
class TZuvZip {
 public:
  ~TZuvZip() { Discard(); }

  static std::unique_ptr<TZuvZip> CreateForWriting(const std::string& target);
  static std::unique_ptr<TZuvZip> OpenForReading(const std::string& path);
  static std::unique_ptr<TZuvZip> OpenForReading(const void* data, std::size_t len, const std::string& name);

  void AddEntry(const std::string& name, const std::uint8_t* data, std::size_t len,
                std::uint32_t* checkValue = nullptr, std::uint8_t checkType = 0);
  // The index is filled by BuildIndex alone, so this answers only for archives opened for reading.
  bool HasEntry(const std::string& name) const { return FIndex.count(LowerAscii(name)) != 0; }
  // Inflates a whole entry of at most maxSize bytes; the zip layer checks
  // its CRC, which goes to *crc. EZuv when missing, too large or damaged.
  void ReadEntry(const std::string& name, std::size_t maxSize, std::vector<std::uint8_t>& out,
                 std::uint32_t* crc = nullptr);
  // Writes the archive and renames it to the target (or the first free
  // variant of it when keepExisting); the name it got.
  std::string Commit(bool keepExisting);
  void Discard();
  const std::string& Name() const { return FName; }

 private:
  // Describes one spooled entry to the zip layer. For a pooled entry, offset and compSize stay 0
  // until its worker fills them in under the pool lock. PieceSource deletes the piece when the zip
  // layer frees the source.
  struct Piece {
    int fd;
    std::uint64_t offset;
    std::uint64_t compSize;
    std::uint64_t size;
    std::uint32_t crc;
    std::uint64_t pos;
    zip_error_t error;
  };
  static zip_int64_t PieceSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd);

  // Holds a copy of the entry's bytes, since the caller may reuse its buffer once AddEntry
  // returns; a channel does so with its block buffer. The piece is only borrowed.
  struct Job {
    std::vector<std::uint8_t> data;
    Piece* piece;
  };

  [[noreturn]] void ZipFailed(const std::string& what, zip_error_t* err = nullptr);
  void BuildIndex();
  // Deflates `len` bytes with `z` into `out`; the deflated size (0 when
  // deflate failed).
  static std::size_t DeflateInto(z_stream& z, std::vector<std::uint8_t>& out, const std::uint8_t* data,
                                 std::size_t len);
  // Writes deflated bytes at the spool's end; the offset (or an error text).
  bool Spool(const std::uint8_t* data, std::size_t len, std::uint64_t& offset, std::string& error);
  void Worker();
  void ThrowPoolError();
  // Waits until every handed-over entry is in the spool.
  void Drain();
  // Drops the entries not yet begun, waits for the others, ends the threads.
  void StopPool();

  std::string FName;     // the file as the caller named it
  std::optional<platform::AtomicFile> FTemp;  // the archive under its temporary name
  zip_t* FZip = nullptr;
  int FSpool = -1;
  std::uint64_t FSpoolEnd = 0;
  z_stream FDeflate{};
  bool FDeflateReady = false;
  std::vector<std::uint8_t> FOut;
  std::unordered_map<std::string, zip_uint64_t> FIndex;

  // The deflating threads and what they share (FSpoolEnd included).
  std::mutex FPoolMutex;
  std::condition_variable FPoolWork;
  std::condition_variable FPoolDone;
  std::deque<Job> FJobs;
  std::size_t FInFlight = 0;  // queued or being deflated
  bool FPoolStop = false;
  // The first failure of a worker. It is never cleared, so from then on AddEntry and Commit throw
  // and the incomplete archive cannot be committed.
  std::string FPoolError;
  std::vector<std::thread> FWorkers;
};

void TZuvZip::ZipFailed(const std::string& what, zip_error_t* err) {
  std::string reason = err != nullptr ? zip_error_strerror(err) : (FZip ? zip_strerror(FZip) : "unknown error");
  throw EZuv("The data file " + FName + " " + what + ": " + reason);
}

std::unique_ptr<TZuvZip> TZuvZip::CreateForWriting(const std::string& target) {
  auto z = std::unique_ptr<TZuvZip>(new TZuvZip());
  z->FName = target;
  const std::string folder = GetFileFolder(target).empty() ? std::string("./") : GetFileFolder(target);
  // The archive's temporary name is reserved exclusively; the zip layer
  // writes its own temporary file and renames it over this one.
  z->FTemp = platform::AtomicFile::Create(target, 0644, nullptr);
  if (!z->FTemp || !z->FTemp->CloseDescriptor(nullptr))
    throw EZuv("The data file " + target + " cannot be created: " + std::strerror(errno));
  std::string spool = folder + "." + GetFileNameOnly(target) + ".spool.XXXXXX";
  // mkostemp replaces the six X in the string with the name it chose, so it needs the writable
  // buffer, and the unlink below needs the changed string.
  z->FSpool = ::mkostemp(spool.data(), O_CLOEXEC);
  if (z->FSpool < 0) {
    // Kept first, because removing the temporary file may change errno.
    const int e = errno;
    z->FTemp.reset();
    throw EZuv("The data file " + target + " cannot be created: " + std::strerror(e));
  }
  ::unlink(spool.c_str());  // nothing of it stays, whatever happens
  int err = 0;
  z->FZip = platform::ZipOpen(z->FTemp->tempPath().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z->FZip == nullptr) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const std::string reason = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw EZuv("The data file " + target + " cannot be created: " + reason);
  }
  // The negative window size asks for raw deflate data without zlib's header and checksum, which
  // is the form a zip entry holds. Worker must use the same settings, or an entry's bytes would
  // depend on the thread that deflated it.
  if (deflateInit2(&z->FDeflate, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw EZuv("The data file " + target + " cannot be created: no memory for deflate");
  z->FDeflateReady = true;
  return z;
}

// The zip layer fetches a piece through this callback during zip_close. It reports only what the
// piece says, so the pieces must be complete by then; that is why Commit drains the pool first.
zip_int64_t TZuvZip::PieceSource(void* userdata, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* p = static_cast<Piece*>(userdata);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      p->pos = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Hands out no more than is left; 0 means the end. With 5000 compressed bytes and requests
      // of 4096, the reads give 4096, 904 and 0.
      const std::uint64_t n = std::min<std::uint64_t>(len, p->compSize - p->pos);
      std::uint64_t done = 0;
      while (done < n) {
        const ssize_t r = ::pread(p->fd, static_cast<char*>(data) + done, n - done,
                                  static_cast<off_t>(p->offset + p->pos + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          // A spool that ends before the promised bytes gives r == 0 and sets no errno, so EIO is
          // reported for it.
          zip_error_set(&p->error, ZIP_ER_READ, r < 0 ? errno : EIO);
          return -1;
        }
        done += static_cast<std::uint64_t>(r);
      }
      p->pos += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &p->error);
      if (st == nullptr) return -1;
      zip_stat_init(st);
      // Naming deflate as the method tells the zip layer that the bytes are already compressed. It
      // never sees the original data then, so its size and CRC must be supplied here too.
      st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
      st->size = p->size;
      st->comp_size = p->compSize;
      st->crc = p->crc;
      st->comp_method = ZIP_CM_DEFLATE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&p->error, data, len);
    case ZIP_SOURCE_FREE:
      // Once zip_source_function has accepted the piece, this is the only place that may delete
      // it; zip_source_free and zip_discard lead here.
      zip_error_fini(&p->error);
      delete p;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      zip_error_set(&p->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

std::size_t TZuvZip::DeflateInto(z_stream& z, std::vector<std::uint8_t>& out, const std::uint8_t* data,
                                 std::size_t len) {
  // One stream serves many entries; the reset drops what the last one left, so no entry depends on
  // an earlier one.
  deflateReset(&z);
  // deflateBound gives the most the result can take, so one call with Z_FINISH can reach the end
  // of the stream. Even empty input yields a few bytes, which leaves 0 free to mean failure.
  out.resize(deflateBound(&z, static_cast<uLong>(len)));
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(len);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) return 0;
  return out.size() - z.avail_out;
}

bool TZuvZip::Spool(const std::uint8_t* data, std::size_t len, std::uint64_t& offset, std::string& error) {
  {
    // Only the reservation needs the lock; the ranges do not overlap, so threads can write at the
    // same time. With the end at 1000, a thread asking for 300 bytes gets 1000 to 1299 and the
    // next one starts at 1300. Pieces may therefore lie in another order than their entries, which
    // the stored offset makes up for.
    std::lock_guard lock(FPoolMutex);
    offset = FSpoolEnd;
    FSpoolEnd += len;
  }
  std::size_t done = 0;
  while (done < len) {
    const ssize_t r = ::pwrite(FSpool, data + done, len - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      error = std::strerror(r < 0 ? errno : EIO);
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}

void TZuvZip::Worker() {
  z_stream z{};
  // If zlib has no memory, the thread still runs and takes its jobs, each reported as failed.
  // Ending here instead would leave FInFlight above zero and Drain waiting forever.
  const bool ready = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  std::vector<std::uint8_t> out;
  std::unique_lock lock(FPoolMutex);
  for (;;) {
    FPoolWork.wait(lock, [this] { return FPoolStop || !FJobs.empty(); });
    // A stop request alone does not end the thread; the queue must be empty too. StopPool clears
    // the queue itself, so at most the job in hand is finished.
    if (FJobs.empty()) break;
    Job job = std::move(FJobs.front());
    FJobs.pop_front();
    lock.unlock();
    std::string error;
    const std::size_t n = ready ? DeflateInto(z, out, job.data.data(), job.data.size()) : 0;
    std::uint64_t offset = 0;
    if (n == 0) error = "deflate failed";
    else Spool(out.data(), n, offset, error);
    lock.lock();
    // The piece is filled in under the lock and before FInFlight drops, so when Drain sees the
    // count at 0 it also sees every piece complete.
    job.piece->offset = offset;
    job.piece->compSize = n;
    if (!error.empty() && FPoolError.empty()) FPoolError = error;
    --FInFlight;
    FPoolDone.notify_all();
  }
  if (ready) deflateEnd(&z);
}

void TZuvZip::ThrowPoolError() {
  std::string error;
  {
    std::lock_guard lock(FPoolMutex);
    error = FPoolError;
  }
  if (!error.empty()) throw EZuv("The data file " + FName + " cannot be written: " + error);
}

void TZuvZip::Drain() {
  {
    std::unique_lock lock(FPoolMutex);
    FPoolDone.wait(lock, [this] { return FInFlight == 0; });
  }
  // Checked after the wait, since the last entries may fail only while it lasts.
  ThrowPoolError();
}

void TZuvZip::StopPool() {
  {
    std::lock_guard lock(FPoolMutex);
    // Dropped jobs must leave the count as well, or it would never return to zero. Their pieces
    // stay incomplete, so an archive that lost jobs here can only be discarded.
    FInFlight -= FJobs.size();
    FJobs.clear();
    FPoolStop = true;
  }
  FPoolWork.notify_all();
  for (auto& t : FWorkers) t.join();
  FWorkers.clear();
  FPoolStop = false;
}

void TZuvZip::AddEntry(const std::string& name, const std::uint8_t* data, std::size_t len,
                       std::uint32_t* checkValue, std::uint8_t checkType) {
  if (FZip == nullptr || FSpool < 0) throw EZuv("The data file " + FName + " is not open for writing");
  // A worker has no caller to throw to, so its failure surfaces here at the next entry, or in
  // Drain if none follows.
  ThrowPoolError();
  const std::uint32_t crc = ZipCrc(data, len);
  // The check value is the CRC-32 register continued past the data; the
  // zip CRC is that register inverted.
  if (checkValue != nullptr) *checkValue = FinishCheck(~crc, checkType);

  const unsigned threads = gDeflateThreads.load();
  const bool pooled = threads > 0 && len >= kPooledEntryMin;
  auto* piece = new Piece{FSpool, 0, 0, len, crc, 0, {}};
  zip_error_init(&piece->error);
  if (!pooled) {
    const std::size_t compSize = DeflateInto(FDeflate, FOut, data, len);
    std::string error = compSize == 0 ? "deflate failed" : "";
    if (compSize != 0) Spool(FOut.data(), compSize, piece->offset, error);
    if (!error.empty()) {
      zip_error_fini(&piece->error);
      delete piece;
      throw EZuv("The data file " + FName + " cannot be written: " + error);
    }
    piece->compSize = compSize;
  }
  zip_source_t* src = zip_source_function(FZip, &TZuvZip::PieceSource, piece);
  if (src == nullptr) {
    zip_error_fini(&piece->error);
    delete piece;
    ZipFailed("cannot be written");
  }
  // When this fails the source still belongs to the caller. Freeing it also deletes the piece
  // through ZIP_SOURCE_FREE, so the piece must not be deleted here, unlike in the two failure
  // paths above.
  if (zip_file_add(FZip, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(src);
    ZipFailed("cannot be written");
  }
  if (!pooled) return;
  // The zip layer owns the piece now and frees it only in Commit or
  // Discard, which both wait for the threads first.
  std::unique_lock lock(FPoolMutex);
  // Threads start one by one as large entries arrive, so two blocks start at most two. A new
  // worker cannot get past the lock until the wait or the unlock below releases it.
  if (FWorkers.size() < threads) FWorkers.emplace_back([this] { Worker(); });
  // The wait comes before the copy is made: with 3 threads at most 6 copies exist, and a caller
  // faster than the compression is held back here.
  FPoolDone.wait(lock, [this, threads] { return FInFlight < 2 * threads; });
  FJobs.push_back(Job{std::vector<std::uint8_t>(data, data + len), piece});
  ++FInFlight;
  lock.unlock();
  FPoolWork.notify_one();
}

std::string TZuvZip::Commit(bool keepExisting) {
  if (FZip == nullptr) throw EZuv("The data file " + FName + " is not open for writing");
  Drain();
  // This reads the pieces through PieceSource, so the spool stays open until it returns. Success
  // frees the handle, hence the null below; after a failure the handle is still valid and Discard
  // releases it, so the error text is copied first.
  if (zip_close(FZip) != 0) {
    const std::string reason = zip_strerror(FZip);
    Discard();
    throw EZuv("The data file " + FName + " cannot be written: " + reason);
  }
  FZip = nullptr;
  ::close(FSpool);
  FSpool = -1;

  std::string finalName = FName;
  if (!keepExisting) {
    if (!FTemp->Commit(nullptr)) {
      const int e = errno;
      Discard();
      throw EZuv("The data file " + FName + " cannot be written: " + std::strerror(e));
    }
  } else {
    // Never over an existing file: the rename itself refuses a taken name.
    const std::string ext = GetFileExtension(FName);
    const std::string base = FName.substr(0, FName.size() - ext.size());
    // The plain name is tried first, then numbered ones: with ".dat" as the extension, log.dat is
    // followed by log_1.dat and log_2.dat. Only a taken name leads to another try; any other error
    // ends the loop, as does a name still taken at n = 100000.
    for (unsigned n = 0;; ++n) {
      finalName = n == 0 ? FName : base + "_" + std::to_string(n) + ext;
      if (FTemp->CommitNoReplace(finalName, nullptr)) break;
      if (errno != EEXIST || n >= 100000) {
        const int e = errno;
        Discard();
        throw EZuv("The data file " + finalName + " cannot be written: " + std::strerror(e));
      }
    }
  }
  FTemp.reset();
  FName = finalName;
  // What is left to release here is the worker threads, the deflate stream and the output buffer.
  // FTemp is already empty, so the committed file is not touched.
  Discard();
  return finalName;
}

void TZuvZip::Discard() {
  // The threads must end first: they write into pieces that zip_discard frees and into the spool
  // closed below. Each later step tests whether there is something to release, so repeated calls
  // and a half-built archive are fine.
  StopPool();
  if (FZip != nullptr) {
    zip_discard(FZip);
    FZip = nullptr;
  }
  if (FSpool >= 0) {
    ::close(FSpool);
    FSpool = -1;
  }
  FTemp.reset();  // removes the temporary file unless committed
  if (FDeflateReady) {
    deflateEnd(&FDeflate);
    FDeflateReady = false;
  }
  FOut.clear();
  FOut.shrink_to_fit();
}

std::unique_ptr<TZuvZip> TZuvZip::OpenForReading(const std::string& path) {
  auto z = std::unique_ptr<TZuvZip>(new TZuvZip());
  z->FName = path;
  int err = 0;
  z->FZip = platform::ZipOpen(path.c_str(), ZIP_RDONLY, &err);
  if (z->FZip == nullptr) {
    // These two codes mean that the content is not a usable zip archive; other failures, such as a
    // missing file, are reported with the zip layer's reason.
    if (err == ZIP_ER_NOZIP || err == ZIP_ER_INCONS) throw EZuv("The file " + path + " is not a data file");
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    const std::string reason = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw EZuv("The data file " + path + " cannot be opened: " + reason);
  }
  z->BuildIndex();
  return z;
}

std::unique_ptr<TZuvZip> TZuvZip::OpenForReading(const void* data, std::size_t len, const std::string& name) {
  auto z = std::unique_ptr<TZuvZip>(new TZuvZip());
  z->FName = name;
  zip_error_t ze;
  zip_error_init(&ze);
  // The 0 leaves the memory with the caller, and the zip layer reads from it without copying. The
  // data must therefore stay valid as long as the archive is open. With len 0 the caller's pointer
  // may be null, so a literal stands in.
  zip_source_t* src = zip_source_buffer_create(len == 0 ? "" : data, len, 0, &ze);
  if (src == nullptr) {
    zip_error_fini(&ze);
    throw EZuv("The data file " + name + " cannot be opened");
  }
  z->FZip = platform::ZipOpenFromSource(src, ZIP_RDONLY, &ze);
  if (z->FZip == nullptr) {
    zip_source_free(src);
    zip_error_fini(&ze);
    throw EZuv("The file " + name + " is not a data file");
  }
  zip_error_fini(&ze);
  z->BuildIndex();
  return z;
}

void TZuvZip::BuildIndex() {
  const zip_int64_t n = zip_get_num_entries(FZip, 0);
  FIndex.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(FZip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name == nullptr) continue;
    FIndex.emplace(LowerAscii(name), static_cast<zip_uint64_t>(i));  // the first of equal names wins
  }
}

void TZuvZip::ReadEntry(const std::string& name, std::size_t maxSize, std::vector<std::uint8_t>& out,
                        std::uint32_t* crc) {
  out.clear();
  const auto it = FIndex.find(LowerAscii(name));
  if (it == FIndex.end()) Damaged(FName, "the entry " + name + " is missing");
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(FZip, it->second, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
    Damaged(FName, "the entry " + name + " cannot be read");
  // Tested before the buffer is sized, so a size announced by the archive cannot cause an
  // allocation beyond the caller's limit.
  if (st.size > maxSize) Damaged(FName, "the entry " + name + " is too large");
  zip_file_t* f = zip_fopen_index(FZip, it->second, 0);
  if (f == nullptr) Damaged(FName, std::string("the entry ") + name + " cannot be read: " + zip_strerror(FZip));
  out.resize(static_cast<std::size_t>(st.size) + 1);
  std::size_t got = 0;
  bool failed = false;
  // One byte more than announced: the end of the entry is where the zip
  // layer compares its CRC, and a longer stream is damage too.
  while (got < out.size()) {
    const zip_int64_t r = zip_fread(f, out.data() + got, out.size() - got);
    if (r < 0) {
      failed = true;
      break;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  // The text belongs to f, so it is copied before zip_fclose frees it.
  std::string reason = failed ? zip_file_strerror(f) : "";
  if (zip_fclose(f) != 0 && !failed) {
    failed = true;
    reason = "read error";
  }
  if (failed) {
    out.clear();
    Damaged(FName, "the entry " + name + " cannot be read: " + reason);
  }
  // A 24-byte entry read into its 25-byte buffer must give got = 24. A stream that runs on gives
  // 25, one that ends early gives less.
  if (got != st.size) {
    out.clear();
    Damaged(FName, "the entry " + name + " has the wrong size");
  }
  out.resize(got);
  // The zip layer has already compared the announced CRC with the data, so it is passed on without
  // another pass over the bytes.
  if (crc != nullptr) *crc = (st.valid & ZIP_STAT_CRC) != 0 ? st.crc : ZipCrc(out.data(), out.size());
}

// ---- entry streams --------------------------------------------------------------------------

void TZuvZipCrcBaseStream::Clear() {
  FData.clear();
  FPos = 0;
}

void TZuvZipCrcBaseStream::Write(const void* data, std::size_t len) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // Appending is the plain case. Elsewhere the write replaces bytes from FPos on and the stream
  // grows only when it runs past the end: with 10 bytes, position 8 and len 4, the size becomes
  // 12.
  if (FPos == FData.size()) {
    FData.insert(FData.end(), p, p + len);
  } else {
    if (FPos + len > FData.size()) FData.resize(FPos + len);
    std::memcpy(FData.data() + FPos, p, len);
  }
  FPos += len;
}

bool TZuvZipCrcBaseStream::Read(void* data, std::size_t len) {
  // All or nothing: with too few bytes left, neither the output nor the position changes.
  if (Remaining() < len) return false;
  std::memcpy(data, FData.data() + FPos, len);
  FPos += len;
  return true;
}

void TZuvZipCrcBaseStream::WriteStr(std::string_view s) {
  // The length is stored in two bytes, low byte first, so 65535 bytes is the limit and a longer
  // text is written as an empty one. A length of 300 becomes 2C 01.
  if (s.size() > 0xFFFF) s = {};
  const std::uint8_t count[2] = {static_cast<std::uint8_t>(s.size()), static_cast<std::uint8_t>(s.size() >> 8)};
  Write(count, 2);
  Write(s.data(), s.size());
}

bool TZuvZipCrcBaseStream::ReadStr(std::string& s) {
  if (Remaining() < 2) return false;
  const std::size_t n = FData[FPos] | (static_cast<std::size_t>(FData[FPos + 1]) << 8);
  // The length comes from the file, so it is compared with what is left before any text is taken.
  // On false, s and the position are unchanged.
  if (Remaining() < 2 + n) return false;
  s.assign(reinterpret_cast<const char*>(FData.data() + FPos + 2), n);
  FPos += 2 + n;
  return true;
}

bool TZuvZipCrcBaseStream::SaveToZipFile(const std::string& section, TZuvZip& zip) {
  if (!Serialize()) return false;
  std::uint8_t trailer[kZuvZipTrailerSize];
  // The check value covers the data alone, so it is taken before the trailer is appended. The
  // stream still ends with the trailer after the call.
  PutU32(trailer, ZuvZipCheckValue(FData.data(), FData.size(), EntryType()));
  PutU32(trailer + 4, TrailerRandom());
  // Write works at the current position, so this makes sure that the trailer is appended and
  // overwrites nothing.
  FPos = FData.size();
  Write(trailer, sizeof trailer);
  Rewind();
  zip.AddEntry(section, FData.data(), FData.size());
  return true;
}

// False means an entry too short for a trailer or a wrong check value, both leaving the stream
// empty, or a refusal by Parse. A missing, oversized or unreadable entry makes ReadEntry throw
// instead.
bool TZuvZipCrcBaseStream::LoadFromZipFile(const std::string& section, TZuvZip& zip) {
  Clear();
  std::vector<std::uint8_t> raw;
  zip.ReadEntry(section, MaxEntrySize(), raw);
  if (raw.size() < kZuvZipTrailerSize) return false;
  const std::size_t n = raw.size() - kZuvZipTrailerSize;
  if (ZuvZipCheckValue(raw.data(), n, EntryType()) != GetU32(raw.data() + n)) return false;
  raw.resize(n);
  FData = std::move(raw);
  FPos = 0;
  return Parse();
}

// The first value given for a name stays: a repeated name, in whatever case, returns false. The
// channel's SetName and its siblings ignore that result, so a second call changes nothing. Texts
// are adjusted before storing: "a=b" becomes "a?b" and an empty one "-".
bool TZuvZipPairBaseStream::AddPair(const std::string& name, const std::string& value) {
  auto clean = [](std::string s) {
    std::replace(s.begin(), s.end(), '=', '?');
    return s.empty() ? std::string("-") : s;
  };
  const std::string n = clean(name);
  const std::string key = LowerAscii(n);
  for (const auto& p : FPairList) {
    if (LowerAscii(p.first) == key) return false;
  }
  FPairList.emplace_back(n, clean(value));
  return true;
}

bool TZuvZipPairBaseStream::GetPair(const std::string& name, std::string& value) const {
  const std::string key = LowerAscii(name);
  for (const auto& p : FPairList) {
    if (LowerAscii(p.first) == key) {
      value = p.second;
      return true;
    }
  }
  return false;
}

std::string TZuvZipPairBaseStream::GetValue(const std::string& name) const {
  std::string v;
  return GetPair(name, v) ? v : std::string();
}

bool TZuvZipPairBaseStream::Serialize() {
  Clear();
  for (const auto& p : FPairList) {
    WriteStr(p.first);
    WriteStr(p.second);
  }
  return true;
}

// The pairs move to FPairList and the raw bytes are dropped. A name without a value at the end is
// ignored. Repeated names are kept as they come, and GetPair finds the first.
bool TZuvZipPairBaseStream::Parse() {
  FPairList.clear();
  Rewind();
  std::string k, v;
  while (ReadStr(k) && ReadStr(v)) FPairList.emplace_back(k, v);
  Clear();
  return true;
}

TZuvZipChannelDataInfo TZuvZipChannelDataInfoStream::Record(std::size_t i) const {
  // There is no bounds check: the caller must have compared i with RecordCount, as LoadBlock does.
  // The read position does not move, so this can be mixed with GetNextDataInfo.
  return TZuvZipChannelDataInfo::ReadFrom(FData.data() + i * kZuvZipDataInfoSize);
}

// ---- channels -----------------------------------------------------------------------------------

TZuvZipChannel::TZuvZipChannel(std::string folder, TZuvZip* zip, int id)
    : ID(id),
      FName(std::move(folder)),
      FDataInfoStream(std::make_unique<TZuvZipChannelDataInfoStream>()),
      FDescriptionStream(std::make_unique<TZuvZipChannelDescriptionStream>()),
      FZIP(zip) {}

std::string TZuvZipChannel::BlockName(std::uint32_t blockNo) const {
  return FName + "ChData_" + std::to_string(blockNo);
}

void TZuvZipChannel::AddValue(std::int64_t time, float value) {
  // A full block here is one whose save failed: saved again first, so the
  // value never lands past its end.
  if (FWriteFill >= kZuvZipBlockBytes) SaveBlock();
  if (FWriteFill == 0) {
    // The block buffer is sized once: a value is then two stores, no
    // growth check (a read-out adds millions of them).
    if (FWriteBlock.size() != kZuvZipBlockBytes) FWriteBlock.resize(kZuvZipBlockBytes);
    FDataInfo.ValueNo = FValueNo;
    FDataInfo.BlockSize = 0;
    FDataInfo.Tmin = FDataInfo.Tmax = time;
    FDataInfo.Ymin = FDataInfo.Ymax = value;
  } else {
    // Tmin stays the block's first time and Tmax takes the latest without comparing, so the two
    // enclose the block only when values arrive in time order. SetReadoutTime searches by them.
    FDataInfo.Tmax = time;
    if (value < FDataInfo.Ymin) FDataInfo.Ymin = value;
    else if (value > FDataInfo.Ymax) FDataInfo.Ymax = value;
  }
  std::uint8_t* rec = FWriteBlock.data() + FWriteFill;
  PutI64(rec, time);
  PutF32(rec + 8, value);
  FWriteFill += kZuvZipRecordSize;
  ++FValueNo;
  if (FWriteFill >= kZuvZipBlockBytes) SaveBlock();
}

void TZuvZipChannel::SaveBlock() {
  if (FWriteFill == 0) return;
  if (FZIP == nullptr) throw EZuv("The data file is not open for writing");
  // AddEntry also puts the check value into FDataInfo.cs. If it throws, the fill and the block
  // number stay as they are, so a later call saves the same block again.
  FZIP->AddEntry(BlockName(FDataInfo.BlockNo), FWriteBlock.data(), FWriteFill, &FDataInfo.cs, kZuvZipTypeDataBlock);
  // FValueNo already counts the block's last value: a block that began at 1000 holds 500 values
  // when FValueNo is 1500.
  FDataInfo.Values = FValueNo - FDataInfo.ValueNo;
  FDataInfo.BlockSize = static_cast<std::uint32_t>(FWriteFill);
  FDataInfo.reserve = 0;
  std::uint8_t rec[kZuvZipDataInfoSize];
  FDataInfo.WriteTo(rec);
  // Records are appended in the order of the block numbers, so record n describes block n;
  // LoadBlock relies on this.
  FDataInfoStream->Write(rec, sizeof rec);
  if (FDataInfo.BlockNo == 0) {
    FTmin = FDataInfo.Tmin;
    FTmax = FDataInfo.Tmax;
  } else {
    FTmin = std::min(FTmin, FDataInfo.Tmin);
    FTmax = std::max(FTmax, FDataInfo.Tmax);
  }
  ++FDataInfo.BlockNo;
  FWriteFill = 0;
}

void TZuvZipChannel::SetName(const std::string& s) { FDescriptionStream->AddPair("ChDescName", s); }
void TZuvZipChannel::SetUnit(const std::string& s) { FDescriptionStream->AddPair("ChDescUnit", s); }
void TZuvZipChannel::SetZuvName(const std::string& s) { FDescriptionStream->AddPair("ChDescZuvName", s); }
void TZuvZipChannel::SetZuvModel(const std::string& s) { FDescriptionStream->AddPair("ChDescZuvModel", s); }
void TZuvZipChannel::SetZuvSN(const std::string& s) { FDescriptionStream->AddPair("ChDescZuvSN", s); }

void TZuvZipChannel::Finish() {
  // The partial last block must go first, since it adds its record to ChInfo_0 and raises the
  // block count written below. A channel without values gets its two entries but no ChData_0, and
  // ReadChannels leaves it out.
  SaveBlock();
  if (FZIP == nullptr) throw EZuv("The data file is not open for writing");
  FDataInfoStream->SaveToZipFile(FName + "ChInfo_0", *FZIP);
  FDescriptionStream->AddPair("ChDescAmount", std::to_string(FValueNo));
  FDescriptionStream->AddPair("ChDescTmin", std::to_string(FTmin));
  FDescriptionStream->AddPair("ChDescTmax", std::to_string(FTmax));
  FDescriptionStream->AddPair("ChDescBlocks", std::to_string(FDataInfo.BlockNo));
  FDescriptionStream->SaveToZipFile(FName + "ChDesc_0", *FZIP);
}

std::string TZuvZipChannel::GetName() const { return FDescriptionStream->GetValue("ChDescName"); }
std::string TZuvZipChannel::GetUnit() const { return FDescriptionStream->GetValue("ChDescUnit"); }
std::string TZuvZipChannel::GetZuvName() const { return FDescriptionStream->GetValue("ChDescZuvName"); }
std::string TZuvZipChannel::GetZuvModel() const { return FDescriptionStream->GetValue("ChDescZuvModel"); }
std::string TZuvZipChannel::GetZuvSN() const { return FDescriptionStream->GetValue("ChDescZuvSN"); }

// The outputs change only when all three numbers parse; a missing or malformed one gives false.
bool TZuvZipChannel::GetRangeInfo(std::int64_t& Amount, std::int64_t& Tmin, std::int64_t& Tmax) const {
  std::int64_t a, lo, hi;
  if (!ParseInt64(FDescriptionStream->GetValue("ChDescAmount"), a) ||
      !ParseInt64(FDescriptionStream->GetValue("ChDescTmin"), lo) ||
      !ParseInt64(FDescriptionStream->GetValue("ChDescTmax"), hi))
    return false;
  Amount = a;
  Tmin = lo;
  Tmax = hi;
  return true;
}

std::int64_t TZuvZipChannel::GetBlockCount() const {
  std::int64_t n = 0;
  return ParseInt64(FDescriptionStream->GetValue("ChDescBlocks"), n) ? n : 0;
}

void TZuvZipChannel::LoadDataInfo() {
  // The records are loaded once and kept, so LoadBlock can ask for them at every block. The flag
  // is set only after both checks, so a failed load is tried again at the next call.
  if (FDataInfoLoaded) return;
  if (FZIP == nullptr) throw EZuv("The data file is not open");
  const std::string name = FName + "ChInfo_0";
  if (!FDataInfoStream->LoadFromZipFile(name, *FZIP))
    Damaged(FZIP->Name(), "the check value of " + name + " is wrong");
  if (FDataInfoStream->Size() % kZuvZipDataInfoSize != 0) Damaged(FZIP->Name(), name + " has the wrong size");
  FDataInfoLoaded = true;
}

bool TZuvZipChannel::LoadBlock(std::uint32_t blockNo) {
  const std::string name = BlockName(blockNo);
  if (FZIP == nullptr) throw EZuv("The data file is not open");
  // A missing entry is the normal end of a channel and not damage. It is tested before anything
  // changes, so the block in memory stays as it is.
  if (!FZIP->HasEntry(name)) return false;
  LoadDataInfo();
  FBlock.clear();
  FBlockPos = 0;
  if (blockNo >= FDataInfoStream->RecordCount()) Damaged(FZIP->Name(), name + " has no block information");
  const TZuvZipChannelDataInfo info = FDataInfoStream->Record(blockNo);
  std::vector<std::uint8_t>& bytes = FReadBuffer;
  std::uint32_t crc = 0;
  FZIP->ReadEntry(name, kZuvZipBlockBytes, bytes, &crc);
  // A block must consist of whole records and have the size noted when it was written, and its
  // record must carry the number in the entry's name. After an error FBlock is empty, as it was
  // cleared above.
  if (bytes.empty() || bytes.size() % kZuvZipRecordSize != 0 || bytes.size() != info.BlockSize ||
      info.BlockNo != blockNo)
    Damaged(FZIP->Name(), name + " has the wrong size");
  // The zip layer has verified that the bytes have this CRC, so the check
  // value follows from it without another pass over the block.
  if (FinishCheck(~crc, kZuvZipTypeDataBlock) != info.cs)
    Damaged(FZIP->Name(), "the check value of " + name + " is wrong");
  // The swap leaves the old block's memory in FReadBuffer for the next read, so a long readout
  // works with two buffers instead of allocating for each block.
  FBlock.swap(bytes);
  return true;
}

void TZuvZipChannel::BeginReadout() {
  // Nothing is read yet; the first GetNextValue finds the block empty and loads block 0.
  FReadBlockNo = 0;
  FBlock.clear();
  FBlockPos = 0;
}

bool TZuvZipChannel::GetNextValue(std::int64_t& time, float& value, bool& newblock) {
  newblock = false;
  // FBlockPos never passes the block's end, so the subtraction cannot wrap. FReadBlockNo moves on
  // only after a successful load, so calls after the last value keep returning false.
  if (FBlock.size() - FBlockPos < kZuvZipRecordSize) {
    if (!LoadBlock(FReadBlockNo)) return false;
    ++FReadBlockNo;
    newblock = true;
  }
  if (FBlock.size() - FBlockPos < kZuvZipRecordSize) return false;
  time = GetI64(FBlock.data() + FBlockPos);
  value = GetF32(FBlock.data() + FBlockPos + 8);
  FBlockPos += kZuvZipRecordSize;
  return true;
}

bool TZuvZipChannel::BeginReadoutDataInfo() {
  LoadDataInfo();
  FDataInfoStream->Rewind();
  // The value readout shares this buffer, so what was left of its block is gone. Call BeginReadout
  // or SetReadoutTime before reading values again.
  FBlock.clear();
  FBlockPos = 0;
  return FDataInfoStream->Size() > 0;
}

bool TZuvZipChannel::GetNextDataInfo(TZuvZipChannelDataInfo& DataInfo) {
  std::uint8_t rec[kZuvZipDataInfoSize];
  if (!FDataInfoStream->Read(rec, sizeof rec)) return false;
  DataInfo = TZuvZipChannelDataInfo::ReadFrom(rec);
  FDataInfo = DataInfo;
  return true;
}

std::size_t TZuvZipChannel::SetReadoutTime(std::int64_t time) {
  BeginReadoutDataInfo();
  std::size_t count = 0;
  TZuvZipChannelDataInfo info;
  while (GetNextDataInfo(info)) {
    ++count;
    // With blocks covering 0 to 99 and 100 to 199, time 150 matches the second record: block 1 is
    // loaded, FReadBlockNo becomes 2 and the result is 2. GetNextValue then starts at the first
    // value of that block, not at 150, and does not report a new block for it.
    if (info.Tmin <= time && time <= info.Tmax) {
      if (LoadBlock(info.BlockNo)) FReadBlockNo = info.BlockNo + 1;
      return count;
    }
  }
  return count;
}

// ---- files ------------------------------------------------------------------------------------------

TZuvZipBaseFile::TZuvZipBaseFile() : FFileInfo(std::make_unique<TZuvZipFileInfoStream>()) {}
TZuvZipBaseFile::~TZuvZipBaseFile() = default;

bool TZuvZipBaseFile::OpenFile(const std::string& sFilename) {
  FFileLocation = sFilename;
  FChannelList.clear();
  FShockList.clear();
  return true;
}

void TZuvZipBaseFile::CloseFile() { FZIP.reset(); }

// The folder number is the channel's place in the list, not its ID: IDs 7 and 3 go to CHANNEL_0
// and CHANNEL_1, and ReadChannels uses the folder number as the ID. The file must be open first,
// since the channel takes its archive pointer here.
TZuvZipChannel* TZuvZipBaseFile::AddChannel(int ID) {
  const std::string folder = "CHANNELS\\CHANNEL_" + std::to_string(FChannelList.size()) + "\\";
  FChannelList.push_back(std::make_unique<TZuvZipChannel>(folder, FZIP.get(), ID));
  return FChannelList.back().get();
}

TZuvZipChannel* TZuvZipBaseFile::GetChannel(int ID) const {
  // If an ID was added twice, the earlier channel gets all the values.
  for (const auto& c : FChannelList) {
    if (c->ID == ID) return c.get();
  }
  return nullptr;
}

// A file that was not closed with CloseFile is dropped, and nothing appears under the target name.
TZuvZipWriteFile::~TZuvZipWriteFile() { AbortFile(); }

bool TZuvZipWriteFile::OpenFile(const std::string& sFilename) {
  AbortFile();
  TZuvZipBaseFile::OpenFile(sFilename);
  FZIP = TZuvZip::CreateForWriting(sFilename);
  FFileInfo = std::make_unique<TZuvZipFileInfoStream>();
  FFileInfo->AddPair("FileType", "ZUVZip");
  FFileInfo->AddPair("FileRevision", "0");
  FFileInfo->AddPair("FileCreator", OwnProgramFile());
  try {
    FFileInfo->SaveToZipFile("File", *FZIP);
  } catch (...) {
    // Drops the archive at once, so a failed open leaves the object closed and not half open.
    AbortFile();
    throw;
  }
  return true;
}

bool TZuvZipWriteFile::AddChannelValue(int ID, std::int64_t time, float value) {
  TZuvZipChannel* c = GetChannel(ID);
  if (c == nullptr) return false;
  c->AddValue(time, value);
  return true;
}

// Each channel has to write its last entries before the commit. The name is taken from Commit,
// since with FKeepExisting it may differ from the one asked for. After a failure the whole file is
// gone; a second call does nothing.
void TZuvZipWriteFile::CloseFile() {
  if (!FZIP) return;
  try {
    for (auto& c : FChannelList) c->Finish();
    FFileLocation = FZIP->Commit(FKeepExisting);
  } catch (...) {
    AbortFile();
    throw;
  }
  // The channels point into the archive object; both go together.
  FChannelList.clear();
  FZIP.reset();
}

void TZuvZipWriteFile::AbortFile() {
  FZIP.reset();  // discards the temporary files
  FChannelList.clear();
}

TZuvZipReadFile::~TZuvZipReadFile() = default;

// False stands for a wrong check value or another type or revision. The archive stays open then,
// so the caller has to test the result of OpenFile or OpenBuffer.
bool TZuvZipReadFile::LoadFileInfo() {
  FFileInfo = std::make_unique<TZuvZipFileInfoStream>();
  if (!FFileInfo->LoadFromZipFile("File", *FZIP)) return false;
  return FFileInfo->GetValue("FileType") == "ZUVZip" && FFileInfo->GetValue("FileRevision") == "0";
}

bool TZuvZipReadFile::OpenFile(const std::string& sFilename) {
  CloseFile();
  TZuvZipBaseFile::OpenFile(sFilename);
  FZIP = TZuvZip::OpenForReading(sFilename);
  // Other zip archives open too, so this entry tells a data file from them. Without the test,
  // ReadEntry would report such a file as damaged.
  if (!FZIP->HasEntry("File")) {
    FZIP.reset();
    throw EZuv("The file " + sFilename + " is not a data file");
  }
  return LoadFileInfo();
}

// The name serves only for messages and as the file location. The memory is not copied, so it must
// stay valid until the file is closed.
bool TZuvZipReadFile::OpenBuffer(const void* data, std::size_t len, const std::string& name) {
  CloseFile();
  TZuvZipBaseFile::OpenFile(name);
  FZIP = TZuvZip::OpenForReading(data, len, name);
  if (!FZIP->HasEntry("File")) {
    FZIP.reset();
    throw EZuv("The file " + name + " is not a data file");
  }
  return LoadFileInfo();
}

void TZuvZipReadFile::ReadChannels() {
  FChannelList.clear();
  if (!FZIP) throw EZuv("The data file is not open");
  for (std::size_t n = 0;; ++n) {
    const std::string folder = "CHANNELS\\CHANNEL_" + std::to_string(n) + "\\";
    if (!FZIP->HasEntry(folder + "ChDesc_0")) break;
    // Such a folder is a channel without values. It is skipped but its number is used up: if
    // CHANNEL_1 is empty, the list gets IDs 0 and 2. The first missing description above ends the
    // search.
    if (!FZIP->HasEntry(folder + "ChData_0")) continue;
    FChannelList.push_back(std::make_unique<TZuvZipChannel>(folder, FZIP.get(), static_cast<int>(n)));
    // A wrong check value leaves the description empty.
    FChannelList.back()->Description().LoadFromZipFile(folder + "ChDesc_0", *FZIP);
  }
}

bool TZuvZipReadFile::BeginReadout() {
  for (auto& c : FChannelList) c->BeginReadout();
  return !FChannelList.empty();
}

bool TZuvZipReadFile::GetRangeInfo(std::int64_t& Amount, std::int64_t& Tmin, std::int64_t& Tmax) const {
  Amount = Tmin = Tmax = 0;
  bool any = false;
  for (const auto& c : FChannelList) {
    std::int64_t a, lo, hi;
    // A channel without a readable range is left out and not taken as zeros, which could pull Tmin
    // down. The first usable channel sets the range that later ones widen; if there is none, the
    // result is false and all three outputs are 0.
    if (!c->GetRangeInfo(a, lo, hi)) continue;
    if (!any) {
      Amount = a;
      Tmin = lo;
      Tmax = hi;
      any = true;
      continue;
    }
    // Amounts come from the file: a crafted sum saturates instead of wrapping.
    if (__builtin_add_overflow(Amount, a, &Amount))
      Amount = a < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    Tmin = std::min(Tmin, lo);
    Tmax = std::max(Tmax, hi);
  }
  return any;
}

void TZuvZipReadFile::CloseFile() {
  FZIP.reset();
  // The channels go with the archive they point into, so pointers obtained from GetChannel are
  // invalid from here on.
  FChannelList.clear();
}

}  // namespace zuv
