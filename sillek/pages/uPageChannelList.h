// Page decoders of the channel-list loggers. One record stream serves all
// of them: value records, short and long time steps, and one record of
// their own in the 0xC0-0xDF tags; the hooks below say what each logger
// does with them and which header part comes first.
#pragma once
#include <cstdint>

#include "sillek/pages/uPage.h"

namespace sillek {

class TBufferDataList;
class TZuvListModel;

class TPageChannelList : public TPage {
 public:
  enum class THeader { None, Extended, PlugIn };
  enum class TOwnRecord { None, Fifo, Alarm, Radio, SEPage };
  struct THooks {
    THeader header = THeader::None;
    bool addValues = true;    // value records reach the read list
    bool signedSteps = true;  // else bit 4 of a step's tag is an ordinary bit
    TOwnRecord own = TOwnRecord::None;
  };

  void ReadData() override;

 protected:
  explicit TPageChannelList(const THooks& hooks) : FHooks(hooks) {}
  // The active model as this decoder's model class; another class throws.
  virtual TZuvListModel& Model() const = 0;

 private:
  struct TRowsRead {
    int pos;
    std::int64_t time;
  };
  TRowsRead ReadRows(int pos, std::int64_t time, TBufferDataList& list);
  bool ReadExtendedHeader(TZuvListModel& zuv);
  bool ReadPlugInEntries(TZuvListModel& zuv);
  // Each returns the record's size, or 0 when it does not fit the page.
  int FifoOrAlarm(TZuvListModel& zuv, std::int64_t time);
  int Radio(TZuvListModel& zuv, std::int64_t time);
  void SEPage();

  THooks FHooks;
  // Which bytes of a row of the last row form ReadRows met must be alike
  // in every row, repeated over the page: 0xFF for a channel byte or a
  // step record's, 0 for a value's. The form is the row's channel count
  // and step record size (8 * channels + size); -1 before the first.
  int FRowForm = -1;
  std::uint8_t FRowMask[kPageSize];
};

class TPageZUV6x0W : public TPageChannelList {
 public:
  TPageZUV6x0W() : TPageChannelList({THeader::Extended, true, true, TOwnRecord::None}) {}

 protected:
  TZuvListModel& Model() const override;
};

// Decodes as the ZUV6x0W.
class TPageZUV630WxD : public TPageZUV6x0W {
 protected:
  TZuvListModel& Model() const override;
};

class TPageZUV630WD : public TPageChannelList {
 public:
  TPageZUV630WD() : TPageChannelList({THeader::PlugIn, true, true, TOwnRecord::None}) {}

 protected:
  TZuvListModel& Model() const override;
};

class TPageZUV620c : public TPageChannelList {
 public:
  TPageZUV620c() : TPageChannelList({THeader::None, false, true, TOwnRecord::Fifo}) {}
  void BeginRead() override;

 protected:
  TZuvListModel& Model() const override;
};

class TPageZUV71 : public TPageChannelList {
 public:
  TPageZUV71() : TPageChannelList({THeader::None, true, true, TOwnRecord::SEPage}) {}
  void BeginRead() override;

 protected:
  TZuvListModel& Model() const override;
};

class TPageZUV58 : public TPageChannelList {
 public:
  TPageZUV58() : TPageChannelList({THeader::None, true, false, TOwnRecord::Alarm}) {}

 protected:
  TZuvListModel& Model() const override;
};

class TPageZUV590c : public TPageChannelList {
 public:
  TPageZUV590c() : TPageChannelList({THeader::None, true, true, TOwnRecord::Radio}) {}

 protected:
  TZuvListModel& Model() const override;
};

}  // namespace sillek
