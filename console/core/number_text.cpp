#include "console/core/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace console {
namespace {

struct Decimal {
  std::string digits;  // significant digits, no trailing zeros, at least one
  int exponent = 0;    // power of ten of the first digit
};

// The exact decimal value of |value| rounded to `significant` digits, a half rounding away
// from zero.
Decimal roundedDecimal(double magnitude, int significant) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%.120e", magnitude);  // exact for every float
  std::string all;
  const char* p = buffer;
  for (; *p && *p != 'e'; ++p) {
    if (*p != '.') all += *p;
  }
  int exponent = std::atoi(p + 1);
  std::string digits = all.substr(0, significant);
  if (all[significant] >= '5') {
    int i = significant - 1;
    while (i >= 0 && digits[i] == '9') digits[i--] = '0';
    if (i < 0) {
      digits.insert(digits.begin(), '1');
      digits.pop_back();
      ++exponent;
    } else {
      ++digits[i];
    }
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return {digits, exponent};
}

std::string exponentForm(const Decimal& d) {
  std::string text(1, d.digits[0]);
  if (d.digits.size() > 1) text += "." + d.digits.substr(1);
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "E%c%02d", d.exponent < 0 ? '-' : '+',
                std::abs(d.exponent));
  return text + exponent;
}

}  // namespace

std::string numberText(float value) {
  if (value == 0.0f) return " 0";
  const std::string sign = value < 0 ? "-" : " ";
  const Decimal d = roundedDecimal(std::fabs(static_cast<double>(value)), 7);
  const int n = static_cast<int>(d.digits.size());
  const int last = d.exponent - (n - 1);  // power of ten of the last digit
  if (n + last > 7 || last < -7) return sign + exponentForm(d);
  if (last >= 0) return sign + d.digits + std::string(last, '0');
  const int integerDigits = n + last;
  if (integerDigits > 0) {
    return sign + d.digits.substr(0, integerDigits) + "." + d.digits.substr(integerDigits);
  }
  return sign + "." + std::string(-integerDigits, '0') + d.digits;
}

std::string formattedText(int width, float value) {
  const double whole = std::round(static_cast<double>(value));  // halves away from zero
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", whole == 0 ? 0.0 : whole);
  const std::string text = buffer;
  const int excess = static_cast<int>(text.size()) - width;
  if (excess <= 0) return std::string(-excess, ' ') + text;
  if (excess <= 4) return "%" + text;
  // Far too wide: the value in exponent form with as many digits as the field has room for.
  const int significant = width >= 8 ? std::min(7, width - 6) : 1;
  const std::string sign = value < 0 ? "-" : " ";
  return "%" + sign +
         exponentForm(roundedDecimal(std::fabs(static_cast<double>(value)), significant));
}

}  // namespace console
