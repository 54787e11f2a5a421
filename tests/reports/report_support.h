// Small builders of ZUV610C setups and look-ups in report documents.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "drivers/zuv610c/uZUV610c.h"
#include "reports/ucSetupReportModel.h"

namespace zuv::test {

struct Ch610 {
  std::string name = "T";
  std::string unit = "°C";
  bool enabled = true;
  int task = 0;
  std::uint8_t vamo = 0;
  float value = 21.5f;
};

// A channel of the setup with its device quantity named `name`.
inline TChannelZUV610c& AddChannel610(TZUV610c& m, const Ch610& c) {
  auto ch = CreateObject<TChannelZUV610c>();
  ch->Enabled = c.enabled;
  ch->MTaskNo = c.task;
  ch->VamoChannelType = c.vamo;
  ch->fValue = c.value;
  ch->Info.sName = ch->DeviceInfo.sName = c.name;
  ch->Info.sUnit = ch->DeviceInfo.sUnit = c.unit;
  ch->DeviceInfo.nDispFmt = 1;
  auto& ref = *ch;
  m.Channels().Add(std::move(ch));
  m.Limits().Add(std::make_unique<TZuvChannelLimit>());
  if (c.task >= 0 && c.task < m.MTasks().Count()) m.MTasks()[c.task]->addChannel(m.Channels().Count() - 1);
  return ref;
}

inline TMTaskZUV610c& AddTask610(TZUV610c& m, const std::string& name, std::uint16_t id = 1,
                                 std::uint32_t rate = 512, bool hidden = false) {
  auto t = CreateObject<TMTaskZUV610c>();
  t->Name = name;
  t->ID = id;
  t->MeasRate = rate;
  t->task_config = hidden ? 1 : 0;
  auto& ref = *t;
  m.MTasks().Add(std::move(t));
  return ref;
}

inline const TSetupReportTableBlock* FindTable(const TSetupReportDocument& d, const std::string& title) {
  for (const auto& s : d.Sections())
    for (const auto& b : s->Blocks())
      if (b->Kind() == srbkTable && b->Title == title) return static_cast<const TSetupReportTableBlock*>(b.get());
  return nullptr;
}

// Column `col` of every row.
inline std::vector<std::string> Column(const TSetupReportTableBlock& t, int col) {
  std::vector<std::string> v;
  for (const auto& r : t.Rows()) v.push_back(r->ValueAt(col));
  return v;
}

// The value of a key/value row by its label ("" when missing).
inline std::string ValueOf(const TSetupReportTableBlock& t, const std::string& label) {
  for (const auto& r : t.Rows())
    if (r->ValueAt(0) == label) return r->ValueAt(1);
  return "<missing " + label + ">";
}

}  // namespace zuv::test
