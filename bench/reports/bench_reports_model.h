// What both setup-report benchmarks share: the 64-channel model they export
// and the medians of repeated timings.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ubClasses.h"
#include "drivers/serial/uSerialLimits.h"

namespace zuv::bench {

// Four measuring tasks (rates `rateBase`, twice, four and eight times that)
// and 64 recorded channels spread over them, each with a name, unit, base
// information, calibration and two limits.
template <class TTask, class TChannel, class TModel>
void FillTasksAndChannels64(TModel& m, std::uint32_t rateBase) {
  for (int t = 0; t < 4; ++t) {
    auto task = CreateObject<TTask>();
    task->ID = static_cast<std::uint16_t>(t + 1);
    task->Name = "Task " + std::to_string(t + 1);
    task->MeasRate = rateBase << t;
    m.MTasks().Add(std::move(task));
  }
  for (int i = 0; i < 64; ++i) {
    auto ch = CreateObject<TChannel>();
    ch->Enabled = true;
    ch->RecActive = true;
    ch->MTaskNo = i % 4;
    ch->fValue = 20.0f + static_cast<float>(i) * 0.1f;
    ch->Info.sName = ch->DeviceInfo.sName = "Channel " + std::to_string(i + 1);
    ch->Info.sUnit = ch->DeviceInfo.sUnit = "°C";
    ch->BaseInfo = {true, "Base " + std::to_string(i + 1), "K", 1.1f, 0.1f, 2, 0, 0};
    ch->Cal = {true, 0.1f, 0.2f, 99.9f, 100.1f};
    m.MTasks()[i % 4]->addChannel(i);
    m.Channels().Add(std::move(ch));
    auto lim = std::make_unique<TZuvChannelLimit>();
    lim->limit_L1 = 0.1 * i;
    lim->limit_L2 = 10.0 + i;
    m.Limits().Add(std::move(lim));
  }
}

// The median of `t` (the upper one of an even count).
inline double Median(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The median time in seconds of `runs` calls of `f`.
template <class F>
double MedianSeconds(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  return Median(std::move(t));
}

// The median times in seconds of `a` and of `b`, each called `runs` times
// in turn, so that a busy machine slows both alike.
template <class A, class B>
std::pair<double, double> AlternatingMedianSeconds(int runs, A&& a, B&& b) {
  std::vector<double> ta, tb;
  for (int i = 0; i < runs; ++i) {
    ta.push_back(MedianSeconds(1, a));
    tb.push_back(MedianSeconds(1, b));
  }
  return {Median(std::move(ta)), Median(std::move(tb))};
}

}  // namespace zuv::bench
