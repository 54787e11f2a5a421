/*
 * Works out what a logger's tile says about its recording. SerialTileStatusInput copies the needed
 * fields out of the model, and SerialTileStatus decides from that copy alone. It tests whether the
 * state is known, then the state word, then the control bits, and returns at the first that
 * settles it, so start and stop modes count for an armed logger only.
 */
#include "shell/setup/ubTileStatus.h"

#include "core/ucLanguage.h"
#include "shell/ubDataloggers.h"

namespace zuv::shell {
namespace {
std::string Text(TLangString r) { return std::string(LoadLangString(r)); }
}  // namespace

TTileStatus SerialTileStatus(const TTileStatusInput& in) {
  TTileStatus s;
  // While the recording state is not known, neither is the free memory.
  const bool known = in.recordingStatus == rsKnown;
  // "Unknown" is a marker as well as a text: FormatMemoryLine recognises it and leaves out the
  // word for free memory.
  const std::string memory = FormatMemoryLine(known ? in.memoryCapacity : std::string("Unknown"));
  const std::string store = Text(in.stopWhenFull ? rsStopWhenFull : rsOverwriteWhenFull);
  s.lines = {memory, store, "", ""};
  if (!known) {
    s.recordStatus = 0;
    // A start or stop went out and its outcome is not known: say so.
    if (in.recordingStatus == rsChangeUnconfirmed) s.lines[2] = Text(rsRecordingStateUnconfirmed);
    return s;
  }
  if (in.STATE & 1u) {
    s.recordStatus = 2;
    return s;
  }
  // Outranks the armed bit: REC_CTRL 3 is recording.
  if (in.REC_CTRL & 2u) {
    s.recordStatus = 1;
    return s;
  }
  if ((in.REC_CTRL & 1u) == 0) {
    s.recordStatus = 2;
    return s;
  }
  s.recordStatus = 3;
  const std::string start = FormatInfoLine(Text(rsStart), "");
  const auto time = [](TDateTime t) { return FormatDateTimeKind(6, t); };
  std::string first = start, second;
  if (in.REC_STARTMODE == 2 && in.REC_STOPMODE == 2 && in.REC_STOPTIME > 1.0) {
    first = start + " " + time(in.REC_STARTTIME);
    second = FormatInfoLine(Text(rsStop), "") + " " + time(in.REC_STOPTIME);
  } else if (in.REC_STARTMODE == 2 && in.REC_STARTTIME > 1.0) {
    second = time(in.REC_STARTTIME);
  } else if (in.REC_STARTMODE == 3) {
    second = Text(rsWaitingForButtonPress);
  } else if (in.REC_STARTMODE == 4) {
    second = Text(rsWaitingForExternalStartSignal);
  } else {
    second = Text(rsWaitingForStartCommand);
  }
  // An armed logger needs the top two lines, so memory and store mode move down to the last two.
  s.lines = {first, second, memory, store};
  return s;
}

TTileStatusInput SerialTileStatusInput(const TZUVSerial& m) {
  TTileStatusInput in;
  in.recordingStatus = m.RecordingStatus;
  in.STATE = m.STATE;
  in.REC_CTRL = m.REC_CTRL;
  in.REC_STARTMODE = m.REC_STARTMODE;
  in.REC_STOPMODE = m.REC_STOPMODE;
  in.REC_STARTTIME = m.REC_STARTTIME;
  in.REC_STOPTIME = m.REC_STOPTIME;
  in.memoryCapacity = m.getMemoryCapacity();
  return in;
}

}  // namespace zuv::shell
