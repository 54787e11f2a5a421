// The rules of the Dataloggers view without widgets: button states,
// connection-log lines, tile lines, the read-out request bookkeeping, the
// recording warning, the live start and which failed orders are shown.
#include <gtest/gtest.h>

#include <vector>

#include "core/ucLanguage.h"
#include "core/ucMarkup.h"
#include "shell/ubDataloggers.h"

namespace zuv::shell {
namespace {

// Checks the decision code behind the view by calling plain functions and small state objects with
// hand-made input. Stateless rules are tested with tables of cases. The read-out queue, the
// recording warning and the live start are driven through sequences of calls, so there each check
// depends on the steps before it. The expected texts are English literals, so SetUp selects
// English before each test and TearDown returns to the default language, because the setting
// outlives the fixture object.
class DataloggersRules : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguage(LANG_ENGLISH); }
  void TearDown() override { SetLanguage(GetDefaultLanguage()); }
};

// Each case compares all eight flags at once. Most inputs are copies of idle, the logger that
// allows everything except Apply, so a variant shows just the fields that it changes.
TEST_F(DataloggersRules, ButtonStatesFollowSelectionAndState) {
  TButtonInput idle;
  idle.canAccess = true;
  idle.canRead = true;
  TButtonInput recording = idle;
  recording.recordRunning = true;
  // canRead is an input of its own, so the test sets it next to recordRunning. The expected result
  // turns Start, Readout and Format off, while RealTime and Setup stay on.
  recording.canRead = false;
  TButtonInput unknown = idle;
  unknown.recordStateKnown = false;
  TButtonInput live = idle;
  live.busy = true;  // a live-value poll: busy, not in the foreground
  TButtonInput reading = idle;
  // Foreground work sets both flags, a live poll sets busy alone. With busy alone Start and Stop
  // stay on; with busyForeground they go off, even though the second logger in that selection is
  // idle.
  reading.busy = reading.busyForeground = true;
  TButtonInput changed = idle;
  changed.hasChanges = true;
  // Starts from a fresh input, so canAccess is not set here. Changes and readability are set on
  // purpose: Apply, Readout and Format must still be off for a virtual logger.
  TButtonInput virt;
  virt.isVirtual = true;
  virt.hasChanges = true;
  virt.canRead = true;

  // sel is the whole selection. Setup shows why its size matters: it is off for none, on for one
  // idle logger and off for two. Virtual is expected on in each case, even with nothing selected.
  struct Case {
    const char* name;
    std::vector<TButtonInput> sel;
    TButtonStates want;
  };
  // Start, Stop, Apply, Virtual, RealTime, Setup, Readout, Format
  const Case cases[] = {
      {"nothing selected", {}, {false, false, false, true, false, false, false, false}},
      {"one idle logger", {idle}, {true, true, false, true, true, true, true, true}},
      {"two idle loggers", {idle, idle}, {true, true, false, true, true, false, true, true}},
      {"a recording logger", {recording}, {false, true, false, true, true, true, false, false}},
      {"recording state unknown", {unknown}, {false, true, false, true, true, true, true, true}},
      {"live poll running", {live}, {true, true, false, true, false, true, false, true}},
      {"read-out running", {reading, idle}, {false, false, false, true, false, false, false, true}},
      {"changes to apply", {changed}, {true, true, true, true, true, true, true, true}},
      {"virtual logger only", {virt}, {false, false, false, true, true, true, false, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeButtonStates(c.sel), c.want) << c.name;
}

// One port object serves all cases, and each row overwrites the fields it depends on. The rows pin
// the retry limit: 9 still prints "(Retrying...:9)", 10 prints that no further attempts follow,
// and 0 adds no retry text.
TEST_F(DataloggersRules, ConnectionLogLines) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 131 and month 2 must come out as 2031/03
  // in the prefix.
  t.tm_year = 2031 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 1;
  TZuvPort p;
  p.comport = "/dev/ttyUSB0";
  p.id_sn = 4711;
  struct Case {
    TZuvPortError error;
    int retries;
    std::uint16_t cls;
    bool removal;
    bool withSn;
    std::string tail;
  };
  const Case cases[] = {
      {mpeOK, 0, 0, false, true, "Serial number-4711 (/dev/ttyUSB0): Connected successfully."},
      {mpeOK, 0, 0, true, true, "Serial number-4711 (/dev/ttyUSB0): COM port disconnected. Device will be removed."},
      {mpeUNKNOWN, 0, 0, false, false, "COM port /dev/ttyUSB0: Unknown error."},
      {mpePORT, 9, 0, false, false, "COM port /dev/ttyUSB0: Could not open COM port. (Retrying...:9)"},
      {mpePORT, 10, 0, false, false,
       "COM port /dev/ttyUSB0: Could not open COM port. Maximum number of attempts reached. No further attempts "
       "will be made."},
      {mpeCOM, 1, 0, false, false, "COM port /dev/ttyUSB0: Unknown error. (Retrying...:1)"},
      {mpeCOM, 10, 0, false, false,
       "COM port /dev/ttyUSB0: Unknown error. Maximum number of attempts reached. No further attempts will be made."},
      {mpeCLASS, 0, 0x6617, false, true, "Serial number-4711 (/dev/ttyUSB0): Unsupported device type. (26135)!"},
  };
  for (const Case& c : cases) {
    p.error = c.error;
    p.retry_counter = c.retries;
    // The class is printed in decimal: 0x6617 is 6*4096 + 6*256 + 1*16 + 7 = 26135.
    p.id_class = c.cls;
    // A serial number of 0 makes the line name the COM port alone. With 4711 the line opens with
    // the serial number and puts the port in brackets.
    p.id_sn = c.withSn ? 4711 : 0;
    EXPECT_EQ(ConnectionLogLine(t, p, c.removal), "[2031/03/07-09:05:01]: " + c.tail);
  }
}

// " free" is added to a real amount but not to the word "Unknown", which is recognised in any
// letter case and keeps its spelling. An empty text leaves the bare label without a trailing
// blank.
TEST_F(DataloggersRules, MemoryAndInfoLines) {
  const std::pair<std::string, std::string> cases[] = {
      {"75%", "[B]Memory:[/B] 75% free"},
      {"Unknown", "[B]Memory:[/B] Unknown"},
      {"uNKNOWN", "[B]Memory:[/B] uNKNOWN"},
      {"", "[B]Memory:[/B]"},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(FormatMemoryLine(text), want) << text;
  // A logger's own text never becomes markup.
  const std::string html = MarkupToRichText(FormatInfoLine("Name", "[B]x[/B] [COLOR=#ff0000]y"));
  // Offset 0 holds the label's own bold tag, so the search starts behind it; a hit from there on
  // could only come from the logger's text.
  EXPECT_EQ(html.find("<b>", 3), std::string::npos) << html;
  EXPECT_EQ(html.find("<span"), std::string::npos) << html;
  // rfind limited to position 0 is a prefix test: it gives 0 only if the line begins with the
  // label.
  EXPECT_EQ(html.rfind("<b>Name:</b> ", 0), 0u) << html;
}

TEST_F(DataloggersRules, SecondPressTakesOverAWaitingLogger) {
  TReadoutQueue q;
  // Press returns the loggers whose record list must be requested now, which is not always the
  // whole selection, as the second press shows.
  EXPECT_EQ(q.Press({1, 2}), (std::vector<int>{1, 2}));
  // Logger 1 answered; logger 2 still waits when Readout is pressed again.
  EXPECT_FALSE(q.ListCompleted(1, true, false, false, true));
  EXPECT_EQ(q.Press({1, 2}), (std::vector<int>{1}));  // 2 needs no second list
  // The second press opened a request of its own. Logger 1 left Ready and logger 2 left Waiting of
  // the first one, so a logger belongs to one request at a time.
  ASSERT_EQ(q.Requests().size(), 2u);
  EXPECT_TRUE(q.Requests()[0].Ready.empty()) << "1 moved to the new request";
  EXPECT_TRUE(q.Requests()[0].Waiting.empty());
  // The empty request is still handed out once. Taking it removes it from the queue, so the next
  // TakeNext reaches the request that now holds both loggers.
  EXPECT_FALSE(q.TakeNext() == std::nullopt) << "the emptied first request goes";
  EXPECT_FALSE(q.ListCompleted(2, true, false, false, true));
  // The result is true on the answer after which no list is outstanding. The call before returned
  // false because logger 1 was still waiting.
  EXPECT_TRUE(q.ListCompleted(1, true, false, false, true));
  auto r = q.TakeNext();
  ASSERT_TRUE(r);
  // Ready follows the order in which the lists arrived, 2 before 1, and not the order of the
  // selection.
  EXPECT_EQ(r->Ready, (std::vector<int>{2, 1}));
  EXPECT_TRUE(q.Empty());
}

TEST_F(DataloggersRules, QueuedReadoutKeepsItsRequestUntilItEnds) {
  TReadoutQueue q;
  q.Press({1, 2});
  q.ListCompleted(1, true, false, false, true);
  q.ListCompleted(2, true, false, false, true);
  // The request leaves the queue while the caller works on it; PutBack returns it with the changes
  // made to Ready and QueuedDownloads.
  auto r = q.TakeNext();
  ASSERT_TRUE(r);
  q.ReadoutStarted();                 // logger 1 launched
  q.ReadoutStarted();                 // logger 2 queued
  // This entry ties logger 2 to the request. While it is there, TakeNext gives nothing, even
  // though Ready is empty; the completion of logger 2 releases it.
  r->QueuedDownloads.push_back(2);
  r->Ready.clear();
  q.PutBack(*r);
  q.ReadoutCompleted(1, false, false, true);
  EXPECT_FALSE(q.Finish()) << "a queued read-out is still to come";
  EXPECT_FALSE(q.TakeNext());
  q.ReadoutCompleted(2, false, false, true);
  EXPECT_TRUE(q.TakeNext()) << "the request is free again";
  auto f = q.Finish();
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->AskSwitch);
  EXPECT_TRUE(f->AllSucceeded);
  EXPECT_FALSE(q.Finish()) << "asked once";
}

TEST_F(DataloggersRules, FailuresAreReportedAndNoSuccessIsClaimed) {
  TReadoutQueue q;
  q.ReadoutStarted();
  q.ReadoutStarted();
  // The last argument says whether files were written. It is true for loggers 1 and 2, which leads
  // to AskSwitch, and false for logger 3 further down, which does not.
  q.ReadoutCompleted(1, false, false, true);
  q.AddFailure({777, "No valid answer"});
  q.ReadoutCompleted(2, false, false, true);  // it wrote the files it finished
  auto f = q.Finish();
  ASSERT_TRUE(f);
  ASSERT_EQ(f->Failures.size(), 1u);
  EXPECT_EQ(f->Failures[0].SN, 777u);
  EXPECT_TRUE(f->AskSwitch);
  // Both read-outs wrote files, yet one recorded failure is enough to withhold the success.
  EXPECT_FALSE(f->AllSucceeded);
  // A failure without any file still gets its error box.
  q.ReadoutStarted();
  q.AddFailure({778, "x"});
  q.ReadoutCompleted(3, false, false, false);
  f = q.Finish();
  ASSERT_TRUE(f);
  // The count is 1 and not 2, because the earlier Finish handed out the failure of 777 and cleared
  // it.
  EXPECT_EQ(f->Failures.size(), 1u);
  EXPECT_FALSE(f->AskSwitch);
}

// With neither files nor failures there is nothing to tell, so Finish stays empty although a
// read-out was started and completed.
TEST_F(DataloggersRules, NothingWrittenAsksNothing) {
  TReadoutQueue q;
  q.ReadoutStarted();
  q.ReadoutCompleted(1, true, false, false);  // answered as refused from the queue
  EXPECT_FALSE(q.Finish());
  EXPECT_TRUE(q.NothingToDo());
}

TEST_F(DataloggersRules, ARefusedReadOutIsNotAwaited) {
  TReadoutQueue q;
  q.Press({1, 2, 3});
  for (int id : {1, 2, 3}) q.ListCompleted(id, true, false, false, true);
  auto r = q.TakeNext();
  ASSERT_TRUE(r);
  // ReadoutStartOutcome does the counting itself, so ReadoutStarted is not called here. Its result
  // tells the caller whether the start has to be reported, which holds for the refused one alone.
  EXPECT_FALSE(q.ReadoutStartOutcome(*r, 1, TStartOutcome::launched));
  EXPECT_TRUE(q.ReadoutStartOutcome(*r, 2, TStartOutcome::refused)) << "reported";
  EXPECT_FALSE(q.ReadoutStartOutcome(*r, 3, TStartOutcome::queued));
  EXPECT_EQ(r->QueuedDownloads, (std::vector<int>{3}));
  // Launched and queued count, refused does not: three loggers give 2. If the refused one counted,
  // Finish would wait for a completion that never comes.
  EXPECT_EQ(q.CounterSelectedRecords(), 2);
  q.PutBack(*r);
  q.ReadoutCompleted(1, false, false, true);
  q.ReadoutCompleted(3, false, false, true);
  EXPECT_TRUE(q.TakeNext());
  EXPECT_TRUE(q.Finish()) << "the refused one holds nothing up";
}

TEST_F(DataloggersRules, ARecordingLoggerIsWarnedOfOncePerRequest) {
  // Two readings of the same logger. They differ in the cases where recording begins while the
  // user is still selecting.
  struct Logger {
    TReadoutFormatEligibility listed;    // when its list arrived
    TReadoutFormatEligibility selected;  // after the record selection
    bool ticked;
  };
  struct Case {
    const char* name;
    std::vector<Logger> loggers;
    std::vector<bool> offered, started;
    bool warnBefore, warnAfter;  // before and after the record selection
  };
  const Case cases[] = {
      {"one recording among readable ones",
       {{rfeAllowed, rfeAllowed, true}, {rfeRecording, rfeRecording, true}},
       {true, false}, {true, false}, true, false},
      {"started recording during the selection",
       {{rfeAllowed, rfeRecording, true}, {rfeAllowed, rfeAllowed, true}},
       {true, true}, {false, true}, false, true},
      {"recording with nothing ticked is not warned of",
       {{rfeAllowed, rfeRecording, false}}, {true}, {false}, false, false},
      {"two recording, one warning", {{rfeRecording, rfeRecording, true}, {rfeRecording, rfeRecording, true}},
       {false, false}, {false, false}, true, false},
      {"unavailable is left out silently", {{rfeUnavailable, rfeUnavailable, true}}, {false}, {false}, false, false},
      {"readable with nothing ticked still goes on", {{rfeAllowed, rfeAllowed, false}}, {true}, {true}, false, false},
  };
  for (const Case& c : cases) {
    TRecordListRequest r;
    std::vector<bool> offered, started;
    for (const Logger& l : c.loggers) offered.push_back(r.OfferList(l.listed));
    EXPECT_EQ(r.TakeRecordingWarning(), c.warnBefore) << c.name;
    // Taking the warning clears it. The check after the selection therefore sees only what the
    // second phase adds.
    EXPECT_FALSE(r.TakeRecordingWarning()) << c.name << ": given once";
    // Only the loggers offered reach the selection; the others never start.
    for (std::size_t i = 0; i < c.loggers.size(); ++i)
      started.push_back(offered[i] && r.StartAfterSelection(c.loggers[i].selected, c.loggers[i].ticked));
    // A logger not offered never reaches StartAfterSelection because of the short circuit. In the
    // first case the second logger is still recording, but it was warned of before, so no second
    // warning follows.
    EXPECT_EQ(r.TakeRecordingWarning(), c.warnAfter) << c.name;
    EXPECT_EQ(offered, c.offered) << c.name;
    EXPECT_EQ(started, c.started) << c.name;
  }
}

// Completed returns true on the last outstanding answer, provided at least one logger runs. For
// {true, false} the first answer leaves one open, and the second closes the count with one
// running, so the choice comes at index 1.
TEST_F(DataloggersRules, ChannelsAreChosenOnceEveryLiveStartHasAnswered) {
  struct Case {
    const char* name;
    int starts;
    std::vector<bool> answers;  // running or not, in the order they come
    int choiceAt;               // index of the answer that brings the choice, -1 none
  };
  const Case cases[] = {
      {"both run", 2, {true, true}, 1},
      {"the first fails", 2, {false, true}, 1},
      {"the last fails", 2, {true, false}, 1},
      {"none runs", 2, {false, false}, -1},
      {"one logger", 1, {true}, 0},
  };
  for (const Case& c : cases) {
    TLiveStart live;
    live.Begin();
    for (int i = 0; i < c.starts; ++i) live.Started();
    int at = -1;
    for (std::size_t i = 0; i < c.answers.size(); ++i)
      if (live.Completed(c.answers[i])) {
        EXPECT_EQ(at, -1) << c.name << ": asked twice";
        at = static_cast<int>(i);
      }
    EXPECT_EQ(at, c.choiceAt) << c.name;
  }
  // A logger that never answered does not hold up the next start.
  TLiveStart live;
  live.Begin();
  live.Started();
  live.Started();
  EXPECT_FALSE(live.Completed(true));
  // Begin drops the answer that is still open. Without that, the next start would raise the open
  // count to 2 and its single answer would not bring the choice.
  live.Begin();
  live.Started();
  EXPECT_TRUE(live.Completed(true));
}

// The two numbers behave as a count before and after the call. Growth from 0 to 1 with the last
// flag set means queued, an unchanged 1 with the flag means merged. Without the flag the order is
// refused, whatever the count.
TEST_F(DataloggersRules, StartOutcomes) {
  EXPECT_EQ(ClassifyStart(true, 0, 0, false), TStartOutcome::launched);
  EXPECT_EQ(ClassifyStart(false, 0, 1, true), TStartOutcome::queued);
  EXPECT_EQ(ClassifyStart(false, 1, 1, true), TStartOutcome::merged);
  EXPECT_EQ(ClassifyStart(false, 0, 0, false), TStartOutcome::refused);
  EXPECT_EQ(ClassifyStart(false, 2, 2, false), TStartOutcome::refused);
}

TEST_F(DataloggersRules, FailedOrdersTheUserIsToldOf) {
  // The order and the code decide together: tecCOMMAND_ANSWER is shown for orderStartMultiple but
  // not for orderUpdateLoggerState. A code without a text of its own falls back to its number, as
  // 200 does, and a worker's reason takes the place of that number.
  struct Case {
    TOrder order;
    std::uint16_t code;
    const char* want;  // nullptr: nothing shown
    const char* reason = nullptr;  // the worker's own text
  };
  const Case cases[] = {
      {orderStartMultiple, tecRECORD_STATUS_FAILED, "SN42 - The \"Start\" command was not sent. Check the connection to the logger."},
      {orderStartMultiple, tecRECORD_CHANGE_UNCONFIRMED, "SN42 - Could not confirm whether the logger executed the command \"Start\"."},
      {orderStartMultiple, tecRECORD_CHANGE_FAILED, "SN42 aborted the command: Start"},
      {orderStartMultiple, tecCOMMAND_ANSWER, "SN42 - The \"Start\" command failed: No valid answer from the logger (check the connection)."},
      {orderStopMultiple, tecPORT_OPEN, "SN42 - The \"Start\" command failed: The COM port could not be opened."},
      {orderReadSetup, tecSETUP_READ_FAILED, "SN42 - The \"Start\" command failed: The settings could not be read."},
      {orderApplyConfigStopDevice, 200, "SN42 - The \"Start\" command failed: Error code 200"},
      {orderWriteSetup, tecINVALID_ZUV_EXCEPTION_CODE, "SN42 - The \"Start\" command failed: Error code 1"},
      {orderWriteSetup, tecINVALID_ZUV_EXCEPTION_CODE, "SN42 - The \"Start\" command failed: Cannot create /x/a.tmp",
       "Cannot create /x/a.tmp"},
      {orderWriteSetup, tecSETUP_WRITE_FAILED, "SN42 - The \"Start\" command failed: The settings could not be written."},
      {orderStartMultiple, tecCANCEL, nullptr},
      {orderStartMultiple, tecRECORD_RUNNING, nullptr},
      {orderUpdateLoggerState, tecCOMMAND_ANSWER, nullptr},
      {orderCheckProtection, tecPORT_ERROR, nullptr},
      {orderReadInitialInfo, tecPORT_ERROR, nullptr},
  };
  for (const Case& c : cases) {
    // The command name is passed in as text, which is why "Start" also appears in the rows for
    // other orders.
    const auto m = FailedOrderMessage(c.order, c.code, 42, "Start", c.reason ? c.reason : "");
    if (c.want == nullptr)
      EXPECT_FALSE(m) << OrderToText(c.order) << " " << c.code;
    else
      EXPECT_EQ(m.value_or("<none>"), c.want) << OrderToText(c.order) << " " << c.code;
  }
}

}  // namespace
}  // namespace zuv::shell
