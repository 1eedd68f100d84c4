// varnoksim-cli guess: the setting behind what a player counted, and the
// calibration of that guess.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/guess.h"
#include "jobs/exit_status.h"

namespace varnok {

struct GuessOptions {
  bool help = false;
  std::string dir = ".";
  GuessObservation observed;
  bool gamesGiven = false;
  std::array<double, kGuessSettings> prior{1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6, 1.0 / 6};
  std::string json;
  std::uint32_t cacheSeed = kGuessDefaultSeed;
  std::int64_t sample = kGuessDefaultSample;
  std::int64_t threads = 0;  // 0: one per setting, at most the cores
  std::int64_t calibrate = 0;  // visits per setting; 0: no calibration
  std::vector<std::int64_t> calibrateGames;  // visit lengths, --games as a list
  std::string out;             // calibration: PREFIX of the JSON file and the diagram
  bool chart = true;
  std::optional<std::uint32_t> seed;  // the calibration's visits
};

// Throws std::invalid_argument with a one-line reason.
GuessOptions ParseGuessArgs(int argc, char** argv);
const char* GuessUsage();

Exit GuessMain(int argc, char** argv);

}  // namespace varnok
