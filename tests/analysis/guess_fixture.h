// The guess tests' machine and model: the measured fixture's tables, and the
// model simulated from them once a test program.
#pragma once

#include <cstdint>
#include <filesystem>

#include "analysis/guess.h"
#include "machine/engine.h"
#include "state/tables.h"

namespace varnok::testing {

inline const std::filesystem::path kGuessFixture = std::filesystem::path(VARNOK_TEST_DIR) / "fixtures" / "measured";
inline constexpr std::int64_t kGuessSample = 4000000;

// An initialised machine with the fixture's tables.
inline Engine FixtureMachine() {
  Engine e;
  e.tables = LoadReleaseTables(kGuessFixture.string());
  e.Initialise();
  return e;
}

inline const GuessModel& FixtureModel() {
  static const GuessModel m = SimulateGuessModel(FixtureMachine(), 11, kGuessSample, 6);
  return m;
}

}  // namespace varnok::testing
