// Arithmetic shared by the fast-recording models (ZUV710, ZUV72): the
// sign extension of the sensors' 14- and 13-bit words and the guarded
// calibration arithmetic.
//
// A calibration whose points coincide, a zero gain or a gain that is no
// number would divide by zero or give an infinity. Nothing here lets the
// arithmetic run into such a case (a thread with floating-point traps on
// would stop there): the helpers test first and give a quiet NaN, which
// every conversion turns into the caller's fault value.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

#include "sillek/common/uTicks.h"

namespace sillek::calc {

// The low 14 (13) bits of x as a two's-complement number.
inline int S14(std::int16_t x) {
  const int v = static_cast<std::uint16_t>(x) & 0x3FFF;
  return (v & 0x2000) ? v - 0x4000 : v;
}
inline int S13(std::int16_t x) {
  const int v = static_cast<std::uint16_t>(x) & 0x1FFF;
  return (v & 0x1000) ? v - 0x2000 : v;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline double Div(double a, double b) { return std::isfinite(a) && std::isfinite(b) && b != 0 ? a / b : kNaN; }
inline double Lin(double x, double gain, double ofs) {
  return std::isfinite(gain) && std::isfinite(ofs) ? x * gain + ofs : kNaN;
}
inline bool FitsSingle(double v) { return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max(); }
inline float ValueOrNone(double v) { return FitsSingle(v) ? static_cast<float>(v) : NoValue(); }

// Slope and intercept of a two-point line (measured lo/hi, reference lo/hi);
// all four zero is the identity.
inline void Line(double actLo, double setLo, double actHi, double setHi, double& m, double& c) {
  if (actLo == 0 && setLo == 0 && actHi == 0 && setHi == 0) {
    m = 1;
    c = 0;
    return;
  }
  m = Div(setHi - setLo, actHi - actLo);
  c = std::isfinite(m) ? setLo - m * actLo : kNaN;
}

// Rounds a raw limit (halves to even under the default rounding mode) and
// clamps it to the loggers' range; 0 for no number.
inline std::int16_t RawLimit(double r) {
  if (!std::isfinite(r)) return 0;
  r = std::nearbyint(r);
  r = r < -32000 ? -32000 : r > 32000 ? 32000 : r;
  return static_cast<std::int16_t>(r);
}

}  // namespace sillek::calc
