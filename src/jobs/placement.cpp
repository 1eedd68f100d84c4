/*
 * Words the thread count, and with ranks the process count too, in Japanese.
 */
#include "jobs/placement.h"

#include <fmt/format.h>

namespace varnok {

std::string Placement::Describe() const {
  if (ranks == 0) return fmt::format("{} スレッド", threads);
  return fmt::format("{} プロセス（各 {} スレッド）", ranks, threads);
}

}  // namespace varnok
