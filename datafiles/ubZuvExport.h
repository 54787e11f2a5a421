// The export job: chosen channels of one or more data files merged by time
// into one CSV text file or one XLSX workbook, in a worker thread of its
// own, with progress, cancel and a finished report.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/ubZuvExportTypes.h"

namespace zuv::datafiles {

// The failures of an export that become its error text.
class EZuvExport : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One channel of an opened data file as the export sees it.
struct TExportChannelDesc {
  std::int32_t ID = 0;
  std::string Name, Unit, ZuvName, ZuvModel, ZuvSN;
  bool HasRange = false;
  std::int64_t Amount = 0, StartNs = 0, EndNs = 0;
};

// An opened data file. The .zuvrec reader stands behind it in the program;
// tests hand in values from memory.
class IExportDataFile {
 public:
  virtual ~IExportDataFile() = default;
  virtual std::vector<TExportChannelDesc> ReadChannels() = 0;
  virtual bool GetRangeInfo(std::int64_t& amount, std::int64_t& tmin, std::int64_t& tmax) = 0;
  // The number of block infos of the channel (at least 1), or -1 when its
  // block information cannot be read.
  virtual std::int64_t CountDataInfos(std::size_t channelIndex) = 0;
  virtual bool BeginReadout() = 0;
  virtual bool GetNextValue(std::size_t channelIndex, std::int64_t& time, float& value, bool& newBlock) = 0;
};

struct TExportFileSource {
  std::function<bool(const std::string& path)> Exists;
  // nullptr when the file does not open as a data file; throws for a
  // damaged one.
  std::function<std::unique_ptr<IExportDataFile>(const std::string& path)> Open;
};

class TZuvExportJob;
using TZuvExportProgressEvent =
    std::function<void(TZuvExportJob& sender, std::int64_t current, std::int64_t total, const std::string& message)>;
using TZuvExportFinishedEvent = std::function<void(TZuvExportJob& sender, const std::string& error)>;

class TZuvExportJob {
 public:
  explicit TZuvExportJob(const TZuvExportOptions& AOptions);
  virtual ~TZuvExportJob();
  TZuvExportJob(const TZuvExportJob&) = delete;
  TZuvExportJob& operator=(const TZuvExportJob&) = delete;

  TZuvExportFileList& Files() { return FFiles; }
  const TZuvExportOptions& Options() const { return FOptions; }
  TZuvExportTimeRange TimeRange;
  TZuvExportProgressEvent OnProgress;
  TZuvExportFinishedEvent OnFinished;
  // Hands a call to the main thread (the GUI's queued call); without it the
  // callbacks of an asynchronous job run in its worker thread.
  std::function<void(std::function<void()>)> QueueToMain;
  TExportFileSource Source;
  TZuvSystemFormats System;
  // The CREATOR row: the program file's name and its version.
  std::string CreatorName;
  std::string CreatorVersion;
  // Rows of one sheet (lowered by tests).
  std::int64_t XlsxRowLimit = 1'048'576;
  // Threads that deflate the sheet; 0: one per core, at most four. The
  // package is the same for any number.
  int XlsxDeflateThreads = 0;

  const std::string& LastError() const { return FLastError; }
  bool IsRunning() const { return FIsRunning.load(); }
  // The path written by the last run (empty before).
  const std::string& OutputPath() const { return FOutputPath; }

  // Throws EZuvExport("Export job is already running.") while it runs.
  void ExecuteAsync();
  void CancelAsync();
  void CancelClick() { if (IsRunning()) CancelAsync(); }
  // Runs the export in the calling thread (progress called at once).
  void ExecuteSync();
  bool Validate(std::string& AErrorMessage) const;
  bool IsCancelled() const;
  // Waits until the worker has ended.
  void WaitFor();

 protected:
  virtual void RunExport();
  virtual void ExportToCSV();
  virtual void ExportToXLSX();
  virtual void ExportToJSON();
  virtual void ExportToXML();

  void DoProgress(std::int64_t current, std::int64_t total, const std::string& message);

 private:
  friend class TExportRun;
  void RunInThread();

  TZuvExportFileList FFiles;
  TZuvExportOptions FOptions;
  std::string FLastError;
  std::string FOutputPath;
  std::atomic<bool> FIsRunning{false};
  std::atomic<bool> FIsAsync{false};
  std::atomic<bool> FCancelRequested{false};
  std::thread worker_;
  // Read and cleared on the main thread only: queued calls run there.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};


// The data files (.zuvrec) through the container reader: what a job reads
// unless it is given another source.
TExportFileSource ZuvrecFileSource();

// Texts of the export.
inline constexpr const char* kExportCancelled = "Cancelled by user";
inline constexpr const char* kExportNotSupported = "This export format is not supported.";
inline constexpr const char* kExportSeparatorClash = "The decimal separator must differ from the field delimiter.";
inline constexpr std::int64_t kXlsxMaxRows = 1'048'576;
inline constexpr std::int64_t kXlsxMaxColumns = 16'384;

}  // namespace zuv::datafiles
