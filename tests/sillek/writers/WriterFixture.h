// A decoded recording in memory (read list, save list, recording list)
// and a save run against it, with the reports collected.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sillek/buffers/uBuffers.h"
#include "sillek/card/uRecInfo.h"
#include "sillek/common/uTools.h"
#include "sillek/model/uZUV.h"
#include "sillek/writers/uSaveThread.h"

namespace sillek::test {

namespace fs = std::filesystem;

// A model with a plain line: value = raw / 2 + 1; raw 0x7FF0 is a gap.
class TTestZUV : public TZUV {
 public:
  TTestZUV() {
    ID_CLASS = 0x6699;
    ID_VER = 0x0102;
    SN = 4711;
  }
  std::string GetChName(std::uint32_t ch) override { return "Ch" + std::to_string(ch); }
  // The literal is cut before the C because C is a hex digit and would otherwise be read as part
  // of the escape.
  std::string GetChUnit(std::uint32_t) override { return "\xC2\xB0" "C"; }
  float CalcChValue(std::uint32_t, std::int16_t x) override { return x * 0.5f + 1.0f; }
  // 0x7FF0 is 32752, so a test can use ordinary small raw values beside it without making a gap by
  // accident.
  bool IsGAPValue(std::uint32_t, std::int16_t v) override { return v == 0x7FF0; }
  // Gain and offset have to describe the same line as CalcChValue: the ".bin" header carries these
  // two numbers while the other outputs carry the calculated value. Raw 100 gives 100 * 0.5 + 1 =
  // 51 either way.
  float getChGain(std::uint32_t) override { return 0.5f; }
  float getChOffset(std::uint32_t) override { return 1.0f; }
  std::string GetName() override { return "TEST"; }
};

// One message of the save worker. The meaning of value depends on kind: the percentage for
// smkProgress, the error code for smkFailed.
struct TReport {
  int kind;
  std::int64_t value;
};

// Returns what the command prints on standard output; a caller that wants error text too adds 2>&1
// to the command. rc receives the status of pclose, in which zero means a normal exit with code 0.
inline std::string RunCmd(const std::string& cmd, int* rc = nullptr) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int r = ::pclose(p);
  if (rc) *rc = r;
  return out;
}

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folder.
    dir = fs::temp_directory_path() / ("sillek_wr_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by a broken run with the same process id would put stray names into Files().
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A limit this high keeps the data files in one piece; a test of splitting lowers it after
    // SetUp.
    rec.SetMaxSize(0xFFFFFFF0u);
  }
  void TearDown() override {
    save.ClearAll();
    read.ClearAll();
    fs::remove_all(dir);
  }

  // A model the test keeps; buffers refer to it.
  template <class T = TTestZUV>
  T* Model() {
    models.push_back(std::make_unique<T>());
    return static_cast<T*>(models.back().get());
  }
  // AddIntData takes no model, so the model is made the active one before every value. That lets a
  // test mix the channels of several models in any order.
  void Add(TZUV* zuv, std::uint32_t ch, std::int64_t t, std::int16_t v) {
    read.SetActiveZUV(zuv);
    read.AddIntData(ch, t, v);
  }
  void AddSingle(TZUV* zuv, std::uint32_t ch, std::int64_t t, float v) {
    read.SetActiveZUV(zuv);
    read.addSingleData(ch, t, v);
  }
  // Every read buffer goes to the save list.
  void Choose(const std::string& fileName) {
    // The read is ended before the buffers are counted and handed on. The save list then holds the
    // same buffers as the read list, not new samples.
    read.EndRead();
    for (int i = 0; i < read.Count(); ++i) save.Add(read.GetItem(i));
    save.Utc = read.Utc;
    SplitFileName(save.FileNameEx, fileName);
  }
  std::string Path(const std::string& n) const { return (dir / n).string(); }
  std::vector<std::string> Files() const {
    std::vector<std::string> r;
    for (auto& e : fs::directory_iterator(dir)) r.push_back(e.path().filename().string());
    // The order of a directory iteration is unspecified; sorted names can be compared with a fixed
    // list.
    std::sort(r.begin(), r.end());
    return r;
  }

  // Runs a save of that class on its own thread and waits for it.
  void Save(TSaveThreadClass cls, int timeMode = 0, std::int64_t start = 0, std::int64_t end = 0,
            std::function<void(TSaveFileThread&, const TReport&)> onReport = {}) {
    reports.clear();
    lines.clear();
    saved.clear();
    // The report callback is made before the thread object exists, so it captures this pointer by
    // reference. The pointer is filled in before Start, hence no report can meet it while it is
    // null.
    TSaveFileThread* self = nullptr;
    auto t = CreateSaveThread(
        cls,
        [&](int kind, std::int64_t value) {
          reports.push_back({kind, value});
          if (onReport) onReport(*self, reports.back());
        },
        [&](const std::string& s) { lines.push_back(s); }, [&](const std::string& s) { saved.push_back(s); });
    self = t.get();
    t->SaveList = &save;
    t->ReadList = &read;
    t->RecList = &rec;
    t->TimeMode = timeMode;
    t->TimeStart = start;
    t->TimeEnd = end;
    t->Start();
    t->WaitFor();
  }
  int LastKind() const { return reports.empty() ? -1 : reports.back().kind; }
  bool Reported(int kind) const {
    for (const auto& r : reports)
      if (r.kind == kind) return true;
    return false;
  }

  // channels: the row width when the file has no block of names.
  nlohmann::json ReadZuv(const std::string& file, int channels = -1) {
    int rc = 0;
    // With a negative channel count the argument stays empty and the script relies on the file's
    // own block of names.
    const std::string out = RunCmd("/usr/bin/python3 " ZUV_SOURCE_DIR "/tests/sillek/writers/read_zuv.py '" + file +
                                       "' " + (channels >= 0 ? std::to_string(channels) : "") + " 2>&1",
                                   &rc);
    EXPECT_EQ(rc, 0) << out;
    // Text that is no JSON gives a discarded value instead of an exception from the parser; the
    // script's output is already in the message of the check above.
    return nlohmann::json::parse(out, nullptr, false);
  }

  fs::path dir;
  // Declared before the two buffer lists and therefore destroyed after them, so no buffer outlives
  // the model it refers to.
  std::vector<std::unique_ptr<TZUV>> models;
  TBufferDataList read{true};
  TBufferDataList save{false};
  TRecInfoList rec;
  std::vector<TReport> reports;
  std::vector<std::string> lines, saved;
};

// Comparing bit patterns also works for a NaN, which is unequal to itself under ==, and it tells
// 0.0 from -0.0.
inline std::uint32_t Bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

}  // namespace sillek::test
