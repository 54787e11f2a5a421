// Loading data files into the viewer without a toolkit: operation sessions
// with an atomic cancel, one loader thread per file that builds each
// channel's series (points and pyramid) in that thread, and the bookkeeping
// of the open loads on the GUI thread: block counts for the busy overlay,
// reports of replaced loads dropped, the loggers of the active load handed
// over when its last thread is done.
//
// Times stay data-file time (UTC ns) from the file to the chart; only the
// chart's labels and the cursor text are local.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/ubFileTimeSelection.h"
#include "datafiles/viewer/ubViewerModel.h"

namespace zuv::datafiles {

// One long operation of the viewer (a file load, the live start, the live
// export); the view and every thread of it hold it. Never un-cancelled.
class TViewerOperationSession {
 public:
  explicit TViewerOperationSession(std::int32_t id) : FSessionID(id) {}
  void Cancel() { FCancelled.exchange(1); }
  bool IsCancelled() const { return FCancelled.load() != 0; }
  std::int32_t GetSessionID() const { return FSessionID; }

 private:
  const std::int32_t FSessionID;
  std::atomic<std::uint32_t> FCancelled{0};
};
using TViewerSessionRef = std::shared_ptr<TViewerOperationSession>;

// A report of a loader thread to the view. It travels by value (a queued
// call carrying the record), so it can be neither lost in transit nor leaked.
enum TViewerLoadKind : std::int32_t { vlkDone = 0, vlkBlockRead = 1, vlkAddMaximum = 2 };
inline constexpr std::int64_t kViewerLoadOk = 0;
inline constexpr std::int64_t kViewerLoadFailed = 2;
struct TViewerLoadMessage {
  std::int32_t SessionID = 0;
  std::int32_t Kind = vlkDone;
  std::int64_t Value = 0;
  // Done and failed: the logger (its file) and the reason.
  std::int32_t LoggerID = -1;
  std::string Error;
};
// Delivers a report to the GUI thread; never runs the receiver in the
// calling thread.
using TViewerLoadSink = std::function<void(TViewerLoadMessage)>;

// One thread per file: reads the channels of the logger's sensors (in the
// span [start, end] unless both are -1) into their series. The thread
// starts at construction; the destructor waits for it.
class TZuvZipFileAddToViewer {
 public:
  TZuvZipFileAddToViewer(TViewerLoadSink sink, std::string filePath, std::shared_ptr<TViewerSensorList> logger,
                         TViewerSessionRef session, std::int64_t startTime, std::int64_t endTime);
  ~TZuvZipFileAddToViewer();
  TZuvZipFileAddToViewer(const TZuvZipFileAddToViewer&) = delete;
  TZuvZipFileAddToViewer& operator=(const TZuvZipFileAddToViewer&) = delete;
  void Terminate() { FTerminated = true; }
  void WaitFor();

  // The work of the thread, callable in the caller's thread (benchmarks).
  // Returns "" or the reason the file failed.
  std::string Load();

 private:
  bool LoadCancelled() const;
  void Post(std::int32_t kind, std::int64_t value, std::string error = {});
  void LoadChannels(TZuvZipReadFile& reader);
  std::int64_t CountBlocksInRange(TZuvZipChannel& channel);
  bool Ranged() const { return FStart != -1 && FEnd != -1; }

  TViewerLoadSink FSink;
  std::string FFilePath;
  std::shared_ptr<TViewerSensorList> FLogger;
  TViewerSessionRef FSession;
  std::int64_t FStart, FEnd;
  std::atomic<bool> FTerminated{false};
  std::thread FThread;
};

// A load: its session, the loggers being loaded, the threads that have not
// yet reported done, and the threads themselves.
struct TViewerFileLoadSession {
  TViewerSessionRef FSession;
  TViewerLoggerList Loggers;
  std::int32_t PendingCount = 0;
  std::vector<std::unique_ptr<TZuvZipFileAddToViewer>> Threads;
  std::int32_t SessionID() const { return FSession->GetSessionID(); }
  // Threads end before the loggers they fill go.
  ~TViewerFileLoadSession();
};

// The open loads of a viewer (GUI thread). The view supplies the sink and
// hooks; everything here is testable without windows.
class TViewerFileLoads {
 public:
  struct THooks {
    // Active, not cancelled load: a block was read or the maximum grew.
    std::function<void(std::int64_t position, std::int64_t maximum)> Progress;
    // The active load ended: its loggers (files that failed carry their
    // LoadError), ready to be shown.
    std::function<void(TViewerLoggerList loggers)> Finished;
    // The active load ended after a cancel: nothing of it is shown.
    std::function<void()> Cancelled;
  };

  explicit TViewerFileLoads(TViewerLoadSink sink, THooks hooks);
  ~TViewerFileLoads();  // cancels every load and waits for its threads
  TViewerFileLoads(const TViewerFileLoads&) = delete;
  TViewerFileLoads& operator=(const TViewerFileLoads&) = delete;

  // The next session id: 1, 2, 3, ... (shared with the other operations).
  TViewerSessionRef NewOperationSession();

  // Builds one logger per file with one sensor per chosen channel and
  // starts a thread per logger; the new load becomes the active one and the
  // one it replaces is cancelled. False (nothing started) without files.
  bool Start(const TSelectedFiles& files, bool withRange);
  // A report of a thread.
  void Handle(const TViewerLoadMessage& message);
  // Cancels the active load; false when there is none.
  bool CancelActive();

  std::int32_t ActiveSessionID() const { return FActiveFileLoadSessionID; }
  std::size_t OpenSessions() const { return FFileLoadSessions.size(); }
  std::int64_t Position() const { return FPosition; }
  std::int64_t Maximum() const { return FMaximum; }
  // The loggers of the active load (for its settings rows before it ends).
  const TViewerFileLoadSession* ActiveSession() const;

 private:
  TViewerFileLoadSession* FindFileLoadSession(std::int32_t id);
  void RemoveSession(TViewerFileLoadSession* session);
  void FinishFileLoadSession(TViewerFileLoadSession* session);

  TViewerLoadSink FSink;
  THooks FHooks;
  std::int32_t FNextOperationSessionID = 0;
  std::int32_t FActiveFileLoadSessionID = -1;
  std::vector<std::unique_ptr<TViewerFileLoadSession>> FFileLoadSessions;
  std::int64_t FPosition = 0, FMaximum = 0;
};

}  // namespace zuv::datafiles
