/*
 * Reads chosen channels of data files into new loggers, with one thread per logger, and collects
 * the outcome through messages. Start builds a session and launches its threads; they post maxima,
 * block steps and a final done message to the sink, and Handle counts these until the last thread
 * has reported. Then the loggers go to the Finished hook, or are dropped if the load was cancelled
 * or replaced. The session's cancel flag is what stops the threads early. TViewerFileLoads takes
 * no lock, so the sink has to carry messages over to the thread that calls Start and Handle.
 */
#include "datafiles/viewer/ubViewerFileLoad.h"

#include <algorithm>
#include <exception>

#include "core/ubZuvZip.h"
#include "datafiles/chart/ubChartStyle.h"

namespace zuv::datafiles {

// ---- loader thread ----------------------------------------------------------------------------------

TZuvZipFileAddToViewer::TZuvZipFileAddToViewer(TViewerLoadSink sink, std::string filePath,
                                               std::shared_ptr<TViewerSensorList> logger, TViewerSessionRef session,
                                               std::int64_t startTime, std::int64_t endTime)
    : FSink(std::move(sink)),
      FFilePath(std::move(filePath)),
      FLogger(std::move(logger)),
      FSession(std::move(session)),
      FStart(startTime),
      FEnd(endTime) {
  // Started in the body, when all members that Load reads are set. Without a sink no thread runs
  // and WaitFor returns at once.
  if (FSink) FThread = std::thread([this] { Load(); });
}

// Joins without asking the thread to stop, so cancel or terminate first if the wait should be
// short. Destroying a std::thread that is still joinable would end the program.
TZuvZipFileAddToViewer::~TZuvZipFileAddToViewer() { WaitFor(); }

void TZuvZipFileAddToViewer::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

bool TZuvZipFileAddToViewer::LoadCancelled() const { return FTerminated.load() || (FSession && FSession->IsCancelled()); }

// Runs on the loader's thread, and loaders of several files may call their copies of the sink at
// the same time.
void TZuvZipFileAddToViewer::Post(std::int32_t kind, std::int64_t value, std::string error) {
  if (!FSession || !FSink) return;
  TViewerLoadMessage m;
  m.SessionID = FSession->GetSessionID();
  m.Kind = kind;
  m.Value = value;
  m.LoggerID = FLogger ? FLogger->ID : -1;
  m.Error = std::move(error);
  FSink(std::move(m));
}

// No exception from reading may leave this method, since one that escapes a thread ends the
// program. The done message follows success, failure and cancellation alike, because Handle needs
// one from each thread to finish the session.
std::string TZuvZipFileAddToViewer::Load() {
  std::string error;
  try {
    TZuvZipReadFile reader;
    if (!reader.OpenFile(FFilePath)) {
      error = "the file is not a data file";
    } else {
      reader.ReadChannels();
      LoadChannels(reader);
    }
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "unknown error";
  }
  // A failure is reported with its reason; the points read so far stay.
  Post(vlkDone, error.empty() ? kViewerLoadOk : kViewerLoadFailed, error);
  return error;
}

// Counts only the blocks that GetBlockCount finds for the range, so the maximum fits a partial
// load. A cancel leaves the list short, which does no harm as Handle ignores maxima of a cancelled
// session.
std::int64_t TZuvZipFileAddToViewer::CountBlocksInRange(TZuvZipChannel& channel) {
  if (!channel.BeginReadoutDataInfo()) return 0;
  std::vector<TZuvZipChannelDataInfo> infos;
  TZuvZipChannelDataInfo info;
  while (!LoadCancelled() && channel.GetNextDataInfo(info)) infos.push_back(info);
  return GetBlockCount(infos, FStart, FEnd);
}

void TZuvZipFileAddToViewer::LoadChannels(TZuvZipReadFile& reader) {
  if (!FLogger) return;
  const bool ranged = Ranged();
  // Maxima first, so the overlay counts against the whole load.
  for (std::size_t c = 0; c < reader.ChannelCount(); ++c) {
    if (LoadCancelled()) return;
    TZuvZipChannel& channel = *reader.Channel(c);
    for (const auto& s : FLogger->Sensors)
      if (s->ChannelID == channel.ID) Post(vlkAddMaximum, ranged ? CountBlocksInRange(channel) : channel.GetBlockCount());
  }
  for (std::size_t c = 0; c < reader.ChannelCount(); ++c) {
    if (LoadCancelled()) return;
    TZuvZipChannel& channel = *reader.Channel(c);
    TZuvViewerSensor* sensor = FLogger->FindByChannel(channel.ID);
    if (!sensor || !sensor->LineSeries) continue;
    channel.BeginReadout();
    // The readout may begin before the start time, so the loop still skips earlier values. With a
    // range of 100 to 200, the times 90, 100, 150, 200, 210 store the middle three, and 210 ends
    // the reading.
    if (ranged) channel.SetReadoutTime(FStart);
    std::int64_t amount = 0, tmin = 0, tmax = 0;
    if (!channel.GetRangeInfo(amount, tmin, tmax) || amount <= 0) continue;
    std::vector<std::int64_t> times;
    std::vector<float> values;
    times.reserve(static_cast<std::size_t>(std::min<std::int64_t>(amount, 1LL << 31)));
    values.reserve(times.capacity());
    // What was read stays in the series, also when the file breaks.
    const auto flush = [&] {
      // Points gather in local vectors and enter the series in one step. The vectors are moved
      // from, so each path through the loop below calls this once.
      sensor->LineSeries->Assign(std::move(times), std::move(values));
      sensor->LineSeries->ShrinkToFit();
    };
    try {
      std::int64_t t = 0;
      float v = 0;
      bool newBlock = false;
      bool first = true;
      while (channel.GetNextValue(t, v, newBlock)) {
        if (LoadCancelled()) break;
        // A positioned readout starts inside its block: that block counts.
        if (newBlock || first) Post(vlkBlockRead, 0);
        first = false;
        if (ranged && t < FStart) continue;
        if (ranged && t > FEnd) break;
        // Times that go back (a damaged file) are held in order by Assign.
        times.push_back(t);
        values.push_back(v);
      }
    } catch (...) {
      // Keeps the points read before the error, then passes it on to Load, which reports the
      // reason. The remaining channels of this file are not read.
      flush();
      throw;
    }
    flush();
  }
}

TViewerFileLoadSession::~TViewerFileLoadSession() {
  for (auto& t : Threads) t->WaitFor();
  Threads.clear();
}

// ---- the open loads ------------------------------------------------------------------------------

TViewerFileLoads::TViewerFileLoads(TViewerLoadSink sink, THooks hooks) : FSink(std::move(sink)), FHooks(std::move(hooks)) {}

// All sessions are told to stop before any is waited for, so their threads wind down side by side
// instead of one after another.
TViewerFileLoads::~TViewerFileLoads() {
  for (auto& s : FFileLoadSessions) {
    s->FSession->Cancel();
    for (auto& t : s->Threads) t->Terminate();
  }
  FFileLoadSessions.clear();  // each waits for its threads before its loggers go
}

TViewerSessionRef TViewerFileLoads::NewOperationSession() {
  return std::make_shared<TViewerOperationSession>(++FNextOperationSessionID);
}

// A cancelled load is still returned here until its last thread has reported or another load
// replaces it.
const TViewerFileLoadSession* TViewerFileLoads::ActiveSession() const {
  for (const auto& s : FFileLoadSessions)
    if (s->SessionID() == FActiveFileLoadSessionID) return s.get();
  return nullptr;
}

// Entries with the same file name share one logger, so files A, B, A give two loggers and two
// threads. Returns false when no entry is usable, and a load already running then goes on
// untouched.
bool TViewerFileLoads::Start(const TSelectedFiles& files, bool withRange) {
  auto session = std::make_unique<TViewerFileLoadSession>();
  session->FSession = NewOperationSession();
  for (const auto& file : files) {
    if (!file) continue;
    TViewerSensorList* logger = session->Loggers.findLoggerByFileName(file->FileName);
    if (!logger) {
      session->Loggers.Append(std::make_shared<TViewerSensorList>(static_cast<std::int32_t>(session->Loggers.Count()),
                                                                   file->FileName, file->SelStartTime,
                                                                   file->SelEndTime));
      logger = session->Loggers.Items().back().get();
    }
    for (const TZuvZipFileChannelInfoRecord& ch : file->Channels) {
      auto sensor = std::make_unique<TZuvViewerSensor>(static_cast<std::int32_t>(ch.ChannelID), ch.Name, ch.ValueUnit,
                                                       std::string(kChartDefaultNumberFormat));
      if (withRange) sensor->BlockCount = GetBlockCount(ch.BlockInfoList, file->SelStartTime, file->SelEndTime);
      logger->Add(std::move(sensor));
    }
  }
  if (session->Loggers.Empty()) return false;
  // The load this one replaces is never shown: its threads stop reading.
  CancelActive();
  // Each thread starts in its constructor, so the count, the active ID and the stored session must
  // be in place before the loop below creates the first one.
  session->PendingCount = static_cast<std::int32_t>(session->Loggers.Count());
  FActiveFileLoadSessionID = session->SessionID();
  FPosition = FMaximum = 0;
  TViewerFileLoadSession* s = session.get();
  FFileLoadSessions.push_back(std::move(session));
  for (const auto& logger : s->Loggers.Items()) {
    const std::int64_t t1 = withRange ? logger->t1 : -1;
    const std::int64_t t2 = withRange ? logger->t2 : -1;
    s->Threads.push_back(std::make_unique<TZuvZipFileAddToViewer>(FSink, logger->Name, logger, s->FSession, t1, t2));
  }
  return true;
}

TViewerFileLoadSession* TViewerFileLoads::FindFileLoadSession(std::int32_t id) {
  for (auto& s : FFileLoadSessions)
    if (s->SessionID() == id) return s.get();
  return nullptr;
}

// Erasing destroys the session and joins its threads; the pointer passed in is invalid afterwards.
void TViewerFileLoads::RemoveSession(TViewerFileLoadSession* session) {
  auto it = std::find_if(FFileLoadSessions.begin(), FFileLoadSessions.end(),
                         [session](const auto& p) { return p.get() == session; });
  if (it != FFileLoadSessions.end()) FFileLoadSessions.erase(it);
}

void TViewerFileLoads::Handle(const TViewerLoadMessage& m) {
  TViewerFileLoadSession* session = FindFileLoadSession(m.SessionID);
  // A message whose session is already gone is dropped.
  if (!session) return;
  const bool active = session->SessionID() == FActiveFileLoadSessionID;
  switch (m.Kind) {
    case vlkDone:
      if (m.Value == kViewerLoadFailed) {
        for (const auto& l : session->Loggers.Items())
          if (l->ID == m.LoggerID) l->LoadError = m.Error.empty() ? std::string("unknown error") : m.Error;
      }
      // One count per logger: with three files it goes 3, 2, 1, 0, and the last report ends the
      // session. A failed file counts as well, so the others are still shown. A replaced session
      // is removed without calling a hook.
      if (--session->PendingCount < 1) {
        if (active)
          FinishFileLoadSession(session);
        else
          RemoveSession(session);
      }
      break;
    case vlkBlockRead:
      // Position and maximum belong to the active load alone; late messages of a replaced one must
      // not move its progress.
      if (active && !session->FSession->IsCancelled()) {
        ++FPosition;
        if (FHooks.Progress) FHooks.Progress(FPosition, FMaximum);
      }
      break;
    case vlkAddMaximum:
      if (active && !session->FSession->IsCancelled()) {
        FMaximum += m.Value;
        if (FHooks.Progress) FHooks.Progress(FPosition, FMaximum);
      }
      break;
    default:
      break;
  }
}

void TViewerFileLoads::FinishFileLoadSession(TViewerFileLoadSession* session) {
  // Cleared before the hooks run, so a hook that starts another load finds none active.
  FActiveFileLoadSessionID = -1;
  if (session->FSession->IsCancelled()) {
    RemoveSession(session);
    if (FHooks.Cancelled) FHooks.Cancelled();
    return;
  }
  // The loggers are moved out first because removing the session destroys whatever it still holds.
  TViewerLoggerList loggers = std::move(session->Loggers);
  session->Loggers.Clear();
  RemoveSession(session);  // its threads have all reported: joining is short
  if (FHooks.Finished) FHooks.Finished(std::move(loggers));
}

// Only sets the flag. The session stays until its threads have reported, and the Cancelled hook
// runs then, unless Start has made another session active meanwhile.
bool TViewerFileLoads::CancelActive() {
  TViewerFileLoadSession* s = FindFileLoadSession(FActiveFileLoadSessionID);
  if (!s) return false;
  s->FSession->Cancel();
  return true;
}

}  // namespace zuv::datafiles
