// The money figures as every output writes them: a line for stderr, a JSON
// object and CSV columns, kept apart from the other writers so that the
// money is one piece of each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "analysis/money.h"

namespace varnok {

class JsonWriter;

// "期待差枚 … 期待値 … 円 …": per take-over (or per run of a copy), with
// the rates it is figured at; empty without units.
std::string MoneyText(const MoneySums& s, const MoneyRates& r, const char* unit);
// Its first line alone, without the line end: 期待差枚 and 期待値 with their intervals.
std::string MoneyLine(const MoneySums& s, const MoneyRates& r, const char* unit);
// How the rates read: "貸し 50枚/1000円・交換 5.6枚/100円・現金投資・750 G/時".
std::string RatesText(const MoneyRates& r);

// 必要資金: the coins bought a unit, their mean and 95th percentile (exact,
// from the per-unit histogram), and the same in 円 at the lending price.
struct CashNeeded {
  std::optional<double> coinsMean, yenMean, yenP95;
  std::optional<std::int64_t> coinsP95;
};
CashNeeded CashNeededOf(const MoneySums& s, const MoneyRates& r);
// "+12.3" with `digits` decimals, "-" for none.
std::string Signed(std::optional<double> v, int digits);
// "（95%信頼区間 a ～ b）", empty without an interval.
std::string Range(const Estimate& e, int digits);
// "key": {"mean", "low", "high"} in the open object.
void WriteEstimate(JsonWriter& w, std::string_view key, const Estimate& e);

// "money": {...} in the open object.
void WriteMoneyJson(JsonWriter& w, const MoneySums& s, const MoneyRates& r, const char* unit);

// The columns and one row's fields (no leading comma).
const char* MoneyCsvHeader();
std::string MoneyCsvFields(const MoneySums& s, const MoneyRates& r);

}  // namespace varnok
