/*
 * Names, clears and initialises record slots by walking the layout table.
 */
#include "state/record.h"

namespace varnok {

std::string SlotName(int slot) {
  // The range test must come first, as RowOfSlot indexes without one. Slot 105 gives (105 - 101) /
  // 2, so "cfgHyenaEnd[2]".
  if (slot < 0 || slot >= kSlotCount || !RowOfSlot(slot).name) return "slot " + std::to_string(slot);
  const SlotRow& row = RowOfSlot(slot);
  if (row.count == 1) return row.name;
  return std::string(row.name) + "[" + std::to_string((slot - row.first) / row.stride) + "]";
}

void ClearStatisticsSlots(Record& lngCfg) {
  for (int i = kStatisticsFirst; i <= kStatisticsLast; ++i) lngCfg[i] = 0;
}

void SetOptionDefaults(Record& lngCfg) {
  for (const SlotRow& row : kSlotTable) {
    int slot = row.first;
    for (std::int64_t v : row.defaults) {
      lngCfg[slot] = v;
      slot += row.stride;
    }
  }
}

Record InitialisedRecord() {
  Record r{};
  SetOptionDefaults(r);
  return r;
}

}  // namespace varnok
