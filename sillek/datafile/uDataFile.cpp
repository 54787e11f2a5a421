/*
 * Writes and reads a file of typed blocks through a single zlib stream, with one block at a time
 * held in BufStream. A writer calls NewBlock, then the Write methods, then WriteBlock for each
 * block, and finally Close, without which the destructor drops the output. A reader calls IsLoadOk
 * first, because it consumes the signature block, then ReadBlock and the Read methods in the order
 * the values were written. FBlockPos is the read position within the block, and FIo holds the
 * compressed bytes between zlib and the file. The same block buffer can also be stored to and
 * restored from a byte vector.
 */
#include "sillek/datafile/uDataFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace sillek {

namespace {
std::atomic<bool> gInternalVariant{false};

constexpr std::size_t kIoChunk = 1 << 18;

// Stores the low n bytes of v, lowest first: 0x1234 with n = 2 becomes 34 12.
void PutLE(std::uint8_t* p, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::uint64_t GetLE(const std::uint8_t* p, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}
}  // namespace

void SetDataFileInternalVariant(bool on) { gInternalVariant = on; }

TDataFile::~TDataFile() {
  // Without Close() the file is incomplete: drop it.
  Discard();
}

// May run more than once: the flag and the null pointer keep the zlib stream and the input file
// from being released twice.
void TDataFile::Discard() {
  if (FZipOpen) {
    if (FWriting)
      deflateEnd(&ZipStream);
    else
      inflateEnd(&ZipStream);
    FZipOpen = false;
  }
  FOut.Abort();
  if (FIn) {
    std::fclose(FIn);
    FIn = nullptr;
  }
}

TDataFile* TDataFile::CreateSave(const std::string& sFileName) {
  // The unique_ptr destroys the half-built object when a later step throws, and its destructor
  // then cleans up through Discard.
  std::unique_ptr<TDataFile> f(new TDataFile);
  f->FFileName = sFileName;
  f->FWriting = true;
  f->FOut.Create(sFileName);
  if (deflateInit(&f->ZipStream, 1) != Z_OK) throw std::runtime_error("Cannot start compression for " + sFileName);
  // Set only after deflateInit has succeeded, since Discard ends whatever stream this flag marks
  // as open.
  f->FZipOpen = true;
  f->FIo.resize(kIoChunk);
  f->BufStream.reserve(kDataFileMaxPayload + 8);
  f->NewBlock(kDataFileSignatureBlock);
  f->WriteString("VELMORANT");
  f->WriteWord(1);
  f->WriteWord(0);
  f->WriteBlock();
  return f.release();
}

TDataFile* TDataFile::CreateLoad(const std::string& sFileName) {
  std::unique_ptr<TDataFile> f(new TDataFile);
  f->FFileName = sFileName;
  f->FIn = std::fopen(sFileName.c_str(), "rbe");
  if (!f->FIn) throw std::system_error(errno, std::generic_category(), "Cannot open file " + sFileName);
  if (inflateInit(&f->ZipStream) != Z_OK) throw std::runtime_error("Cannot start decompression for " + sFileName);
  f->FZipOpen = true;
  f->FIo.resize(kIoChunk);
  return f.release();
}

// ---- writing

void TDataFile::NewBlock(std::uint16_t wsType) {
  BufStream.clear();
  FBlockPos = 0;
  FBlockType = wsType;
}

void TDataFile::Append(const void* p, std::size_t n) {
  const std::size_t at = BufStream.size();
  BufStream.resize(at + n);
  if (n) std::memcpy(BufStream.data() + at, p, n);
  // Writing leaves the position at the end of the payload.
  FBlockPos = at + n;
}

void TDataFile::WriteLongint(std::int32_t v) {
  std::uint8_t b[4];
  PutLE(b, static_cast<std::uint32_t>(v), 4);
  Append(b, 4);
}
void TDataFile::WriteSmallint(std::int16_t v) {
  std::uint8_t b[2];
  PutLE(b, static_cast<std::uint16_t>(v), 2);
  Append(b, 2);
}
void TDataFile::WriteWord(std::uint16_t v) {
  std::uint8_t b[2];
  PutLE(b, v, 2);
  Append(b, 2);
}
void TDataFile::WriteSingle(float v) {
  std::uint32_t u;
  std::memcpy(&u, &v, 4);
  std::uint8_t b[4];
  PutLE(b, u, 4);
  Append(b, 4);
}
void TDataFile::WriteDouble(double v) {
  std::uint64_t u;
  std::memcpy(&u, &v, 8);
  std::uint8_t b[8];
  PutLE(b, u, 8);
  Append(b, 8);
}
void TDataFile::WriteExtended(double v) {
  WriteDouble(v);
  WriteWord(0);
}
void TDataFile::WriteString(const std::string& s) {
  // The count is a 16-bit word, so a longer text is cut to what the count can express.
  const std::size_t n = std::min(s.size(), kDataFileMaxPayload);
  WriteWord(static_cast<std::uint16_t>(n));
  Append(s.data(), n);
}

void TDataFile::Deflate(const std::uint8_t* p, std::size_t n, int flush) {
  ZipStream.next_in = const_cast<Bytef*>(p);
  ZipStream.avail_in = static_cast<uInt>(n);
  // Each round empties FIo into the file. A completely filled FIo may mean zlib holds more output,
  // so the loop goes on until space is left over and the input is used up. With Z_FINISH it ends
  // at Z_STREAM_END.
  do {
    ZipStream.next_out = FIo.data();
    ZipStream.avail_out = static_cast<uInt>(FIo.size());
    const int rc = deflate(&ZipStream, flush);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("Compression failed for " + FFileName);
    FOut.Write(FIo.data(), FIo.size() - ZipStream.avail_out);
    if (rc == Z_STREAM_END) break;
  } while (ZipStream.avail_out == 0 || ZipStream.avail_in != 0);
}

void TDataFile::WriteBlock() {
  if (BufStream.empty()) return;
  if (!FWriting || !FZipOpen) throw std::logic_error("Data file not open for writing: " + FFileName);
  // The size field has 16 bits; a larger payload would be stored with a wrong size and throw off
  // each block after it.
  if (BufStream.size() > kDataFileMaxPayload)
    throw std::length_error("Data block of " + std::to_string(BufStream.size()) + " bytes in " + FFileName);
  std::uint8_t head[4];
  PutLE(head, FBlockType, 2);
  PutLE(head + 2, BufStream.size(), 2);
  Deflate(head, 4, Z_NO_FLUSH);
  Deflate(BufStream.data(), BufStream.size(), Z_NO_FLUSH);
  // The type stays set, so further writes followed by WriteBlock give another block of the same
  // type.
  BufStream.clear();
  FBlockPos = 0;
}

void TDataFile::Close() {
  if (!FWriting || !FZipOpen) return;
  try {
    // Z_FINISH pushes out what zlib still holds and writes the stream's trailer, so it must come
    // before Commit.
    Deflate(nullptr, 0, Z_FINISH);
    deflateEnd(&ZipStream);
    FZipOpen = false;
    FOut.Commit();
  } catch (...) {
    // If the deflate step threw, FZipOpen is still set and Discard ends the stream; if Commit
    // threw, it is already clear.
    Discard();
    throw;
  }
}

// ---- reading

bool TDataFile::Inflate(std::uint8_t* out, std::size_t n) {
  // Unused input stays in FIo and ZipStream between calls, so the next call goes on exactly where
  // this one stopped.
  if (!FIn || !FZipOpen) return false;
  ZipStream.next_out = out;
  ZipStream.avail_out = static_cast<uInt>(n);
  while (ZipStream.avail_out != 0) {
    if (FStreamEnd) return false;
    // The file is read only when zlib has used up its input; refilling earlier would overwrite
    // bytes still waiting in FIo.
    if (ZipStream.avail_in == 0 && !FInEof) {
      const std::size_t got = std::fread(FIo.data(), 1, FIo.size(), FIn);
      if (got == 0) FInEof = true;
      ZipStream.next_in = FIo.data();
      ZipStream.avail_in = static_cast<uInt>(got);
    }
    const int rc = inflate(&ZipStream, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) {
      // The request may have been filled by this very call, so the loop condition decides; only a
      // request for more bytes fails.
      FStreamEnd = true;
    } else if (rc == Z_BUF_ERROR) {
      if (FInEof) return false;  // the file ends inside the stream
    } else if (rc != Z_OK) {
      return false;  // damaged data
    }
  }
  return true;
}

bool TDataFile::ReadBlock() {
  BufStream.clear();
  FBlockPos = 0;
  std::uint8_t head[4];
  // A clean end of the stream shows up here, where the next block's type would begin.
  if (!Inflate(head, 2)) return false;
  FBlockType = static_cast<std::uint16_t>(GetLE(head, 2));
  if (!Inflate(head + 2, 2)) return false;
  const std::size_t size = GetLE(head + 2, 2);
  BufStream.resize(size);
  if (size != 0 && !Inflate(BufStream.data(), size)) {
    BufStream.clear();
    return false;
  }
  return !BufStream.empty();
}

bool TDataFile::IsLoadOk() {
  // The size is 15 because the payload is a 2-byte count, 9 letters and two 2-byte words.
  if (!ReadBlock() || FBlockType != kDataFileSignatureBlock || BufStream.size() != 15) return false;
  const std::string sig = ReadString();
  return sig == "VELMORANT" || (gInternalVariant && sig == "QUINDARAL");
}

bool TDataFile::Take(void* p, std::size_t n) {
  // A value that does not fit whole is given as zeros, not in part, and the rest of the block is
  // skipped. With 3 bytes left, ReadLongint gives 0 and later reads give 0 too.
  if (BufStream.size() - FBlockPos < n) {
    std::memset(p, 0, n);
    FBlockPos = BufStream.size();
    return false;
  }
  std::memcpy(p, BufStream.data() + FBlockPos, n);
  FBlockPos += n;
  return true;
}

std::int32_t TDataFile::ReadLongint() {
  std::uint8_t b[4];
  Take(b, 4);
  return static_cast<std::int32_t>(GetLE(b, 4));
}
std::int16_t TDataFile::ReadSmallint() {
  std::uint8_t b[2];
  Take(b, 2);
  return static_cast<std::int16_t>(GetLE(b, 2));
}
std::uint16_t TDataFile::ReadWord() {
  std::uint8_t b[2];
  Take(b, 2);
  return static_cast<std::uint16_t>(GetLE(b, 2));
}
float TDataFile::ReadSingle() {
  std::uint8_t b[4];
  Take(b, 4);
  const auto u = static_cast<std::uint32_t>(GetLE(b, 4));
  float v;
  std::memcpy(&v, &u, 4);
  return v;
}
double TDataFile::ReadDouble() {
  std::uint8_t b[8];
  Take(b, 8);
  const std::uint64_t u = GetLE(b, 8);
  double v;
  std::memcpy(&v, &u, 8);
  return v;
}
double TDataFile::ReadExtended() {
  const double v = ReadDouble();
  ReadWord();
  return v;
}
std::string TDataFile::ReadString() {
  const std::size_t n = ReadWord();
  if (n == 0) return " ";
  // A count beyond the payload is cut to what is left: count 10 with 4 bytes remaining gives 4
  // characters.
  const std::size_t have = std::min(n, BufStream.size() - FBlockPos);
  std::string s(reinterpret_cast<const char*>(BufStream.data() + FBlockPos), have);
  FBlockPos += have;
  return s;
}

// ---- block buffer

void TDataFile::CopyBlock(const TDataFile& DataFile) {
  // Only the block moves across, not the file or stream state, so a block read from one file can
  // be written to another with WriteBlock.
  BufStream = DataFile.BufStream;
  FBlockPos = DataFile.FBlockPos;
  FBlockType = DataFile.FBlockType;
}

void TDataFile::storeBufStream(std::vector<std::uint8_t>& stream) const {
  if (BufStream.empty()) return;
  std::uint8_t head[8];
  PutLE(head, FBlockType, 4);
  PutLE(head + 4, BufStream.size() & 0xFFFF, 4);
  stream.insert(stream.end(), head, head + 8);
  stream.insert(stream.end(), BufStream.begin(), BufStream.end());
}

bool TDataFile::restoreBufStream(const std::vector<std::uint8_t>& stream, std::size_t& pos) {
  // Testing pos first keeps the unsigned subtraction from wrapping around.
  if (pos > stream.size() || stream.size() - pos < 8) return false;
  NewBlock(static_cast<std::uint16_t>(GetLE(stream.data() + pos, 4) & 0xFFFF));
  const std::size_t size = GetLE(stream.data() + pos + 4, 4);
  pos += 8;
  // On a short payload pos has already passed the 8-byte head and the block is left empty.
  if (stream.size() - pos < size) return false;
  Append(stream.data() + pos, size);
  pos += size;
  return true;
}

}  // namespace sillek
