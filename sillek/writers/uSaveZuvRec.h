// The record file (.zuvrec), Dovrane's data file, written through the
// core's container: one container channel per channel buffer that has
// values in the time window, with the logger's description. The container
// counts nanoseconds since 2000-01-01 UTC, so the card's local times are
// turned into UTC on the way.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ubZuvZip.h"
#include "sillek/common/uTicks.h"
#include "sillek/writers/uSaveThread.h"

namespace sillek {

class TK7Channel {
 public:
  virtual ~TK7Channel() = default;
  std::string sName, sUnit, sZuvName, sZuvSN, sZuvModel;
};

class TK7WriteChannel : public TK7Channel {};

class TK7WriteChannelList {
 public:
  TK7WriteChannelList();
  ~TK7WriteChannelList();

  void StartSave(const std::string& sFileName);
  void AddChannel(int ID, const std::string& sName, const std::string& sUnit);
  TK7WriteChannel* GetItem(int Index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // Opens the container at the first value; time in nanoseconds since
  // 2000-01-01 UTC.
  void SaveValue(int ID, std::int64_t time, float value);
  // Describes the channels and writes the container; nothing when no
  // value was saved.
  void FinishSave();
  // Drops the container being written.
  void AbortSave();
  bool Opened() const { return FOpened; }
  zuv::TZuvZipWriteFile& File() { return *FFile; }

 private:
  std::vector<std::unique_ptr<TK7WriteChannel>> FItems;
  std::unique_ptr<zuv::TZuvZipWriteFile> FFile;
  bool FOpened = false;
  std::string FFileName;
  zuv::TZuvZipChannel* FLast = nullptr;
  int FLastID = -1;
};

// Nanoseconds since 2000-01-01 UTC of a card time: with the recording's
// UTC correction the offset it added is taken off again; a clock that runs
// in UTC is taken as it is; otherwise the time is the PC's local time and
// its zone rules at that time give the offset.
class TCardTimeToUtc {
 public:
  std::int64_t Nanoseconds(std::int64_t ticks, const TZuvUtc& utc, bool clockIsUtc);

 private:
  TLocalOffsetCache FCache;
};

class TSaveZuvRecFileThread : public TSaveFileThread {
 public:
  using TSaveFileThread::TSaveFileThread;

 protected:
  bool SaveAll() override;
  void WriteHeader(std::int64_t firstTime) override;
  bool WriteData(std::int64_t firstTime) override;

 private:
  TK7WriteChannelList* FK7Channels = nullptr;
  std::int32_t FChannel = 0;
  std::int64_t FAmount = 0;
  TCardTimeToUtc FUtc;
};

}  // namespace sillek
