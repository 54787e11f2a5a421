// Small builders of ZUV610C setups; the look-ups in report documents are in
// report_lookup.h.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "drivers/zuv610c/uZUV610c.h"
#include "reports/ucSetupReportModel.h"
#include "tests/reports/report_lookup.h"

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

}  // namespace zuv::test
