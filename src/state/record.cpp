#include "state/record.h"

namespace varnok {

void ClearStatisticsSlots(Record& lngCfg) {
  for (int i = kStatisticsFirst; i <= kStatisticsLast; ++i) lngCfg[i] = 0;
}

void SetOptionDefaults(Record& lngCfg) {
  static constexpr std::int64_t kDefaults[19] = {
      0,    193,  402,  465,  502,  565,  802, 865, 902,    965,
      1202, 1265, 1302, 1365, 1538, 1921, 100, 0,   1000000};
  for (int i = 0; i < 19; ++i) lngCfg[kOptionsFirst + i] = kDefaults[i];
}

Record InitialisedRecord() {
  Record r{};
  SetOptionDefaults(r);
  return r;
}

}  // namespace varnok
