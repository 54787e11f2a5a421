// A controller without a link whose file writer keeps the values it gets,
// for decoding pages without a logger.
#pragma once
#include <cstdint>
#include <tuple>
#include <vector>

#include "core/ubClasses.h"
#include "drivers/zuv610c/uZUV610c.h"

namespace zuv::test {

// Collects decoded values in memory instead of a file. PageController names TZUV610c as its model
// and CollectingWriter as its writer, which appends a Value for each SaveValue call in the order
// of the calls. A test adds the channels its page needs, decodes, and compares Values(); the
// comparison is exact, floats included.
struct Value {
  int channel;
  std::int64_t time;
  float value;
  bool operator==(const Value&) const = default;
};

class CollectingWriter : public TBaseFileWriter {
 public:
  explicit CollectingWriter(TBaseController* c) : TBaseFileWriter(c) {}
  void SaveValue(int ID, std::int64_t time, float value) override { Values.push_back({ID, time, value}); }
  std::vector<Value> Values;
};

class PageController : public TBaseController {
 public:
  PageController() : TBaseController(true) {}
  void showStatus(int, const std::string&) override {}
  void addDebugText(const std::string&) override {}
  void addDebugText(const std::vector<std::string>&) override {}
  void showDebugText(const std::string&) override {}
  TZuvRef getREF_ZUV() const override { return TZuvRef::of<TZUV610c>(); }
  TFileWriterRef getREF_FileWriter() const override { return TFileWriterRef::of<CollectingWriter>(); }

  // The reference cast throws std::bad_cast if the controller holds another model type.
  TZUV610c& Model() { return dynamic_cast<TZUV610c&>(*ZUV()); }
  std::vector<Value>& Values() { return dynamic_cast<CollectingWriter&>(*FileWriter()).Values; }
  // n channels with gain 1 and offset 0.
  void addChannels(int n) {
    for (int i = 0; i < n; ++i) {
      auto c = CreateObject<TChannelZUV610c>();
      c->Info.dGain = 1;
      Model().Channels().Add(std::move(c));
    }
  }
};

}  // namespace zuv::test
