// The file writer of a read-out: turns the values of one recording into one
// data file named after the logger's serial number and the time of the first
// value, labels its channels and reports the finished file to the
// controller. A failed or cancelled read-out leaves no file behind.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/ubClasses.h"
#include "core/ubZuvZip.h"

namespace zuv {

// The label of one logger channel for the current recording.
class TFileChannel : public TObject {
 public:
  TFileChannel(int id, std::string name, std::string unit)
      : ID(id), sName(std::move(name)), sUnit(std::move(unit)) {}
  int ID;
  std::string sName;
  std::string sUnit;
};

class TFileChannelList {
 public:
  // The first label with that ID, or nullptr.
  TFileChannel* GetChannel(int ID) const;
  TFileChannel* GetItem(int Index) const { return FItems.at(static_cast<std::size_t>(Index)).get(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Add(int ID, const std::string& sName, const std::string& sUnit);
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TFileChannel>> FItems;
};

class TFileWriter : public TBaseFileWriter {
 public:
  explicit TFileWriter(TBaseController* controller);
  ~TFileWriter() override;

  // The folder for this read-out's files; the labels are forgotten.
  void StartSave(const std::string& sPath) override;
  // A label unless the channel has one already.
  void AddChannel(int ID, const std::string& sName, const std::string& sUnit) override;
  // Adds or replaces the label.
  void UpdateChannel(int ID, const std::string& sName, const std::string& sUnit) override;
  // One value (nanoseconds since 2000-01-01 UTC). The first one opens the
  // file, the first of a channel adds that channel to it.
  void SaveValue(int ID, std::int64_t time, float value) override;
  // Labels the channels, closes the file and adds it to the controller's
  // read-out files. Nothing when no file is open.
  void FinishSave() override;
  // Drops the open file; nothing of it stays on the disk.
  void AbortSave() override;

  bool IsOpened() const { return FOpened; }
  const std::string& Path() const { return FPath; }

 private:
  void Open(std::int64_t time);

  std::unique_ptr<TZuvZipWriteFile> FZIP;
  bool FOpened = false;
  std::string FPath;
  TFileChannelList FFileChannelList;
};

}  // namespace zuv
