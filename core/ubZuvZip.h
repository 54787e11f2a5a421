// The data file (.zuvrec): a zip archive with a file-information entry and,
// per channel, a description, the values in blocks of at most 10,000
// records (i64 nanoseconds since 2000-01-01 UTC + f32 value) and one
// information record per block, so a reader can find the block of a time
// without inflating the others.
//
// Writing keeps one block per channel in memory; each finished block is
// deflated (on a few threads of the archive, in order) and parked in an
// unnamed spool file beside the target, from which the zip layer copies it
// unchanged when the archive is closed.
// The archive is written under a temporary name and renamed on success, so
// an aborted or failed write leaves nothing. Reading inflates one entry at a
// time and checks everything the writer puts there: the zip CRC, the check
// value of every entry, block sizes. Damage raises EZuv with the file name.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zuv {

// The three bytes mixed into every check value of the format. Every writer
// and reader of data files uses this one constant.
inline constexpr std::uint8_t kZuvZipMakerTag[3] = {0x5A, 0x55, 0x56};

// Entry types mixed into the check values.
inline constexpr std::uint8_t kZuvZipTypeFileInfo = 16;
inline constexpr std::uint8_t kZuvZipTypeDescription = 32;
inline constexpr std::uint8_t kZuvZipTypeDataInfo = 64;
inline constexpr std::uint8_t kZuvZipTypeDataBlock = 136;

inline constexpr std::size_t kZuvZipRecordSize = 12;
inline constexpr std::size_t kZuvZipBlockRecords = 10'000;
inline constexpr std::size_t kZuvZipBlockBytes = kZuvZipRecordSize * kZuvZipBlockRecords;
inline constexpr std::size_t kZuvZipDataInfoSize = 56;
inline constexpr std::size_t kZuvZipTrailerSize = 8;

// CRC-32 register (reflected IEEE polynomial, start 0xFFFFFFFF, no final
// inversion) over the bytes, the type, the maker tag and the type again.
std::uint32_t ZuvZipCheckValue(const std::uint8_t* data, std::size_t len, std::uint8_t type);

// One block-information record (56 bytes, little-endian).
struct TZuvZipChannelDataInfo {
  std::int64_t ValueNo = 0;  // index of the block's first value in the channel
  std::int64_t Values = 0;
  std::uint32_t BlockNo = 0;
  std::uint32_t BlockSize = 0;  // bytes, 12 x Values
  std::int64_t Tmin = 0;
  std::int64_t Tmax = 0;
  float Ymin = 0;
  float Ymax = 0;
  std::uint32_t cs = 0;  // check value of the block's bytes (type 136)
  std::uint32_t reserve = 0;

  void WriteTo(std::uint8_t* p) const;
  static TZuvZipChannelDataInfo ReadFrom(const std::uint8_t* p);
};

class TZuvZip;  // the zip archive behind a file

// How many threads of an archive being written deflate its data blocks
// (the default: one less than the processors, at least 1, at most 6); 0
// deflates them on the writing thread. The file's bytes are the same.
void SetZuvZipDeflateThreads(unsigned n);
unsigned ZuvZipDeflateThreads();

// An entry's content in memory, with the trailer logic: the check value and
// a random number appended on saving, the check value verified on loading.
class TZuvZipCrcBaseStream {
 public:
  virtual ~TZuvZipCrcBaseStream() = default;

  virtual std::uint8_t EntryType() const { return 0; }
  // Writes the content into the stream before saving; True when there is
  // something to save.
  virtual bool Serialize() { return true; }
  // Interprets the content after loading.
  virtual bool Parse() { return true; }

  // Serializes, appends the trailer and adds the stream as a deflated entry.
  bool SaveToZipFile(const std::string& section, TZuvZip& zip);
  // False (and an empty stream) when the entry is shorter than the trailer
  // or its check value is wrong; otherwise the content without the trailer,
  // parsed. A missing or damaged entry raises EZuv.
  bool LoadFromZipFile(const std::string& section, TZuvZip& zip);

  // A 16-bit little-endian byte count and the bytes; a string longer than
  // 65,535 bytes is written as an empty one.
  void WriteStr(std::string_view s);
  // False when fewer bytes are left than the count field or the count needs.
  bool ReadStr(std::string& s);

  void Clear();
  void Rewind() { FPos = 0; }
  void Write(const void* data, std::size_t len);
  bool Read(void* data, std::size_t len);
  std::size_t Size() const { return FData.size(); }
  std::size_t Remaining() const { return FData.size() - FPos; }
  const std::vector<std::uint8_t>& Bytes() const { return FData; }

 protected:
  // The largest entry a reader inflates for this kind of stream.
  virtual std::size_t MaxEntrySize() const { return std::size_t{1} << 20; }

  std::vector<std::uint8_t> FData;
  std::size_t FPos = 0;
};

// Key/value strings. Keys and values never contain "=" (stored as "?") and
// are never empty (stored as "-"); keys are unique without regard to case.
class TZuvZipPairBaseStream : public TZuvZipCrcBaseStream {
 public:
  bool AddPair(const std::string& name, const std::string& value);
  bool GetPair(const std::string& name, std::string& value) const;
  std::string GetValue(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& Pairs() const { return FPairList; }
  void ClearPairs() { FPairList.clear(); }

  bool Serialize() override;
  bool Parse() override;

 protected:
  std::vector<std::pair<std::string, std::string>> FPairList;
};

class TZuvZipFileInfoStream : public TZuvZipPairBaseStream {
 public:
  std::uint8_t EntryType() const override { return kZuvZipTypeFileInfo; }
};

class TZuvZipChannelDescriptionStream : public TZuvZipPairBaseStream {
 public:
  std::uint8_t EntryType() const override { return kZuvZipTypeDescription; }
};

class TZuvZipChannelDataInfoStream : public TZuvZipCrcBaseStream {
 public:
  std::uint8_t EntryType() const override { return kZuvZipTypeDataInfo; }
  std::size_t RecordCount() const { return FData.size() / kZuvZipDataInfoSize; }
  TZuvZipChannelDataInfo Record(std::size_t i) const;

 protected:
  std::size_t MaxEntrySize() const override { return std::size_t{256} << 20; }
};

// One channel of a data file: its folder "CHANNELS\CHANNEL_<n>\", the
// current data block and the block information.
class TZuvZipChannel {
 public:
  TZuvZipChannel(std::string folder, TZuvZip* zip, int id);

  int ID;               // the caller's channel id; not stored in the file
  bool Active = false;  // for callers; not stored

  const std::string& Folder() const { return FName; }

  // ---- writing
  void AddValue(std::int64_t time, float value);
  void SetName(const std::string& s);
  void SetUnit(const std::string& s);
  void SetZuvName(const std::string& s);
  void SetZuvModel(const std::string& s);
  void SetZuvSN(const std::string& s);
  void SaveBlock();
  // Last block, block information, then the description with the counts.
  void Finish();

  // ---- reading
  std::string GetName() const;
  std::string GetUnit() const;
  std::string GetZuvName() const;
  std::string GetZuvModel() const;
  std::string GetZuvSN() const;
  // "ChDescAmount", "ChDescTmin", "ChDescTmax"; False when one is missing or
  // not a number.
  bool GetRangeInfo(std::int64_t& Amount, std::int64_t& Tmin, std::int64_t& Tmax) const;
  // "ChDescBlocks"; 0 when missing or not a number.
  std::int64_t GetBlockCount() const;
  void BeginReadout();
  // The next value; False at the end. A block whose bytes do not match its
  // block record, or that has none, raises EZuv.
  bool GetNextValue(std::int64_t& time, float& value, bool& newblock);
  // Positions the readout at the block holding `time`; the number of block
  // records examined.
  std::size_t SetReadoutTime(std::int64_t time);
  // Loads (and checks) the block information; True when it has records.
  bool BeginReadoutDataInfo();
  bool GetNextDataInfo(TZuvZipChannelDataInfo& DataInfo);

  TZuvZipChannelDescriptionStream& Description() { return *FDescriptionStream; }
  const TZuvZipChannelDescriptionStream& Description() const { return *FDescriptionStream; }
  // Values written so far.
  std::int64_t ValueCount() const { return FValueNo; }

 private:
  bool LoadBlock(std::uint32_t blockNo);
  void LoadDataInfo();
  std::string BlockName(std::uint32_t blockNo) const;

  std::uint32_t FReadBlockNo = 0;
  std::int64_t FTmin = 0;
  std::int64_t FTmax = 0;
  std::int64_t FValueNo = 0;
  std::string FName;
  TZuvZipChannelDataInfo FDataInfo;
  std::unique_ptr<TZuvZipChannelDataInfoStream> FDataInfoStream;
  std::unique_ptr<TZuvZipChannelDescriptionStream> FDescriptionStream;
  TZuvZip* FZIP;
  std::vector<std::uint8_t> FBlock;  // the current data block (reading)
  std::vector<std::uint8_t> FWriteBlock;  // the block being filled (writing)
  std::size_t FWriteFill = 0;             // its bytes so far
  std::vector<std::uint8_t> FReadBuffer;
  std::size_t FBlockPos = 0;
  bool FDataInfoLoaded = false;
};

using TZuvZipChannelList = std::vector<std::unique_ptr<TZuvZipChannel>>;

// Shock entries are not part of the format yet: the list stays empty.
struct TZuvZipShock {
  int ID = 0;
};
using TZuvZipShockList = std::vector<std::unique_ptr<TZuvZipShock>>;

class TZuvZipBaseFile {
 public:
  TZuvZipBaseFile();
  virtual ~TZuvZipBaseFile();
  TZuvZipBaseFile(const TZuvZipBaseFile&) = delete;
  TZuvZipBaseFile& operator=(const TZuvZipBaseFile&) = delete;

  // Remembers the name and empties the channel and shock lists.
  virtual bool OpenFile(const std::string& sFilename);
  virtual void CloseFile();

  // A new channel in folder "CHANNELS\CHANNEL_<count so far>\".
  TZuvZipChannel* AddChannel(int ID);
  // The first channel with that ID, or nullptr.
  TZuvZipChannel* GetChannel(int ID) const;
  std::size_t ChannelCount() const { return FChannelList.size(); }
  TZuvZipChannel* Channel(std::size_t index) const { return FChannelList.at(index).get(); }
  const std::string& FileName() const { return FFileLocation; }
  TZuvZipShock* AddShock() { return nullptr; }
  const TZuvZipShockList& Shocks() const { return FShockList; }

 protected:
  std::string FFileLocation;
  std::unique_ptr<TZuvZip> FZIP;
  TZuvZipChannelList FChannelList;
  TZuvZipShockList FShockList;
  std::unique_ptr<TZuvZipFileInfoStream> FFileInfo;
};

class TZuvZipWriteFile : public TZuvZipBaseFile {
 public:
  ~TZuvZipWriteFile() override;

  // Starts a new archive for sFilename and writes the "File" entry. An
  // unfinished earlier archive is dropped. EZuv when the folder cannot take
  // the temporary files.
  bool OpenFile(const std::string& sFilename) override;
  // False when no channel has that ID.
  bool AddChannelValue(int ID, std::int64_t time, float value);
  // Finishes every channel, writes the archive and renames it into place.
  // Errors raise EZuv and leave nothing behind. FileName() then holds the
  // name the file got (see SetKeepExisting).
  void CloseFile() override;
  // Drops the archive being written; nothing stays on the disk.
  void AbortFile();
  bool IsOpen() const { return FZIP != nullptr; }

  // False (the default): CloseFile replaces an existing file of that name.
  // True: it never replaces one and takes the first free name of name,
  // name_1, name_2, ... (with the same extension) at the moment of the
  // rename, so two writers cannot take the same name.
  void SetKeepExisting(bool keep) { FKeepExisting = keep; }

 private:
  bool FKeepExisting = false;
};

class TZuvZipReadFile : public TZuvZipBaseFile {
 public:
  ~TZuvZipReadFile() override;

  // Opens the archive and loads the "File" entry; True only when its check
  // value is right and it says "FileType" = "ZUVZip", "FileRevision" = "0".
  // A file that is missing, not a zip archive or has no "File" entry
  // raises EZuv.
  bool OpenFile(const std::string& sFilename) override;
  // The same for an archive held in memory (the bytes must outlive the file
  // object).
  bool OpenBuffer(const void* data, std::size_t len, const std::string& name = "<memory>");
  // Finds the channels: folders 0, 1, ... up to the first without a
  // description; a folder without data block 0 is skipped.
  void ReadChannels();
  // Starts every channel at its first block; True when there is a channel.
  bool BeginReadout();
  // Sum of the amounts, smallest Tmin, largest Tmax over the channels whose
  // description has all three as numbers; False (all 0) when none has.
  bool GetRangeInfo(std::int64_t& Amount, std::int64_t& Tmin, std::int64_t& Tmax) const;
  void CloseFile() override;
  bool ReadShocks() { return false; }
  const TZuvZipFileInfoStream& FileInfo() const { return *FFileInfo; }

 private:
  bool LoadFileInfo();
};

}  // namespace zuv
