/*
 * Turns a record's counters into the report text, or into the refusal line when one of them is
 * still 0. The scan for zeros comes first and can end the call; after it a local helper appends
 * the lines in display order: mode moves, RT histograms, ratios per game, then releases. Each
 * quotient goes through Ratio or Percent, so rounding and the text for a zero divisor come from
 * FormatRatio alone.
 */
#include "reports/normal_report.h"

#include <array>

#include "reports/format.h"
#include "state/logtext.h"

namespace varnok {

namespace {

// Entry k names the counter at cfgRtHistM1 + k, so the order must follow the record's slots. Some
// ranges overlap (RT386～513 and RT502～565): the place in the table, not the numbers, ties a label
// to its counter.
constexpr std::array<const char*, 23> kM1Labels = {
    "MODE1 RT1:          ", "MODE1 RT2～33:      ", "MODE1 RT34～65:     ", "MODE1 RT66～97:     ",
    "MODE1 RT98～129:    ", "MODE1 RT130～193:   ", "MODE1 RT194～257:   ", "MODE1 RT258～385:   ",
    "MODE1 RT386～513:   ", "MODE1 RT502～565:   ", "MODE1 RT514～641:   ", "MODE1 RT642～769:   ",
    "MODE1 RT770～897:   ", "MODE1 RT898～1025:  ", "MODE1 RT902～965:   ", "MODE1 RT1026～1153: ",
    "MODE1 RT1154～1281: ", "MODE1 RT1282～1409: ", "MODE1 RT1302～1365: ", "MODE1 RT1410～1537: ",
    "MODE1 RT1538～1665: ", "MODE1 RT1666～1793: ", "MODE1 RT1794～1921: "};

// Paired by position with cfgRtHistM2 + k; the overlapping ranges lie at other RTs than in MODE1.
constexpr std::array<const char*, 23> kM2Labels = {
    "MODE2 RT1:          ", "MODE2 RT2～33:      ", "MODE2 RT34～65:     ", "MODE2 RT66～97:     ",
    "MODE2 RT98～129:    ", "MODE2 RT130～193:   ", "MODE2 RT194～257:   ", "MODE2 RT258～385:   ",
    "MODE2 RT386～513:   ", "MODE2 RT402～465:   ", "MODE2 RT541～641:   ", "MODE2 RT642～769:   ",
    "MODE2 RT770～897:   ", "MODE2 RT802～865:   ", "MODE2 RT898～1025:  ", "MODE2 RT1026～1153: ",
    "MODE2 RT1154～1281: ", "MODE2 RT1202～1265: ", "MODE2 RT1282～1409: ", "MODE2 RT1410～1537: ",
    "MODE2 RT1538～1665: ", "MODE2 RT1666～1793: ", "MODE2 RT1794～1921: "};

constexpr std::array<const char*, 6> kM3Labels = {
    "MODE3 RT1:          ", "MODE3 RT2～33:      ", "MODE3 RT34～65:     ",
    "MODE3 RT66～97:     ", "MODE3 RT98～129:    ", "MODE3 RT130～193:   "};

// Indexed by SettingColumn, setting 1 first; the other bracketed figures of the report are the
// same for every setting.
constexpr std::array<const char*, 6> kFullMissTheory = {"(1/3276.80)", "(1/3640.88)", "(1/2520.61)",
                                                        "(1/1724.63)", "(1/1456.35)", "(1/1092.26)"};

std::string Ratio(double a, double b) { return FormatRatio(a / b); }
std::string Percent(double a, double b) { return FormatRatio(a / b * 100.0); }

}  // namespace

std::string NormalReportText(const Record& c) {
  // A single zero in the range, both ends included, refuses the whole report.
  for (int i = kReportSlotsFirst; i <= kReportSlotsLast; ++i) {
    if (c[i] == 0) return kReportRefusal;
  }
  const int column = SettingColumn(c[cfgSetting]);
  const char* fullMissTheory = kFullMissTheory[column];
  const auto d = [&](int slot) { return static_cast<double>(c[slot]); };

  std::string s;
  s.reserve(4096);
  // Adds the CR LF itself, so line("") gives an empty line.
  const auto line = [&](const auto&... pieces) { AppendText(s, pieces..., "\r\n"); };
  line("");
  line("----------------");
  line("設定", ShownSetting(c[cfgSetting]), " 通常モード ", c[cfgGames], "G シミュ結果");
  // The nine move counters lie in rows of three by starting mode: from = 1, to = 2 reads
  // cfgModeMove + 5 and prints as MODE2→3. Percentages are of their own row: counts 50, 30 and 20
  // print 50.00, 30.00 and 20.00.
  for (int from = 0; from < 3; ++from) {
    // Summed as integers first: converting each count before adding loses units above 2^53.
    const double sum = static_cast<double>(c[cfgModeMove + 3 * from] + c[cfgModeMove + 3 * from + 1] +
                                           c[cfgModeMove + 3 * from + 2]);
    for (int to = 0; to < 3; ++to) {
      line("MODE", from + 1, "→", to + 1, ": ", Percent(d(cfgModeMove + 3 * from + to), sum), "%");
    }
  }
  line("");
  for (int k = 0; k < 23; ++k) line(kM1Labels[k], c[cfgRtHistM1 + k]);
  line("");
  for (int k = 0; k < 23; ++k) line(kM2Labels[k], c[cfgRtHistM2 + k]);
  line("");
  for (int k = 0; k < 6; ++k) line(kM3Labels[k], c[cfgRtHistM3 + k]);
  line("");
  const double bonuses = static_cast<double>(c[cfgBigCount] + c[cfgRegCount]);
  line("OUT/IN: ", Percent(d(cfgCoinsOut), d(cfgCoinsIn)), "%");
  // Games over count gives the N of "1/N": 8000 games with 32 BIG print 1/250.00.
  line("BIG/GAME: 1/", Ratio(d(cfgGames), d(cfgBigCount)));
  line("REG/GAME: 1/", Ratio(d(cfgGames), d(cfgRegCount)));
  line("BIG:REG: ", Percent(d(cfgBigCount), bonuses), ":", Percent(d(cfgRegCount), bonuses));
  line("俵/GAME:         1/", Ratio(d(cfgGames), d(cfgTawaraCount)), "(1/11.10)");
  line("松/GAME:         1/", Ratio(d(cfgGames), d(cfgMatsuCount)), "(1/91.02)");
  line("チェリー/GAME:   1/", Ratio(d(cfgGames), d(cfgCherryCount)), "(1/81.92)");
  line("リプレイ/GAME:   1/", Ratio(d(cfgGames), d(cfgReplayCount)), "(1/7.29)");
  line("完全ハズレ/GAME: 1/", Ratio(d(cfgGames), d(cfgFullMissCount)), fullMissTheory);
  line("特殊制御/GAME:   1/", Ratio(d(cfgGames), d(cfgSpecialCount)), "(1/291.6)");
  line("");
  // From here the count itself is printed before its ratio, and the dividend is another event's
  // counter, no longer the games: 100 won and 4 releases print "4 1/25.00".
  line("内部BIG解除:  ", c[cfgBigRelease], " 1/", Ratio(d(cfgBigWon), d(cfgBigRelease)), "(1/24.8)");
  line("内部REG解除:  ", c[cfgRegRelease], " 1/", Ratio(d(cfgRegWon), d(cfgRegRelease)), "(1/24.6)");
  line("松解除:       ", c[cfgMatsuRelease], " 1/", Ratio(d(cfgMatsuCount), d(cfgMatsuRelease)), "(1/163.84)");
  line("チェリー解除: ", c[cfgCherryRelease], " 1/", Ratio(d(cfgCherryCount), d(cfgCherryRelease)), "(1/36.90)");
  line("特殊制御中内部BIG解除:    ", c[cfgBigReleaseSc], " 1/", Ratio(d(cfgBigRelease), d(cfgBigReleaseSc)));
  line("特殊制御中内部REG解除:    ", c[cfgRegReleaseSc], " 1/", Ratio(d(cfgRegRelease), d(cfgRegReleaseSc)));
  line("特殊制御中チェリー解除:   ", c[cfgCherryReleaseSc], " 1/",
       Ratio(d(cfgCherryRelease), d(cfgCherryReleaseSc)));
  line("特殊制御中完全ハズレ解除: ", c[cfgFullMissReleaseSc], " 1/",
       Ratio(d(cfgFullMissCount), d(cfgFullMissReleaseSc)));
  line("特殊制御中ボーナス:       ", c[cfgScRelease], " 1/", Ratio(bonuses, d(cfgScRelease)));
  line("----------------");
  return s;
}

}  // namespace varnok
