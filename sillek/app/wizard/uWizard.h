// The rules of the card reader's wizard window: which page follows which
// action, the rows of the record tree and of the channel list, the time
// window of a save, the proposed output file and the writer of each output
// type. The window binds them; nothing here knows a widget.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sillek/common/uTools.h"

namespace sillek {

class TRecInfoList;
class TBufferDataList;
class TExtCard;

// Page indexes of the notebook.
enum TWizardPage : int {
  wpStart = 0,
  wpInfo = 1,      // record tree
  wpFinish = 2,
  wpProgress = 3,
  wpReport = 4,
  wpSave = 5,
  wpChannels = 7,
  wpTime = 8,
  wpOptions = 10,
  wpShock = 11,
};

enum class TWizardEvent {
  Start,           // Start on page 0 with a chosen container
  Report,          // Report on page 0
  ReportOK,
  WorkerStarted,   // a scan or decode worker reports its start
  ScanDone,
  DecodeDone,      // decode done (shock recording: see TWizardState)
  WorkerFailed,    // any worker's error or cancel
  InfoNext,        // Next on the record tree with a chosen recording
  ReadNewly,
  ShockNext,       // Next on the shock page (Kestrom or standard)
  Directory,       // "Directory" on pages 2, 7 and 11
  Back,            // Back on 7 (shock only), 8 and 10
  Next,            // Next on 7; on 8 and 10 after a confirmed save dialog
  SaveDone,
  Repeat,
};

struct TWizardState {
  bool ZuvShock = false;      // the decoded recording is a shock recording
  bool ShockKestrom = false;  // the shock page's choice
  bool ChannelChosen = true;  // at least one channel row checked (page 7)
};

// The page after `event` on `page`; nullopt when the event does not apply
// there (the page stays).
std::optional<TWizardPage> NextPage(TWizardPage page, TWizardEvent event, const TWizardState& state);

// A decoded recording takes the shock path (shock page, shock file) only
// when its pages carry the shock flag and its family records shock data:
// the ZUV710 and the ZUV72. The same header bit marks an extended page
// header on the ZUV610C and the channel-list families, which hold no shock
// data at all.
bool IsShockRecording(std::uint16_t classCode, bool shockFlag);

// ---- titles
// The application's title while no worker reports progress.
constexpr const char* kApplicationTitle = "Sillek ";
// The program title: the "ZUV" text, " Sillek " and the program file's
// version text.
std::string ProgramTitle(const std::string& zuvText, const std::string& versionText);
// The window caption: the program title, " [64]", two blanks, then " *"
// when values are not range-checked and " [name]" while a debug mode is on
// (an empty name: none).
std::string CaptionText(const std::string& title, bool checkRange, const std::string& debugModeName);
// The application's title for a worker's progress: the percent and " %";
// nullopt outside 0..100, where the title stays as it is.
std::optional<std::string> ProgressTitle(std::int64_t percent);

// Output types.
enum TCutFileType : int { cftZuv = 0, cftMat = 1, cftBin = 2, cftZuvShock = 3, cftBin2 = 4, cftZuvRec = 5 };
std::string OutputExtension(int type);

// ---- record tree
struct TTreeRow {
  enum Kind { Logger, SelectAll, Record } kind = Record;
  std::string Caption, time, pages, pos;
  std::int32_t rec_no = -1;  // index in the recording list; -1 for the other kinds
  bool decodable = true;     // a recording whose class no decoder reads cannot be chosen
  int parent = -1;           // row index of the parent
};
// Rows in tree order: per logger (a change of the card serial number) a
// logger row and a "Select all" row, then its recordings. Every serial
// number, 0xFFFFFFFF included, starts a logger of its own.
// Pages are the clusters of a recording on `card` (both parts of one that
// wraps round the card's end).
std::vector<TTreeRow> BuildRecordTreeRows(const TRecInfoList& list, const TExtCard& card,
                                          const std::string& selectAllText, const std::string& notReadableMark);
// The directory list's lines: logger caption;start time;pages;position.
std::vector<std::string> DirectoryListLines(const std::vector<TTreeRow>& rows);
// Marks as Selected the checked recordings under the chosen logger; false
// when nothing was chosen (then nothing is selected).
bool SelectRecords(TRecInfoList& list, const std::vector<TTreeRow>& rows, int loggerRow,
                   const std::vector<bool>& checked);

// ---- channel list
struct TChannelRow {
  std::string sn, name, unit, count;
  std::int64_t values = 0;
};
std::vector<TChannelRow> BuildChannelRows(const TBufferDataList& read);
constexpr std::int64_t kBigDataHint = 10'000'000;
bool ShowBigDataHint(const std::vector<TChannelRow>& rows);

// ---- time window
struct TTimeWindow {
  bool on = false;
  std::int64_t start = 0, end = 0;  // ticks; both 0 when off
};
// Begin and end in seconds after the first value; invalid texts count as
// 0 before they get here. Begin below 0 is 0, end below begin is begin,
// end above the span is the span.
TTimeWindow ClampTimeWindow(double beginSeconds, double endSeconds, std::int64_t first, std::int64_t last);
// The end box's first value: the span in seconds plus one millisecond.
double InitialEndSeconds(std::int64_t first, std::int64_t last);

// ---- output file
// The proposal for the first selected recording: folder, prefix, serial
// number, "x" for several loggers, start time; made unique by "_1" ..
// "_99". Only the name: nothing is created.
std::optional<TFileNameEx> ProposeOutputFile(int type, std::int64_t start, const TRecInfoList& list,
                                             std::uint32_t sn, bool multiple, const std::string& fileDir,
                                             const std::string& prefix);

}  // namespace sillek
