#include "ui/status_logic.h"

#include "state/logtext.h"

namespace varnok {

std::array<LabelText, kValueLabelCount> StatusLabelTexts(const Record& c) {
  return {{
      {"Label4", Dec(c[cfgCoinsIn])},
      {"Label5", Dec(c[cfgCoinsOut])},
      {"Label6", Dec(c[cfgCoinDiff])},
      {"Label8", Dec(c[cfgGames])},
      {"Label11", Dec(c[cfgBigCount])},
      {"Label12", Dec(c[cfgMode] + 1)},
      {"Label13", Dec(c[cfgRegCount])},
      {"Label14", Dec(c[cfgRt]) + "/" + Dec(c[cfgRtSelected])},
      {"Label16", Dec(c[cfgBigStock])},
      {"Label19", Dec(c[cfgTawaraCount])},
      {"Label20", Dec(c[cfgMatsuCount])},
      {"Label27", Dec(c[cfgCherryCount])},
      {"Label28", Dec(c[cfgFullMissCount])},
      {"Label29", Dec(c[cfgReplayCount])},
      {"Label31", Dec(c[cfgRegStock])},
      {"Label33", Dec(c[cfgSpecialCount])},
  }};
}

std::array<LabelText, kValueLabelCount - 1> ClearedLabelTexts() {
  return {{
      {"Label8", "0"}, {"Label4", "0"}, {"Label5", "0"}, {"Label6", "0"}, {"Label11", "0"},
      {"Label13", "0"}, {"Label19", "0"}, {"Label20", "0"}, {"Label27", "0"}, {"Label28", "0"},
      {"Label29", "0"}, {"Label12", "1"}, {"Label16", "0"}, {"Label31", "0"}, {"Label33", "0"},
  }};
}


}  // namespace varnok
