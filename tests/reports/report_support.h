// Small builders of serial loggers' setups; the look-ups in report
// documents are in report_lookup.h.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "drivers/zuv610c/uZUV610c.h"
#include "core/ucLanguage.h"
#include "reports/ucSetupReportModel.h"
#include "reports/ucSetupReportRenderer.h"
#include "reports/ucSetupReportTemplate.h"
#include "tests/reports/report_lookup.h"

namespace zuv::test {

struct ChSpec {
  std::string name = "T";
  std::string unit = "°C";
  bool enabled = true;
  int task = 0;
  std::uint8_t vamo = 0;
  float value = 21.5f;
};

// A channel of the setup with its device quantity named `name`, a limit
// entry, and its place in its task.
template <class TChannel, class TModel>
TChannel& AddSerialChannel(TModel& m, const ChSpec& c) {
  auto ch = CreateObject<TChannel>();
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

inline TChannelZUV610c& AddChannel610(TZUV610c& m, const ChSpec& c) { return AddSerialChannel<TChannelZUV610c>(m, c); }

// A measuring task named `name` with `id` and `rate`, added to `m`.
template <class TTask, class TModel>
TTask& AddSerialTask(TModel& m, const std::string& name, std::uint16_t id, std::uint32_t rate) {
  auto t = CreateObject<TTask>();
  t->Name = name;
  t->ID = id;
  t->MeasRate = rate;
  auto& ref = *t;
  m.MTasks().Add(std::move(t));
  return ref;
}

inline TMTaskZUV610c& AddTask610(TZUV610c& m, const std::string& name, std::uint16_t id = 1,
                                 std::uint32_t rate = 512, bool hidden = false) {
  TMTaskZUV610c& t = AddSerialTask<TMTaskZUV610c>(m, name, id, rate);
  t.task_config = hidden ? 1 : 0;
  return t;
}

// Every line of the report `build` makes, in every language and in both
// forms, stays inside its box as the layout measured it; each form has
// more than `minLines` lines.
template <class Build>
void ExpectEveryLineInsideItsBox(Build&& build, int minLines) {
  const TReportTemplate tmpl = DefaultReportTemplate();
  TFixedWidthMeasurer measurer;
  for (const int lang : kLanguageIds) {
    SetLanguage(lang);
    const auto d = build();
    for (const auto mode : {sromPreview, sromExport}) {
      const TReportDisplayList list = LayoutSetupReport(*d, tmpl, mode, measurer);
      int lines = 0;
      for (std::size_t p = 0; p < list.pages.size(); ++p)
        for (const auto& box : list.pages[p].boxes)
          for (const auto& line : box.lines) {
            ++lines;
            EXPECT_LE(measurer.TextWidth(line, box.font), box.width - 2 * box.gapX + 1e-6)
                << "language " << lang << ", page " << p + 1 << ": \"" << line << "\" at " << box.left;
          }
      EXPECT_GT(lines, minLines) << lang;
    }
  }
  SetLanguage(LANG_ENGLISH);
}

}  // namespace zuv::test
