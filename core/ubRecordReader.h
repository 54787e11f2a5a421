// Lists the recordings in a serial logger's page ring and reads the pages
// of one recording through the command layer, handing each page to the
// family's page decoder. Runs inside the order worker.
#pragma once
#include <cstdint>
#include <memory>

#include "core/ubClasses.h"
#include "core/ubPage.h"

namespace zuv {

class TController;
class TComCommand;
class TZUV;

class TRecordReader : public TObject {
 public:
  TController* Controller = nullptr;  // set by the caller after creation

  // Walks back from the newest page and appends one item per recording
  // found (newest first) to the controller's recording list. Bad page
  // contents end the walk; errors of the link pass on.
  virtual void readRecordInfo();
  // Reads every page of the list's active recording into a new decoder.
  virtual void readRecordData();

 protected:
  TComCommand& command() const;
  TZUV& work() const;
  std::unique_ptr<TPage> newPage() const;
  // Reads real page `real` as far as `size` bytes and links the decoder to
  // it; false when the number is out of range or the page is not valid.
  bool readPage(TPage& page, std::uint32_t real, int size);
  void addRecording(std::uint32_t first, std::uint32_t last, std::uint32_t start, std::int64_t firstTime,
                    std::int64_t lastTime);
};

}  // namespace zuv
