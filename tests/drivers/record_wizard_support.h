// The serial loggers' record wizard tests build their models alike: one
// channel per task, a plug-in sensor channel of the first task, limits for
// each channel, then the tasks holding them. They run the wizard at one
// fixed "now" with English texts.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ubClasses.h"
#include "core/ucLanguage.h"
#include "drivers/serial/uSerialLimits.h"
#include "shell/setup/ubRecordWizard.h"

namespace zuv::test {

constexpr TDateTime kNow = 46000.5;  // a fixed "now" (2025-12-08 12:00)
constexpr TDateTime kSecond = 1.0 / 86400;

// The fixture of a family's record wizard `TWizard` over its model `TModel`.
template <class TWizard, class TModel>
class RecordWizardTest : public ::testing::Test {
 protected:
  // English texts for each test, then the texts it found, which the other
  // tests of this program read.
  const TLanguageScope english{LANG_ENGLISH};
  // Fills the wizard from `m`, lets `edit` change it, stores into `m`.
  template <class Edit>
  static void Round(TModel& m, Edit edit) {
    TWizard w;
    w.Fill(m, kNow);
    edit(w);
    w.Store(m);
  }
  static const TRateRowModel& Row(const TWizard& w, int task) {
    for (const auto& r : w.rates.rows)
      if (r.task == task) return r;
    throw std::out_of_range("no row");
  }
};

// Adds to `m` the channels and tasks of `tasks` (each spec with id, name,
// rate, rateMin, recording, regConfig, options and, where the family has
// it, taskConfig). The limits of channel i take `bleCondition(i)` and a
// first limit of `l1Step` * i - 3.
template <class TChannel, class TTask, class TModel, class Spec, class Ble>
void AddRecordTasks(TModel& m, const std::vector<Spec>& tasks, double l1Step, Ble bleCondition) {
  for (std::size_t i = 0; i < tasks.size() + 1; ++i) {
    auto c = CreateObject<TChannel>();
    const std::size_t task = i < tasks.size() ? i : 0;
    c->Enabled = true;
    c->MTaskNo = static_cast<int>(task);
    c->RecActive = tasks[task].recording;
    c->VamoChannelType = i < tasks.size() ? 0 : 1;
    c->Info.sName = "ch" + std::to_string(i);
    c->Info.sUnit = "u";
    m.Channels().Add(std::move(c));
    auto l = std::make_unique<TZuvChannelLimit>();
    l->rec_condition = static_cast<std::uint8_t>(i % 8);
    l->alarm_condition = static_cast<std::uint8_t>(i % 6);
    l->ble_condition = static_cast<std::uint8_t>(bleCondition(i));
    l->global_trigger_enabled = i % 2 == 1;
    l->limit_L1 = l1Step * static_cast<double>(i) - 3;
    l->limit_L2 = 12.5 + static_cast<double>(i);
    m.Limits().Add(std::move(l));
  }
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    auto t = CreateObject<TTask>();
    t->ID = tasks[i].id;
    t->Name = tasks[i].name;
    t->MeasRate = tasks[i].rate;
    t->MeasRateMin = tasks[i].rateMin;
    if constexpr (requires(const Spec& s) { s.taskConfig; }) t->task_config = tasks[i].taskConfig;
    t->reg_config = tasks[i].regConfig;
    t->Options = tasks[i].options;
    t->addChannel(static_cast<int>(i));
    if (i == 0) t->addChannel(static_cast<int>(tasks.size()));
    m.MTasks().Add(std::move(t));
  }
}

}  // namespace zuv::test
