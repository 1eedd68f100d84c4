/*
 * A table of figures drives the comparison: each row knows how to read one Estimate from a JSON
 * unit, and CompareUnits prints A, B and their difference row by row. CompareText decides how
 * units pair up, by position for runs or by setting and start game for sweep points, and throws
 * when no pair came out.
 */
#include "analysis/compare.h"

#include <stdexcept>

#include <fmt/format.h>

#include "analysis/money.h"

namespace varnok {

namespace {

struct Figure {
  const char* name;
  const char* unit;
  int digits;
  Estimate (*of)(const JsonValue& unit);
};

Estimate Read(std::optional<double> mean, std::optional<double> low, std::optional<double> high,
              std::optional<double> units) {
  Estimate e;
  e.mean = mean;
  // An interval counts only with both ends present, so half an interval never goes on to
  // Difference.
  if (low && high) {
    e.low = low;
    e.high = high;
  }
  e.units = units ? static_cast<std::int64_t>(*units) : 0;
  return e;
}

template <const char* Key>
Estimate MoneyFigure(const JsonValue& u) {
  return Read(u.NumberAt({"money", Key, "mean"}), u.NumberAt({"money", Key, "low"}), u.NumberAt({"money", Key, "high"}),
              u.NumberAt({"money", "units"}));
}

// Named arrays, because a string literal cannot be a template argument of MoneyFigure. Each text
// must equal its key under "money".
constexpr char kDiff[] = "coin_diff", kYen[] = "yen", kHour[] = "yen_per_hour", kBought[] = "coins_bought";

Estimate Payout(const JsonValue& u) {
  // Two layouts are read. Once "interval" is present the flat ci95 fields are not tried, even if
  // its ends are missing.
  if (u.Find("interval")) {
    return Read(u.NumberAt({"payout_percent"}), u.NumberAt({"interval", "low"}), u.NumberAt({"interval", "high"}),
                u.NumberAt({"interval", "units"}));
  }
  return Read(u.NumberAt({"payout_percent"}), u.NumberAt({"ci95_low"}), u.NumberAt({"ci95_high"}),
              u.NumberAt({"simulations"}));
}

constexpr Figure kFigures[] = {
    {"OUT/IN", "%", 2, Payout},
    {"期待差枚", "枚", 1, MoneyFigure<kDiff>},
    {"期待値", "円", 0, MoneyFigure<kYen>},
    {"時給", "円", 0, MoneyFigure<kHour>},
    {"投資", "枚", 1, MoneyFigure<kBought>},
};

std::string Num(std::optional<double> v, int digits, bool sign) {
  if (!v) return "-";
  return sign ? fmt::format("{:+.{}f}", *v, digits) : fmt::format("{:.{}f}", *v, digits);
}

std::string CompareUnits(const std::string& label, const JsonValue& a, const JsonValue& b) {
  std::string s = label + "\n";
  for (const Figure& f : kFigures) {
    const Estimate x = f.of(a), y = f.of(b);
    if (!x.mean || !y.mean) continue;
    // B goes first, to match the B−A column: a plus sign means B is higher.
    const Estimate d = Difference(y, x);
    s += fmt::format("  {:<8} A {:>10}  B {:>10}  B−A {:>10} {}", f.name, Num(x.mean, f.digits, false),
                     Num(y.mean, f.digits, false), Num(d.mean, f.digits, true), f.unit);
    // The remark is left out only when the interval lies wholly on one side of 0: +0.30 to +1.90
    // gets none, -0.40 to +1.10 gets it, and so does an end of exactly 0.
    if (d.low) {
      s += fmt::format("（95%信頼区間 {} ～ {}）{}", Num(d.low, f.digits, true), Num(d.high, f.digits, true),
                       *d.low > 0 || *d.high < 0 ? "" : "  差は偶然の範囲");
    }
    s += '\n';
  }
  return s;
}

const std::vector<JsonValue>* ArrayOf(const JsonValue& v, std::string_view key) {
  const JsonValue* a = v.Find(key);
  return a && a->kind == JsonValue::Kind::Array ? &a->items : nullptr;
}

}  // namespace

std::string CompareText(const JsonValue& a, const JsonValue& b) {
  std::string s;
  if (const auto *ra = ArrayOf(a, "runs"), *rb = ArrayOf(b, "runs"); ra && rb) {
    // Runs pair by position and the longer file's extra runs are dropped: 3 against 2 gives two
    // blocks.
    for (std::size_t i = 0; i < std::min(ra->size(), rb->size()); ++i) {
      s += CompareUnits(fmt::format("実行 {}", i + 1), (*ra)[i], (*rb)[i]);
    }
  } else if (const auto *pa = ArrayOf(a, "points"), *pb = ArrayOf(b, "points"); pa && pb) {
    for (const JsonValue& p : *pa) {
      for (const JsonValue& q : *pb) {
        if (p.NumberAt({"setting"}) == q.NumberAt({"setting"}) &&
            p.NumberAt({"start_game"}) == q.NumberAt({"start_game"})) {
          s += CompareUnits(fmt::format("設定{} 開始{}G", *p.NumberAt({"setting"}), *p.NumberAt({"start_game"})), p, q);
        }
      }
    }
  }
  if (s.empty()) throw std::invalid_argument("比べられる実行・点がありません（どちらも実行の JSON か、どちらも sweep の JSON）");
  return "差は B − A、95%信頼区間は独立な 2 つの推定の差のもの\n" + s;
}

}  // namespace varnok
