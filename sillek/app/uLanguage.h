// The card reader's language table: every user text is a row with its key
// and its English, German and French texts. The language is chosen once at
// start-up; LoadLangString then gives each key's text in that language.
// Refer to rows by their enumerator, e.g. LoadLangString(rsNext); the value
// of each is the number of its resource string.
#pragma once
#include <cstdint>
#include <string>

namespace sillek {

enum TSillekText : std::uint16_t {
  rsOptionsTitle = 64609,
  rsStartViewer = 64610,
  rsStartCsvConverter = 64611,
  rsAccelerationMeasurement = 64613,
  rsKestrom = 64614,
  rsKestromNote = 64615,
  rsStandard = 64616,
  rsStandardNote = 64617,
  rsStartKestrom = 64618,
  rsMoreContainers = 64620,
  rsBigDataHint = 64621,
  rsNext = 64624,
  rsBack = 64625,
  rsDirectory = 64626,
  rsReadNewly = 64627,
  rsChannelsTitle = 64628,
  rsChannel = 64629,
  rsUnit = 64630,
  rsMeasurementParameter = 64631,
  rsTimeTitle = 64632,
  rsStartTime = 64633,
  rsBeginning = 64634,
  rsEnd = 64635,
  rsCreatingFiles = 64644,
  rsFilesGenerated = 64645,
  rsReportTitle = 64646,
  rsIntroText = 64652,
  rsRepeat = 64653,
  rsReadCardDirectory = 64654,
  rsReadCardMemory = 64655,
  rsExit = 64656,
  rsReport = 64657,
  rsSelectRecords = 64660,
  rsSelectAll = 64664,
  rsRecord = 64665,
  rsPosition = 64666,
  rsRecordStartTime = 64667,
  rsPages = 64670,
  rsErrRadioActive = 64672,
  rsErrSensorChange = 64673,
  rsErrCannotStartRecording = 64674,
  rsAccelerationRateNote = 64684,
  rsStart = 64687,
  rsErrZuvException = 64688,
  rsErrNotInitialised = 64689,
  rsErrUnknownFunction = 64690,
  rsErrNoBaseModule = 64691,
  rsErrNoAnswerYet = 64692,
  rsErrWrongParameters = 64693,
  rsErrUnknownException = 64694,
  rsErrNoRecords = 64695,
  rsErrConfigurationMode = 64697,
  rsErrUnknownVersion = 64698,
  rsErrWrongPassword = 64699,
  rsErrNoValveTester = 64700,
  rsErrFormatting = 64701,
  rsErrOtherSerialNumber = 64702,
  rsErrOtherStructure = 64703,
  rsZuv = 64707,
  rsZuvFile = 64709,
  rsZuvTemplate = 64710,
  rsCannotOpenFile = 64711,
  rsFatalException = 64712,
  rsErrOpenSerialPort = 64713,
  rsErrAbortByUser = 64714,
  rsErrUnknownCommand = 64715,
  rsErrSerialPort = 64716,
  rsErrNoModules = 64717,
  rsErrRecordActive = 64718,
  rsErrRecordStarted = 64719,
  rsNotReadable = 64720,
  rsError = 65184,
  rsInformation = 65185,
  rsConfirm = 65186,
  rsYes = 65187,
  rsNo = 65188,
  rsOK = 65189,
  rsCancel = 65190,
  rsWarning = 65215,
  rsButtonOK = 65227,
  rsButtonCancel = 65228,
  rsButtonYes = 65229,
  rsButtonNo = 65230,
};

struct TLanguageRes {
  TSillekText Key;
  const char* English;
  const char* German;
  const char* French;
};

// Indexes of the current language.
constexpr int kLangGerman = 0;
constexpr int kLangEnglish = 1;
constexpr int kLangFrench = 2;

// -1 until SetCurrentLanguage has run (texts are English then).
int CurrentLanguage();
// 0 German, 1 English, 2 French; any other value counts as English.
void SetCurrentLanguage(int language);

// The key's text in the current language; "" for a key without a row.
std::string LoadLangString(TSillekText key);
bool HasLangString(TSillekText key);

}  // namespace sillek
