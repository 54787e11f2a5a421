// Data files held in memory for the export tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/ubZuvExport.h"

namespace zuv::datafiles::testing {

// Serves export channels straight from vectors in memory. A job asks the file source whether a
// path exists and opens it, reads descriptions, range and block counts, then calls BeginReadout
// and pulls values channel by channel. An open reader holds a reference to the stored data plus
// one read position per channel, so the MemFiles must outlive it and the channel list must not
// change size meanwhile.
struct MemChannel {
  TExportChannelDesc desc;
  std::vector<std::pair<std::int64_t, float>> values;
};

struct MemFileData {
  std::vector<MemChannel> channels;
  bool opens = true;
  std::size_t blockSize = 10000;
};

class MemDataFile : public IExportDataFile {
 public:
  explicit MemDataFile(const MemFileData& d) : d_(d), pos_(d.channels.size(), 0) {}
  std::vector<TExportChannelDesc> ReadChannels() override {
    std::vector<TExportChannelDesc> out;
    for (const auto& c : d_.channels) out.push_back(c.desc);
    return out;
  }
  bool GetRangeInfo(std::int64_t& amount, std::int64_t& tmin, std::int64_t& tmax) override {
    bool any = false;
    amount = tmin = tmax = 0;
    for (const auto& c : d_.channels) {
      if (!c.desc.HasRange) continue;
      amount += c.desc.Amount;
      // The first channel with a range seeds both limits; otherwise the initial 0 would win the
      // minimum for positive stamps.
      tmin = any ? std::min(tmin, c.desc.StartNs) : c.desc.StartNs;
      tmax = any ? std::max(tmax, c.desc.EndNs) : c.desc.EndNs;
      any = true;
    }
    return any;
  }
  std::int64_t CountDataInfos(std::size_t ch) override {
    const std::size_t n = d_.channels[ch].values.size();
    // Rounds up: with blocks of 10000, 10001 values give 2. An empty channel still counts as 1.
    return n == 0 ? 1 : static_cast<std::int64_t>((n + d_.blockSize - 1) / d_.blockSize);
  }
  bool BeginReadout() override {
    std::fill(pos_.begin(), pos_.end(), 0);
    return !d_.channels.empty();
  }
  bool GetNextValue(std::size_t ch, std::int64_t& t, float& v, bool& newBlock) override {
    std::size_t& p = pos_[ch];
    const auto& vals = d_.channels[ch].values;
    if (p >= vals.size()) return false;
    // True for the first value and then every blockSize values, matching CountDataInfos. At the
    // channel's end the outputs stay untouched.
    newBlock = p % d_.blockSize == 0;
    t = vals[p].first;
    v = vals[p].second;
    ++p;
    return true;
  }

 private:
  const MemFileData& d_;
  std::vector<std::size_t> pos_;
};

// A set of named in-memory files, handed to a job as its file source.
class MemFiles {
 public:
  // A repeated path returns the existing entry. Map entries do not move, so the reference survives
  // later additions.
  MemFileData& Add(const std::string& path) { return files_[path]; }
  TExportFileSource Source() {
    return TExportFileSource{
        [this](const std::string& p) { return files_.count(p) > 0; },
        [this](const std::string& p) -> std::unique_ptr<IExportDataFile> {
          const MemFileData& d = files_.at(p);
          // Lets a path exist and still fail to open.
          if (!d.opens) return nullptr;
          return std::make_unique<MemDataFile>(d);
        }};
  }

 private:
  std::map<std::string, MemFileData> files_;
};

// A channel with full description: values at the given nanosecond stamps.
inline MemChannel MakeChannel(std::int32_t id, std::string name, std::string unit,
                              std::vector<std::pair<std::int64_t, float>> values, std::string sn = "1234",
                              std::string logger = "Logger A") {
  MemChannel c;
  c.desc.ID = id;
  c.desc.Name = std::move(name);
  c.desc.Unit = std::move(unit);
  c.desc.ZuvName = std::move(logger);
  c.desc.ZuvModel = "ZUV610";
  c.desc.ZuvSN = std::move(sn);
  c.values = std::move(values);
  // Reads c.values because the parameter has been moved from. Front and back give the range, so
  // stamps must be ascending.
  c.desc.HasRange = !c.values.empty();
  if (c.desc.HasRange) {
    c.desc.Amount = static_cast<std::int64_t>(c.values.size());
    c.desc.StartNs = c.values.front().first;
    c.desc.EndNs = c.values.back().first;
  }
  return c;
}

}  // namespace zuv::datafiles::testing
