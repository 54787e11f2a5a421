// The card reader's data file (.zuv) and shock file (.zuvshock): one zlib
// stream (deflate at the fastest level) over a run of typed blocks, each a
// 16-bit type, a 16-bit payload size and the payload, all little-endian.
// Block 0, the signature, comes first in every file.
//
// A file is written under a temporary name beside the target and only
// Close() renames it into place; a file object destroyed without Close()
// (a cancelled or failed save) removes what it wrote, so no half-written
// data file ever carries the target's name.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <zlib.h>

#include "sillek/datafile/uOutputFile.h"

namespace sillek {

constexpr std::uint16_t kDataFileSignatureBlock = 0;
constexpr std::size_t kDataFileMaxPayload = 65535;

// The signature the card reader's internal variant accepts besides its own.
void SetDataFileInternalVariant(bool on);

class TDataFile {
 public:
  ~TDataFile();
  TDataFile(const TDataFile&) = delete;
  TDataFile& operator=(const TDataFile&) = delete;

  // Creates the temporary file beside sFileName, starts the compression
  // stream and writes the signature block. Throws std::system_error when
  // the file cannot be created.
  static TDataFile* CreateSave(const std::string& sFileName);
  // Opens a data file for reading. Throws std::system_error when it cannot
  // be opened.
  static TDataFile* CreateLoad(const std::string& sFileName);

  // ---- writing
  void NewBlock(std::uint16_t wsType);
  void WriteLongint(std::int32_t ilData);
  void WriteSmallint(std::int16_t isData);
  void WriteWord(std::uint16_t wsData);
  void WriteSingle(float dData);
  void WriteDouble(double dData);
  // A text longer than 65535 bytes keeps its first 65535.
  void WriteString(const std::string& sData);
  void WriteExtended(double dData);  // a double and two zero bytes
  // Bytes already in the file's encoding (a whole value row at once).
  void WriteBytes(const void* p, std::size_t n) { Append(p, n); }
  // Hands the block to the compressor unless it is empty. Throws
  // std::length_error for a payload above 65535 bytes, std::system_error
  // when the file cannot take the data.
  void WriteBlock();
  // Finishes the stream, flushes the file to disk and renames it to the
  // target name. Throws std::system_error on failure (the temporary file
  // is removed then).
  void Close();
  const std::string& FileName() const { return FFileName; }

  // ---- reading
  // The next block; false at the end of the stream, or when the stream
  // ends inside a block or is damaged.
  bool ReadBlock();
  bool IsLoadOk();
  // Reads past the payload give 0.
  std::int32_t ReadLongint();
  std::int16_t ReadSmallint();
  std::uint16_t ReadWord();
  float ReadSingle();
  double ReadDouble();
  double ReadExtended();
  // A count of 0 gives " ".
  std::string ReadString();

  // ---- block buffer
  void CopyBlock(const TDataFile& DataFile);
  // 32-bit type, 32-bit size, payload; nothing for an empty block.
  void storeBufStream(std::vector<std::uint8_t>& stream) const;
  // Reads a block stored by storeBufStream at pos (advanced past it).
  bool restoreBufStream(const std::vector<std::uint8_t>& stream, std::size_t& pos);

  std::uint16_t BlockType() const { return FBlockType; }
  std::size_t BlockSize() const { return BufStream.size(); }
  std::size_t BlockPos() const { return FBlockPos; }
  const std::vector<std::uint8_t>& Block() const { return BufStream; }

 private:
  TDataFile() = default;
  void Append(const void* p, std::size_t n);
  bool Take(void* p, std::size_t n);
  void Deflate(const std::uint8_t* p, std::size_t n, int flush);
  // Fills out with n bytes of the decompressed stream; false at its end.
  bool Inflate(std::uint8_t* out, std::size_t n);
  void Discard();

  std::vector<std::uint8_t> BufStream;
  std::size_t FBlockPos = 0;
  std::uint16_t FBlockType = 0;

  TOutputFile FOut;
  std::FILE* FIn = nullptr;
  z_stream ZipStream{};
  bool FZipOpen = false;
  bool FWriting = false;
  bool FStreamEnd = false;
  bool FInEof = false;
  std::vector<std::uint8_t> FIo;  // compressed bytes to or from the file
  std::string FFileName;
};

}  // namespace sillek
