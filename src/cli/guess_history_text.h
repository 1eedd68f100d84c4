// varnoksim-cli guess --history: the text and JSON of a guess with the hit
// history, and of the history's calibration.
#pragma once

#include <string>

#include "analysis/guess_history.h"

namespace varnok {

std::string HitText(const HistoryHit& h);
std::string HistoryGuessText(const HistoryGuessResult& r, const GuessObservation& o, const HitHistory& h);
struct StartValueShown;
// With `start`, the take-over value at --start G too.
std::string HistoryGuessJson(const HistoryGuessResult& r, const GuessObservation& o, const HitHistory& h,
                             const StartValueShown* start);

}  // namespace varnok
