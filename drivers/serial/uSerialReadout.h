// The read-out of the selected recordings that both serial families run:
// the link goes to the logger's highest baud rate, each recording becomes
// one data file, and the link returns to 9600 baud at the end and on every
// failure. A recording that fails leaves no file; the files of the
// recordings already finished stay.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "core/ubClasses.h"

namespace zuv {

class TController;
class TComTransfer;
class TMemInfo;
class TSerialCommand;
class TZUV;

struct TReadoutHooks {
  // The logger's highest baud-rate index.
  std::function<std::uint8_t()> maxBaudrateIndex;
  // After StartSave of a recording: label its channels.
  std::function<void(TBaseFileWriter&)> startRecording;
  // After the recording's pages were decoded, before FinishSave.
  std::function<void(TBaseFileWriter&)> finishRecording;
};

// Reads every selected recording of the controller's list (whose Start the
// caller has not called yet) with a TRecordReader, into the data folder
// that came with the order (TReadoutConfiguration).
void ReadOutSelectedRecordings(TController& c, TComTransfer& link, const TReadoutHooks& hooks);

// What both read-out orders do before they read: the logger's last written
// page (group 1, sub 32) into the model's memory information.
void ReadLastPageNo(TSerialCommand& cmd, TMemInfo& mem);

// The progress steps for reading the selected recordings of the controller's
// list: its selected pages, else the number of recordings. Nothing selected
// raises tecRECORD_EMPTY_SELECTION.
int SelectedReadoutSteps(TController& c);

// Gives the data file the channels of the logger's model, names and units.
void AddModelChannels(TBaseFileWriter& writer, const TZUV& model);

// Reads the list of recordings afresh into the controller's list, with a
// step of progress after the page count and after the list.
void ReadRecordList(TController& c, TSerialCommand& cmd, TMemInfo& mem, const std::function<void()>& step);

}  // namespace zuv
