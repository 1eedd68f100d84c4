// guess --start G: the take-over value at G, per setting and weighted by
// the posterior, as text and as the guess JSON's "take_over" object.
#pragma once

#include <string>
#include <vector>

#include "jobs/guess_run.h"

namespace varnok {

class JsonWriter;

struct StartValueShown {
  const StartValuePlan* plan;
  const std::vector<SweepPoint>* points;
  const StartValue* value;
  const std::array<double, kGuessSettings>* posterior;
  const MoneyRates* money;
};

std::string StartValueText(const StartValueShown& v);
void WriteStartValueJson(JsonWriter& w, const StartValueShown& v);

}  // namespace varnok
