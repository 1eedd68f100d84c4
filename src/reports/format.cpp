#include "reports/format.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

namespace varnok {

std::string FormatRatio(double value) {
  if (!std::isfinite(value)) return kNoRatio;
  const bool negative = value < 0;
  const double a = std::fabs(value);
  // 15 significant digits in scientific form, d.dddddddddddddde±XX; fmt
  // ignores the C locale, which the window's toolkit sets from the user's.
  const std::string buf = fmt::format("{:.14e}", a);
  std::string mant;
  mant.push_back(buf[0]);
  mant.append(buf, 2, 14);
  const int exp10 = std::atoi(buf.c_str() + 17);
  // The value is mant × 10^(exp10 - 14); we want it in hundredths.
  const int shift = exp10 - 14 + 2;  // digits to move left (+) or right (-)
  std::string hundredths;
  if (shift >= 0) {
    hundredths = mant + std::string(static_cast<std::size_t>(shift), '0');
  } else {
    const int drop = -shift;
    if (drop > static_cast<int>(mant.size())) {
      hundredths = "0";
    } else {
      const std::size_t keep = mant.size() - static_cast<std::size_t>(drop);
      hundredths = keep ? mant.substr(0, keep) : "0";
      if (mant[keep] >= '5') {
        // Round half away from zero: add one to the kept digits.
        int i = static_cast<int>(hundredths.size()) - 1;
        while (i >= 0 && hundredths[static_cast<std::size_t>(i)] == '9') hundredths[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) hundredths.insert(hundredths.begin(), '1');
        else ++hundredths[static_cast<std::size_t>(i)];
      }
    }
  }
  std::size_t nz = hundredths.find_first_not_of('0');
  hundredths = nz == std::string::npos ? "0" : hundredths.substr(nz);
  while (hundredths.size() < 3) hundredths.insert(hundredths.begin(), '0');
  std::string out;
  if (negative && hundredths != "000") out.push_back('-');
  out.append(hundredths, 0, hundredths.size() - 2);
  out.push_back('.');
  out.append(hundredths, hundredths.size() - 2, 2);
  return out;
}

}  // namespace varnok
