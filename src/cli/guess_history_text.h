// varnoksim-cli guess --history: the text and JSON of a guess with the hit
// history, and of the history's calibration.
#pragma once

#include <string>
#include <string_view>

#include "analysis/guess_history.h"
#include "jobs/guess_run.h"

namespace varnok {

std::string HistoryGuessText(const GuessAnswer& a, const GuessObservation& o, const HitHistory& h,
                             std::string_view priorName);
struct StartValueShown;
// With `start`, the take-over value at --start G too.
std::string HistoryGuessJson(const GuessAnswer& a, const GuessObservation& o, const HitHistory& h,
                             std::string_view priorName, const StartValueShown* start);

}  // namespace varnok
