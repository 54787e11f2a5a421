// The serial tile's record status and status lines, row by row of its
// table, in the order the rows are tested.
#include <gtest/gtest.h>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "shell/setup/ubTileStatus.h"

namespace zuv::shell {
namespace {

// Runs SerialTileStatus on one input per row and compares the status number and the four text
// lines. Without a known recording status the result is 0 and the memory reads as Unknown, even
// though every row passes "42%". With a known status, REC_CTRL 2 gives 1, 1 gives 3 and 0 gives 2,
// but a STATE of 1 gives 2 even when REC_CTRL is 2.
TEST(TileStatus, RowsInTheirOrder) {
  SetLanguage(LANG_ENGLISH);
  // Days with the time as fraction: noon on one day and six in the morning on the next.
  const TDateTime start = 46000.5, stop = 46001.25;
  // Made with the program's own formatter, so the expected lines do not fix a date format.
  const std::string at = FormatDateTimeKind(6, start), until = FormatDateTimeKind(6, stop);
  const std::string mem = "[B]Memory:[/B] 42% free", overwrite = "Overwrite when full";
  // In the waiting rows the start time decides the layout. With both times set, each has its own
  // labelled line; with the stop time at 1.0 the start time moves to the second line. A start time
  // of 0.5 counts as not set and reads like start mode 1.
  const struct {
    TRecordingStatus rs;
    std::uint16_t state;
    std::uint8_t ctrl, startMode, stopMode;
    TDateTime startTime, stopTime;
    bool stopWhenFull;
    int status;
    std::array<std::string, 4> lines;
  } cases[] = {
      {rsUnknown, 0, 2, 1, 0, 0, 0, false, 0, {"[B]Memory:[/B] Unknown", overwrite, "", ""}},
      {rsChangeUnconfirmed, 0, 2, 1, 0, 0, 0, true, 0,
       {"[B]Memory:[/B] Unknown", "Stop when full", "Recording state unconfirmed", ""}},
      {rsKnown, 1, 2, 1, 0, 0, 0, false, 2, {mem, overwrite, "", ""}},  // inactive wins over recording
      {rsKnown, 0, 2, 1, 0, 0, 0, false, 1, {mem, overwrite, "", ""}},
      {rsKnown, 0, 1, 2, 2, start, stop, false, 3,
       {"[B]Start:[/B] " + at, "[B]Stop:[/B] " + until, mem, overwrite}},
      {rsKnown, 0, 1, 2, 2, start, 1.0, false, 3, {"[B]Start:[/B]", at, mem, overwrite}},  // stop not set
      {rsKnown, 0, 1, 2, 0, 0.5, 0, false, 3, {"[B]Start:[/B]", "Waiting for start command", mem, overwrite}},
      {rsKnown, 0, 1, 3, 0, 0, 0, false, 3, {"[B]Start:[/B]", "Waiting for button press", mem, overwrite}},
      {rsKnown, 0, 1, 4, 0, 0, 0, false, 3,
       {"[B]Start:[/B]", "Waiting for external start signal", mem, overwrite}},
      {rsKnown, 0, 1, 1, 0, 0, 0, false, 3, {"[B]Start:[/B]", "Waiting for start command", mem, overwrite}},
      {rsKnown, 0, 0, 2, 2, start, stop, true, 2, {mem, "Stop when full", "", ""}},
  };
  for (const auto& c : cases) {
    TTileStatusInput in;
    in.recordingStatus = c.rs;
    in.STATE = c.state;
    in.REC_CTRL = c.ctrl;
    in.REC_STARTMODE = c.startMode;
    in.REC_STOPMODE = c.stopMode;
    in.REC_STARTTIME = c.startTime;
    in.REC_STOPTIME = c.stopTime;
    in.stopWhenFull = c.stopWhenFull;
    in.memoryCapacity = "42%";
    const TTileStatus s = SerialTileStatus(in);
    SCOPED_TRACE(testing::Message() << "ctrl " << int(c.ctrl) << " start mode " << int(c.startMode));
    EXPECT_EQ(s.recordStatus, c.status);
    EXPECT_EQ(s.lines, c.lines);
  }
}

}  // namespace
}  // namespace zuv::shell
