// Largest-triangle-three-buckets down-sampling of one time series.
//
// The series may be fed in several calls; the state carries the unfinished
// bucket over to the next call, so feeding a series in chunks gives the same
// points as feeding it at once. The archive uses a single call per channel.
//
// A point's x is its time in nanoseconds since 1970 as a float; area and
// average arithmetic is single precision on purpose (the viewer reads the
// points this way), bucket bounds are double precision.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarnic::lttb {

template <class Time>
class LTTB {
 public:
  using ToNs = std::function<std::int64_t(const Time&)>;

  struct Result {
    std::vector<Time> times;
    std::vector<float> values;
  };

  // every: bucket width in input points.
  LTTB(double every, ToNs toNs) : every_(every), toNs_(std::move(toNs)) {}

  // The bucket width that turns a series of n points into `count` points in
  // one call (first point, count-2 buckets, last point).
  static double EveryFor(std::size_t n, std::size_t count) {
    double div = count >= 3 ? double(count - 2) : 1.0;
    return (double(n) - 2.0) / div;
  }

  // Throws std::invalid_argument when the lengths differ.
  Result CalculateTimeValue(const std::vector<Time>& times, const std::vector<float>& values, bool last) {
    if (times.size() != values.size()) throw std::invalid_argument("x and y must have the same length");
    Result out;
    const long n = long(times.size());
    const long prevLen = long(prevT_.size());
    auto tAt = [&](long j) -> const Time& { return j < 0 ? prevT_[std::size_t(prevLen + j)] : times[std::size_t(j)]; };
    auto yAt = [&](long j) -> float { return j < 0 ? prevY_[std::size_t(prevLen + j)] : values[std::size_t(j)]; };
    auto xAt = [&](long j) -> float { return j < 0 ? prevX_[std::size_t(prevLen + j)] : float(toNs_(times[std::size_t(j)])); };

    const long k = every_ > 0 ? long(std::floor(double(n) / every_)) : n;
    long buckets;
    if (first_ && last) buckets = k;
    else if (first_ || last) buckets = k + 1;
    else buckets = k + 2;
    if (!first_ && double(prevLen) > every_) buckets += 1;

    if (first_) {
      if (n == 0) {
        if (last) Reset();
        return out;
      }
      first_ = false;
      a_ = Point{xAt(0), yAt(0), times[0]};
      out.times.push_back(times[0]);
      out.values.push_back(values[0]);
      bucketStart_ = 1;
      bucketCenter_ = long(std::floor(every_)) + 1;
    }

    long done = 0;
    bool carried = false;
    for (long i = 0; i < buckets; ++i) {
      long d = long(std::floor(double(i + thresI_ + 2) * every_)) - inLen_ + 1;
      bool final = false;
      if (d >= n) {
        if (!last) {
          KeepFrom(bucketStart_, times, values, n);
          carried = true;
          break;
        }
        d = n;
        final = true;
      }
      // A damaged width could put the end before the next bucket's start;
      // such a bucket is taken as empty and averages to the last point.
      float avgX = a_.x, avgY = a_.y;
      long cnt = d - bucketCenter_;
      if (cnt > 0) {
        float sx = 0, sy = 0;
        for (long j = bucketCenter_; j < d; ++j) {
          sx += xAt(j);
          sy += yAt(j);
        }
        avgX = sx / float(cnt);
        avgY = sy / float(cnt);
      }
      float best = -1;
      long bestJ = -1;
      bool found = false;
      for (long j = bucketStart_; j < bucketCenter_; ++j) {
        if (j < -prevLen || j >= n) continue;
        float area = (yAt(j) - a_.y) * (a_.x - avgX) - (a_.x - xAt(j)) * (avgY - a_.y);
        float sq = area * area;
        if (sq > best) {
          best = sq;
          bestJ = j;
          found = true;
        }
      }
      if (found) {
        a_ = Point{xAt(bestJ), yAt(bestJ), tAt(bestJ)};
        out.times.push_back(a_.time);
        out.values.push_back(a_.y);
      }
      bucketStart_ = bucketCenter_;
      bucketCenter_ = d;
      ++done;
      if (final) break;
    }

    if (last) {
      if (n > 0) {
        out.times.push_back(times[std::size_t(n - 1)]);
        out.values.push_back(values[std::size_t(n - 1)]);
      } else if (prevLen > 0) {
        out.times.push_back(prevT_.back());
        out.values.push_back(prevY_.back());
      }
      Reset();
      return out;
    }
    if (!carried) KeepFrom(bucketStart_, times, values, n);
    inLen_ += n;
    thresI_ += done;
    bucketStart_ -= n;
    bucketCenter_ -= n;
    return out;
  }

  // Clears everything but the bucket width.
  void Reset() {
    first_ = true;
    a_ = Point{};
    prevX_.clear();
    prevY_.clear();
    prevT_.clear();
    inLen_ = 0;
    thresI_ = 0;
    bucketStart_ = 0;
    bucketCenter_ = 0;
  }

 private:
  struct Point {
    float x = 0, y = 0;
    Time time{};
  };

  // Keeps the input from index `from` on (negative: from the carried-over
  // points) for the next call.
  void KeepFrom(long from, const std::vector<Time>& times, const std::vector<float>& values, long n) {
    std::vector<float> nx, ny;
    std::vector<Time> nt;
    const long prevLen = long(prevT_.size());
    if (from < -prevLen) from = -prevLen;
    for (long j = from; j < n; ++j) {
      if (j < 0) {
        nx.push_back(prevX_[std::size_t(prevLen + j)]);
        ny.push_back(prevY_[std::size_t(prevLen + j)]);
        nt.push_back(prevT_[std::size_t(prevLen + j)]);
      } else {
        nx.push_back(float(toNs_(times[std::size_t(j)])));
        ny.push_back(values[std::size_t(j)]);
        nt.push_back(times[std::size_t(j)]);
      }
    }
    prevX_ = std::move(nx);
    prevY_ = std::move(ny);
    prevT_ = std::move(nt);
  }

  double every_;
  ToNs toNs_;
  bool first_ = true;
  Point a_;
  std::vector<float> prevX_, prevY_;
  std::vector<Time> prevT_;
  long inLen_ = 0;
  long thresI_ = 0;
  long bucketStart_ = 0;
  long bucketCenter_ = 0;
};

}  // namespace tarnic::lttb
