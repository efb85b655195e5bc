// Division with the IEEE result for a zero denominator, reached without dividing by zero (which
// the language leaves undefined): x / 0 is an infinity of x's sign, 0 / 0 is not a number.
#pragma once

#include <cmath>
#include <limits>

namespace velm {

inline double Quotient(double numerator, double denominator) {
  if (denominator != 0.0) return numerator / denominator;
  if (numerator == 0.0 || std::isnan(numerator)) return std::numeric_limits<double>::quiet_NaN();
  return std::copysign(std::numeric_limits<double>::infinity(), numerator);
}

}  // namespace velm
