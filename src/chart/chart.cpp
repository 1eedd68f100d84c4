/*
 * Turns result objects in JSON into Qt charts and writes them as PNG and SVG. A render function
 * reads its document, builds one or more charts with their axes and series, and ends in SaveGrid,
 * which places the charts in one scene and paints that scene for each requested file. SweepChart
 * and DaysCharts stop before the saving step, so the same charts can also be shown elsewhere.
 * Within a chart the order matters: axes go in first, then a series is added, then it is attached
 * to the axes, and later series are drawn over earlier ones. Problems come back as text, and an
 * empty text means success.
 */
#include "chart/chart.h"

#include <QAreaSeries>
#include <QChart>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QJsonArray>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMap>
#include <QPainter>
#include <QPen>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace varnok {

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 720;

// Six colours that stay apart for the common kinds of colour blindness.
const QColor kSettingColours[6] = {QColor(0x00, 0x72, 0xb2), QColor(0xe6, 0x9f, 0x00), QColor(0x00, 0x9e, 0x73),
                                   QColor(0xcc, 0x79, 0xa7), QColor(0x56, 0xb4, 0xe9), QColor(0xd5, 0x5e, 0x00)};

// The series of one setting. A point is appended to all three together, so the band's edges and
// the middle line share their x values.
struct Line {
  QLineSeries* mid;
  QLineSeries* low;
  QLineSeries* high;
};

// Source and target rectangles are equal, so one scene unit is one device unit and nothing is
// scaled. The painter ends when this function returns, which completes the drawing before the
// caller saves or drops the device.
void Paint(QGraphicsScene& scene, QPaintDevice& device, int width, int height) {
  QPainter p(&device);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  scene.render(&p, QRectF(0, 0, width, height), QRectF(0, 0, width, height));
}

// Renders the charts, `columns` to a row of cells kWidth / 2 wide (one
// chart alone fills kWidth × kHeight), into both files and lets them go.
QString SaveGrid(const QList<QChart*>& charts, int columns, const QString& pngPath, const QString& svgPath,
                 const QString& title) {
  // A lone chart gets 1200 × 720, a grid cell 600 × 540. Six charts in three columns thus make an
  // 1800 × 1080 picture.
  const bool alone = charts.size() == 1;
  const int cellW = alone ? kWidth : kWidth / 2, cellH = alone ? kHeight : kHeight * 3 / 4;
  // Rounds up, so a partly filled last row still gets its height: five charts in three columns
  // give (5 + 2) / 3 = 2 rows. `columns` must be at least 1.
  const int rows = static_cast<int>((charts.size() + columns - 1) / columns);
  const int width = alone ? kWidth : cellW * columns, height = cellH * rows;
  QGraphicsScene scene;
  for (qsizetype i = 0; i < charts.size(); ++i) {
    QChart* chart = charts[i];
    QFont font = chart->titleFont();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    chart->setTitleFont(font);
    // Beside one chart; below each of a grid, so the panels keep one width.
    chart->legend()->setAlignment(alone ? Qt::AlignRight : Qt::AlignBottom);
    chart->setBackgroundBrush(Qt::white);
    // The scene takes ownership here and deletes the charts when it goes out of scope, on the
    // early return after a failed PNG as well. Callers must not touch a chart after handing it
    // over.
    scene.addItem(chart);
    // Fills the grid row by row: chart 4 of a three-column grid lands in column 1, row 1, at (600,
    // 540).
    chart->setGeometry(cellW * static_cast<int>(i % columns), cellH * static_cast<int>(i / columns), cellW, cellH);
  }
  // Graphics widgets post their layout work as events. Handling them now lets titles, legends and
  // plot areas take their new geometry before the scene is painted.
  QCoreApplication::processEvents();

  // The PNG comes first, and if it can't be saved the SVG is not started.
  if (!pngPath.isEmpty()) {
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be filled before anything is painted on
    // it.
    image.fill(Qt::white);
    Paint(scene, image, width, height);
    if (!image.save(pngPath, "PNG")) return pngPath + " を書けません";
  }
  if (svgPath.isEmpty()) return {};

  QSvgGenerator svg;
  svg.setFileName(svgPath);
  svg.setSize(QSize(width, height));
  // With the view box equal to the size, the SVG uses the same coordinates as the PNG.
  svg.setViewBox(QRect(0, 0, width, height));
  svg.setTitle(title);
  Paint(scene, svg, width, height);
  return {};
}

// Renders the chart into both files and lets it go.
QString Save(QChart* chart, const QString& pngPath, const QString& svgPath, const QString& title) {
  return SaveGrid({chart}, 1, pngPath, svgPath, title);
}

// Bins with fewer pairs than this are left out of the reliability diagram. Its title quotes the
// same constant, so the two stay in step.
constexpr qint64 kFewestPairs = 20;

}  // namespace

// Works in two stages: one pass over the points sorts them by setting and finds the extents, then
// the axes are built from those extents and the series added. `error` must not be null, and is
// written only when null is returned. Points without a numeric middle value are skipped; if that
// leaves none, the sweep counts as having nothing to draw.
QChart* SweepChart(const QJsonObject& sweep, QString* error) {
  const QJsonArray points = sweep.value("points").toArray();
  if (points.isEmpty()) {
    *error = "点がありません";
    return nullptr;
  }
  const QJsonObject options = sweep.value("options").toObject();
  // OUT/IN %, or 期待値 a take-over (円 or 枚) with 0 as the break-even and
  // the 狙い目 (lower bound above 0) marked.
  const QString metric = options.value("metric").toString("payout");
  // Decides where the figures come from: "yen" and "coins" read mean, low and high from the
  // point's "money" object, while other metrics use the payout percentage and its 95 % bounds.
  const bool money = metric == "yen" || metric == "coins";
  const double evenAt = money ? 0.0 : 100.0;

  auto* chart = new QChart;
  // QMap keeps its keys sorted, so settings are drawn and listed in the legend in ascending order,
  // whatever the order of the points.
  QMap<int, Line> lines;
  QMap<int, QScatterSeries*> aims;
  double xMin = 1e9, xMax = -1e9, yMin = 1e9, yMax = -1e9;
  for (const auto& v : points) {
    const QJsonObject p = v.toObject();
    const int setting = p.value("setting").toInt();
    const double x = p.value("start_game").toDouble();
    const QJsonObject figure = p.value("money").toObject().value(metric == "yen" ? "yen" : "coin_diff").toObject();
    const QJsonValue mid = money ? figure.value("mean") : p.value("payout_percent");
    if (!mid.isDouble()) continue;
    const double y = mid.toDouble();
    const QJsonValue loValue = money ? figure.value("low") : p.value("ci95_low");
    const QJsonValue hiValue = money ? figure.value("high") : p.value("ci95_high");
    // A missing bound falls back to the middle value. The band shrinks to nothing at that point,
    // but its edges keep as many points as the line.
    const double lo = loValue.isDouble() ? loValue.toDouble() : y;
    const double hi = hiValue.isDouble() ? hiValue.toDouble() : y;
    if (!lines.contains(setting)) lines.insert(setting, Line{new QLineSeries, new QLineSeries, new QLineSeries});
    // Tests that the lower bound really exists, because `lo` may be the fallback: a mean of 50
    // without an interval would give lo = 50 and be marked without any evidence.
    if (money && loValue.isDouble() && lo > 0) {
      if (!aims.contains(setting)) aims.insert(setting, new QScatterSeries);
      aims[setting]->append(x, y);
    }
    Line& l = lines[setting];
    l.mid->append(x, y);
    l.low->append(x, lo);
    l.high->append(x, hi);
    xMin = std::min(xMin, x);
    xMax = std::max(xMax, x);
    yMin = std::min(yMin, lo);
    yMax = std::max(yMax, hi);
  }
  // The chart is still empty and owned by nobody, so it has to be deleted here.
  if (lines.isEmpty()) {
    delete chart;
    *error = "比率のある点がありません";
    return nullptr;
  }
  // Stretches the range to take in the break-even line. Payouts from 96 to 99 become 96 to 100;
  // the padding is max(1, 0.2) = 1, so the axis is asked for 95 to 101.
  yMin = std::min(yMin, evenAt);
  yMax = std::max(yMax, evenAt);
  const double pad = std::max(1.0, (yMax - yMin) * 0.05);
  // With a single start game both ends are equal, and the axis would have no width.
  if (xMax <= xMin) xMax = xMin + 1;

  auto* axisX = new QValueAxis;
  axisX->setTitleText("開始G（前回の解除からのゲーム数）");
  axisX->setRange(xMin, xMax);
  axisX->setLabelFormat("%d");
  // Ticks on round game counts, about ten across.
  const double span = xMax - xMin;
  double step = 1;
  // Takes the first step that divides the span into at most ten parts. A span of 777 gives 15.5
  // parts at 50 and 7.8 at 100, so the step is 100. Spans above 5000 end with 500 and get more
  // ticks.
  for (double s : {1.0, 2.0, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0, 200.0, 250.0, 500.0}) {
    step = s;
    if (span / s <= 10) break;
  }
  axisX->setTickType(QValueAxis::TicksDynamic);
  // Ticks are counted from 0 and not from xMin, so they fall on multiples of the step: with xMin =
  // 130 and step 100 the first one is at 200.
  axisX->setTickAnchor(0);
  axisX->setTickInterval(step);
  auto* axisY = new QValueAxis;
  axisY->setTitleText(metric == "yen" ? "期待値（円/回）" : metric == "coins" ? "期待差枚（枚/回）" : "OUT/IN（%）");
  axisY->setRange(yMin - pad, yMax + pad);
  // Widens the range just set to round limits and picks the tick count to match, so it has to
  // follow setRange.
  axisY->applyNiceNumbers();
  axisY->setLabelFormat("%.0f");
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(axisY, Qt::AlignLeft);

  // Break-even: above this line the player takes more coins out than in.
  auto* even = new QLineSeries;
  even->setName(money ? "0（損益分岐）" : "100%（損益分岐）");
  even->append(xMin, evenAt);
  even->append(xMax, evenAt);
  QPen evenPen(Qt::gray, 1.5, Qt::DashLine);
  even->setPen(evenPen);
  chart->addSeries(even);
  // attachAxis takes effect only when series and axis are already in the same chart, hence addAxis
  // and addSeries before it.
  even->attachAxis(axisX);
  even->attachAxis(axisY);

  for (auto it = lines.begin(); it != lines.end(); ++it) {
    // The clamp keeps the index inside the six colours: a setting below 1 gets the first, one
    // above 6 the last.
    const QColor colour = kSettingColours[std::clamp(it.key() - 1, 0, 5)];
    auto* band = new QAreaSeries(it->high, it->low);
    QColor fill = colour;
    fill.setAlpha(45);
    band->setBrush(fill);
    band->setPen(Qt::NoPen);
    // The band goes in before its line, so the line is drawn on top of the translucent fill.
    chart->addSeries(band);
    band->attachAxis(axisX);
    band->attachAxis(axisY);
    // A legend marker exists only once its series is in the chart, so hiding it has to come after
    // addSeries.
    for (auto* marker : chart->legend()->markers(band)) marker->setVisible(false);

    it->mid->setName(QString("設定%1").arg(it.key()));
    it->mid->setPen(QPen(colour, 2.2));
    it->mid->setPointsVisible(true);
    chart->addSeries(it->mid);
    it->mid->attachAxis(axisX);
    it->mid->attachAxis(axisY);
    if (aims.contains(it.key())) {
      QScatterSeries* aim = aims[it.key()];
      aim->setName(QString("設定%1 狙い目").arg(it.key()));
      aim->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
      aim->setMarkerSize(11);
      aim->setColor(colour);
      aim->setBorderColor(Qt::black);
      chart->addSeries(aim);
      aim->attachAxis(axisX);
      aim->attachAxis(axisY);
      // The title says what a square is; a legend entry a setting would
      // crowd out the settings' own names.
      for (auto* marker : chart->legend()->markers(aim)) marker->setVisible(false);
    }
  }

  // The title shows "window" when the options hold that key and "end_game" otherwise.
  QString length = options.contains("window") ? QString("各 %1G").arg(options.value("window").toInt())
                                            : QString("終了 %1G").arg(options.value("end_game").toInt());
  const QString what = metric == "yen"     ? "期待値（円）、狙い目（■: 95%下限 > 0）"
                       : metric == "coins" ? "期待差枚、狙い目（■: 95%下限 > 0）"
                                           : "OUT/IN";
  // Each arg() fills the lowest-numbered marker left, including any inside text inserted earlier,
  // so `what` and `length` must not contain a % followed by a digit. The % after %4 stays as a
  // plain percent sign.
  chart->setTitle(QString("エナモード %1 と 95%信頼区間（帯）  %2、1 点 %3 回、リセット率 %4%、種 %5")
                      .arg(what)
                      .arg(length)
                      .arg(options.value("sims_per_point").toInteger())
                      .arg(options.value("reset_rate_percent").toInt())
                      .arg(sweep.value("seed").toInteger()));
  return chart;
}

QString RenderSweepChart(const QJsonObject& sweep, const QString& pngPath, const QString& svgPath) {
  QString error;
  QChart* chart = SweepChart(sweep, &error);
  if (!chart) return error;
  return Save(chart, pngPath, svgPath, "VarnokSIM sweep");
}

// Draws a line for each calibration, with the mean probability given in a bin on x and the share
// that proved true on y. Both axes are fixed at 0 to 1, so diagrams of different runs compare
// directly.
QString RenderReliabilityChart(const QJsonObject& doc, const QString& pngPath, const QString& svgPath) {
  const QJsonArray calibrations = doc.value("calibrations").toArray();
  if (calibrations.isEmpty()) return "較正がありません";
  auto* chart = new QChart;
  auto* axisX = new QValueAxis;
  axisX->setTitleText("ある設定に与えた確率");
  axisX->setRange(0, 1);
  axisX->setTickCount(11);
  axisX->setLabelFormat("%.1f");
  auto* axisY = new QValueAxis;
  axisY->setTitleText("その設定だった割合");
  axisY->setRange(0, 1);
  axisY->setTickCount(11);
  axisY->setLabelFormat("%.1f");
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(axisY, Qt::AlignLeft);

  // Where a guess whose probabilities mean what they say lies.
  auto* ideal = new QLineSeries;
  ideal->setName("確率どおり");
  ideal->append(0, 0);
  ideal->append(1, 1);
  ideal->setPen(QPen(Qt::gray, 1.5, Qt::DashLine));
  chart->addSeries(ideal);
  ideal->attachAxis(axisX);
  ideal->attachAxis(axisY);

  int n = 0;
  for (const auto& v : calibrations) {
    const QJsonObject c = v.toObject();
    auto* line = new QLineSeries;
    for (const auto& b : c.value("bins").toArray()) {
      const QJsonObject bin = b.toObject();
      // A bin of a few pairs says little; left out rather than drawn as a spike.
      if (bin.value("pairs").toInteger() < kFewestPairs || !bin.value("true_share").isDouble()) continue;
      // A bin with mean probability 0.30 and true share 0.25 lies below the diagonal: the guess
      // was too confident there. Where a bin is left out, the line runs straight between its
      // neighbours.
      line->append(bin.value("mean_probability").toDouble(), bin.value("true_share").toDouble());
    }
    line->setName(QString("1 回 %1G（%2 ビット）")
                      .arg(c.value("games").toInteger())
                      .arg(c.value("bits_gained").toDouble(), 0, 'f', 3));
    // Colours follow the order of the calibrations, not a setting, and repeat from the seventh on.
    line->setPen(QPen(kSettingColours[n++ % 6], 2.2));
    line->setPointsVisible(true);
    chart->addSeries(line);
    line->attachAxis(axisX);
    line->attachAxis(axisY);
  }
  chart->setTitle(QString("設定判別の信頼性図  設定ごと %1 回の来店、種 %2（%3 組未満の区間は省略）")
                      .arg(doc.value("visits_per_setting").toInteger())
                      .arg(doc.value("seed").toInteger())
                      .arg(kFewestPairs));
  return Save(chart, pngPath, svgPath, "VarnokSIM reliability");
}

// Plots the running payout on a logarithmic game axis, with the confidence band behind it. Without
// a series to draw, it returns the first note found in the runs, or else a general text.
QString RenderConvergenceChart(const QJsonObject& doc, const QString& pngPath, const QString& svgPath) {
  QJsonObject run;
  // The loop doesn't stop at a match, so a later run with a series replaces an earlier one.
  for (const auto& v : doc.value("runs").toArray()) {
    if (!v.toObject().value("convergence").toArray().isEmpty()) run = v.toObject();
  }
  const QJsonArray points = run.value("convergence").toArray();
  if (points.isEmpty()) {
    for (const auto& v : doc.value("runs").toArray()) {
      // A sharded run whose copies' batches do not line up says why and what to run.
      const QString note = v.toObject().value("convergence_note").toString();
      if (!note.isEmpty()) return "通常モードの実行の推移（convergence）がありません: " + note;
    }
    return "通常モードの実行の推移（convergence）がありません（エナモードの実行には推移がありません。通常モードを "
           "--json 付きで実行してください）";
  }
  auto* chart = new QChart;
  auto* axisX = new QLogValueAxis;
  axisX->setTitleText("ゲーム数");
  axisX->setBase(10);
  axisX->setLabelFormat("%.0e");
  axisX->setMinorTickCount(8);
  auto* axisY = new QValueAxis;
  axisY->setTitleText("OUT/IN (%)");
  chart->addAxis(axisX, Qt::AlignBottom);
  chart->addAxis(axisY, Qt::AlignLeft);

  auto* mid = new QLineSeries;
  auto* low = new QLineSeries;
  auto* high = new QLineSeries;
  double lo = 1e9, hi = -1e9, first = 0, last = 0;
  for (const auto& v : points) {
    const QJsonObject p = v.toObject();
    const double games = static_cast<double>(p.value("games").toInteger());
    // A logarithmic axis can't show zero or negative game counts, and a point without a ratio has
    // no height.
    if (games <= 0 || !p.value("payout_percent").isDouble()) continue;
    // 0 can mean "not set yet", because accepted game counts are above 0.
    if (first == 0) first = games;
    last = games;
    const double y = p.value("payout_percent").toDouble();
    mid->append(games, y);
    // Before two batches there is no interval: the band starts at the second.
    if (p.value("low").isDouble()) {
      low->append(games, p.value("low").toDouble());
      high->append(games, p.value("high").toDouble());
      lo = std::min(lo, p.value("low").toDouble());
      hi = std::max(hi, p.value("high").toDouble());
    }
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  auto* band = new QAreaSeries(high, low);
  band->setName("95%信頼区間");
  QColor fill = kSettingColours[0];
  fill.setAlpha(60);
  band->setBrush(fill);
  band->setPen(QPen(kSettingColours[0].lighter(130), 1));
  chart->addSeries(band);
  band->attachAxis(axisX);
  band->attachAxis(axisY);
  mid->setName("それまでの OUT/IN");
  mid->setPen(QPen(kSettingColours[0], 2.4));
  mid->setPointsVisible(true);
  chart->addSeries(mid);
  mid->attachAxis(axisX);
  mid->attachAxis(axisY);
  // At least half a percentage point of padding, so a flat series still gets an axis with some
  // height.
  const double pad = std::max(0.5, (hi - lo) * 0.05);
  axisY->setRange(lo - pad, hi + pad);
  // Dividing and multiplying by the same factor gives equal margins on a logarithmic axis: 1000 to
  // 1000000 games becomes about 833 to 1200000.
  axisX->setRange(first / 1.2, last * 1.2);
  const QJsonObject options = run.value("options").toObject();
  // A sharded run's point holds one batch of every copy.
  const QString copies =
      doc.value("sharded").toBool() ? QString("複製 %1 台の各 ").arg(doc.value("copies").toInteger()) : QString();
  chart->setTitle(QString("通常モードの OUT/IN の推移  設定%1、%2 G、種 %3（%4%5 G ごとのバッチ）")
                      .arg(options.value("setting").toInteger())
                      .arg(run.value("games").toInteger())
                      .arg(doc.value("seed").toInteger())
                      .arg(copies)
                      .arg(run.value("interval").toObject().value("games_per_batch").toInteger()));
  return Save(chart, pngPath, svgPath, "VarnokSIM convergence");
}

namespace {

// A series of (games, value) points from the fan's objects, starting at 0 G.
QLineSeries* FanLine(const QJsonArray& fan, const char* key) {
  auto* line = new QLineSeries;
  // Upper and lower edges both start at the origin, so a band opens from a single point. `key`
  // names the percentile to read, and a value missing from the fan is drawn as 0.
  line->append(0, 0);
  for (const auto& v : fan) line->append(v.toObject().value("games").toDouble(), v.toObject().value(key).toDouble());
  return line;
}

void Attach(QChart* chart, QAbstractSeries* series, QAbstractAxis* x, QAbstractAxis* y) {
  chart->addSeries(series);
  series->attachAxis(x);
  series->attachAxis(y);
}

}  // namespace

// Reads all settings twice: first for the common scale, then to build a chart for each. `columns`
// becomes 1 for one setting, 2 for two to four and 3 for more, so six settings fill two rows of
// three. Without settings the list is empty and `columns` is left as it was.
QList<QChart*> DaysCharts(const QJsonObject& doc, int* columns) {
  const QJsonArray settings = doc.value("settings").toArray();
  if (settings.isEmpty()) return {};
  // One scale for every setting, so their panels compare at a glance.
  double yMin = 0, yMax = 0;
  for (const auto& sv : settings) {
    for (const auto& v : sv.toObject().value("fan").toArray()) {
      // The outermost percentiles are enough, as the inner ones lie between them. The extents
      // start at 0, so the zero line is inside the range.
      yMin = std::min(yMin, v.toObject().value("p5").toDouble());
      yMax = std::max(yMax, v.toObject().value("p95").toDouble());
    }
    for (const auto& dv : sv.toObject().value("sample_days").toArray()) {
      for (const auto& p : dv.toObject().value("path").toArray()) {
        yMin = std::min(yMin, p.toDouble());
        yMax = std::max(yMax, p.toDouble());
      }
      yMin = std::min(yMin, dv.toObject().value("coin_diff").toDouble());
      yMax = std::max(yMax, dv.toObject().value("coin_diff").toDouble());
    }
  }
  // With extents of -2000 and 3000 the padding is 5000 × 0.04 = 200; narrow ranges still get 100.
  const double pad = std::max(100.0, (yMax - yMin) * 0.04);
  const double games = doc.value("games").toDouble();
  const double yield = doc.value("yield_games").toDouble(1024);
  QList<QChart*> charts;
  for (const auto& sv : settings) {
    const QJsonObject s = sv.toObject();
    const QJsonArray fan = s.value("fan").toArray();
    const int setting = s.value("setting").toInt();
    const QColor colour = kSettingColours[std::clamp(setting - 1, 0, 5)];
    auto* chart = new QChart;
    auto* axisX = new QValueAxis;
    axisX->setTitleText("ゲーム数");
    axisX->setRange(0, games);
    axisX->setLabelFormat("%d");
    axisX->setTickCount(5);
    auto* axisY = new QValueAxis;
    axisY->setTitleText("差枚");
    axisY->setRange(yMin - pad, yMax + pad);
    axisY->applyNiceNumbers();
    axisY->setLabelFormat("%d");
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);

    // The wider, fainter band comes first, so the middle half is laid over it and looks darker.
    const struct {
      const char *high, *low, *name;
      int alpha;
    } bands[] = {{"p95", "p5", "5～95%", 45}, {"p75", "p25", "25～75%", 90}};
    for (const auto& b : bands) {
      auto* band = new QAreaSeries(FanLine(fan, b.high), FanLine(fan, b.low));
      band->setName(b.name);
      QColor fill = colour;
      fill.setAlpha(b.alpha);
      band->setBrush(fill);
      band->setPen(Qt::NoPen);
      Attach(chart, band, axisX, axisY);
    }
    auto* even = new QLineSeries;
    even->append(0, 0);
    even->append(games, 0);
    even->setPen(QPen(Qt::gray, 1.2, Qt::DashLine));
    Attach(chart, even, axisX, axisY);
    // This line has no name, so its legend entry would be blank.
    for (auto* marker : chart->legend()->markers(even)) marker->setVisible(false);

    bool first = true;
    for (const auto& dv : s.value("sample_days").toArray()) {
      const QJsonObject d = dv.toObject();
      auto* line = new QLineSeries;
      line->append(0, 0);
      double x = 0;
      // Path values are `yield` games apart, and x grows before use, so the first lies at 1024
      // games by default. A day of 2500 games with two values gets x = 0, 1024, 2048 and, from the
      // append below, 2500 with its final difference.
      for (const auto& p : d.value("path").toArray()) line->append(x += yield, p.toDouble());
      line->append(d.value("games").toDouble(), d.value("coin_diff").toDouble());
      line->setPen(QPen(QColor(0x40, 0x40, 0x40, 150), 0.9));
      line->setName("1 日の例");
      Attach(chart, line, axisX, axisY);
      // The sample days share one name, so only the first keeps its legend entry.
      if (!first) {
        for (auto* marker : chart->legend()->markers(line)) marker->setVisible(false);
      }
      first = false;
    }
    // Added last, so neither the bands nor the sample days cover it.
    auto* median = FanLine(fan, "p50");
    median->setName("中央値");
    median->setPen(QPen(colour.darker(130), 2.4));
    Attach(chart, median, axisX, axisY);
    chart->setTitle(QString("設定%1  勝率 %2%  機械割 %3%")
                        .arg(setting)
                        .arg(s.value("win_percent").toDouble(), 0, 'f', 1)
                        .arg(s.value("payout_percent").toDouble(), 0, 'f', 2));
    charts.append(chart);
  }
  *columns = settings.size() == 1 ? 1 : (settings.size() <= 4 ? 2 : 3);
  // Only the first panel carries the details of the whole run. In a grid they go on a second line,
  // because a cell is half as wide; <br> works as chart titles accept HTML.
  if (settings.size() > 1) {
    charts.front()->setTitle(charts.front()->title() +
                             QString("<br>スランプグラフ: %1 G × %2 日、種 %3")
                                 .arg(games)
                                 .arg(doc.value("days").toInteger())
                                 .arg(doc.value("seed").toInteger()));
  } else {
    charts.front()->setTitle(charts.front()->title() + QString("  スランプグラフ %1 G × %2 日、種 %3")
                                                           .arg(games)
                                                           .arg(doc.value("days").toInteger())
                                                           .arg(doc.value("seed").toInteger()));
  }
  return charts;
}

QString RenderDaysChart(const QJsonObject& doc, const QString& pngPath, const QString& svgPath) {
  int columns = 1;
  const QList<QChart*> charts = DaysCharts(doc, &columns);
  if (charts.isEmpty()) return "設定がありません";
  return SaveGrid(charts, columns, pngPath, svgPath, "VarnokSIM days");
}

}  // namespace varnok

namespace varnok {

// Builds two panels from the same rows, one for each share, with a line for each true setting over
// the games of a judgement. `level` is a fraction, so 0.9 appears in the titles as 90%.
QString RenderPowerChart(const QJsonObject& doc, const QString& pngPath, const QString& svgPath) {
  const QJsonArray lengths = doc.value("lengths").toArray();
  if (lengths.isEmpty()) return "ゲーム数がありません";
  const double level = doc.value("level").toDouble();
  double xMin = 1e18, xMax = 0;
  for (const auto& v : lengths) {
    xMin = std::min(xMin, v.toObject().value("games").toDouble());
    xMax = std::max(xMax, v.toObject().value("games").toDouble());
  }
  // A single length makes both ends equal, so 5000 games gives an axis up to 5001. The axis itself
  // starts at 0.
  if (xMax <= xMin) xMax = xMin + 1;
  const struct {
    const char* key;
    QString title;
  } panels[] = {{"share_high_at_level", QString("設定4–6 に %1% 以上を付けた割合").arg(100 * level, 0, 'f', 0)},
                {"share_true_at_level", QString("真の設定に %1% 以上を付けた割合").arg(100 * level, 0, 'f', 0)}};
  QList<QChart*> charts;
  for (const auto& panel : panels) {
    auto* chart = new QChart;
    auto* axisX = new QValueAxis;
    axisX->setTitleText("ゲーム数（1 回の判別）");
    axisX->setRange(0, xMax);
    axisX->setLabelFormat("%d");
    axisX->setTickCount(6);
    auto* axisY = new QValueAxis;
    axisY->setTitleText("判別の割合");
    axisY->setRange(0, 1);
    axisY->setTickCount(11);
    axisY->setLabelFormat("%.1f");
    chart->addAxis(axisX, Qt::AlignBottom);
    chart->addAxis(axisY, Qt::AlignLeft);
    // All six settings get a line even without points, so both legends match, and s - 1 is a valid
    // colour index.
    for (int s = 1; s <= 6; ++s) {
      auto* line = new QLineSeries;
      for (const auto& v : lengths) {
        const QJsonObject row = v.toObject();
        for (const auto& sv : row.value("settings").toArray()) {
          const QJsonObject o = sv.toObject();
          // A share that is missing or null is left out rather than drawn as 0.
          if (o.value("true_setting").toInt() != s || !o.value(panel.key).isDouble()) continue;
          line->append(row.value("games").toDouble(), o.value(panel.key).toDouble());
        }
      }
      line->setName(QString("真の設定%1").arg(s));
      line->setPen(QPen(kSettingColours[s - 1], 2.2));
      line->setPointsVisible(true);
      Attach(chart, line, axisX, axisY);
    }
    chart->setTitle(panel.title);
    charts.append(chart);
  }
  QStringList prior;
  // Three significant digits without trailing zeros: a prior of 1/6 becomes 16.7 and 0.25 becomes
  // 25.
  for (const auto& p : doc.value("prior").toArray()) prior << QString::number(100 * p.toDouble(), 'g', 3);
  charts.front()->setTitle(charts.front()->title() + QString("<br>判別の力: 設定ごと %1 回、事前確率 %2%、種 %3")
                                                         .arg(doc.value("visits_per_setting").toInteger())
                                                         .arg(prior.join("/"))
                                                         .arg(doc.value("seed").toInteger()));
  return SaveGrid(charts, 2, pngPath, svgPath, "VarnokSIM power");
}

}  // namespace varnok
