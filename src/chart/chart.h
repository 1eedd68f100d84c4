// The charts of the tool, drawn with Qt Charts: the sweep's payout ratio with
// its 95 % interval against the start game, one line per setting, and the
// setting guess's reliability diagram and its power, and a normal run's
// convergence.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

class QChart;

namespace varnok {

// Renders the sweep (the object varnoksim-cli sweep writes as JSON) to a PNG
// and an SVG file (an empty path is skipped). Needs a QApplication. Returns
// an error text, empty on success.
QString RenderSweepChart(const QJsonObject& sweep, const QString& pngPath, const QString& svgPath);

// The same for the reliability diagram of a calibration of the setting guess
// (the object varnoksim-cli guess --calibrate --out writes, "kind": "reliability").
QString RenderReliabilityChart(const QJsonObject& doc, const QString& pngPath, const QString& svgPath);

// The running payout of a normal run with its 95 % band against the games
// played (the "convergence" series of the tool's --json, its last normal run).
QString RenderConvergenceChart(const QJsonObject& doc, const QString& pngPath, const QString& svgPath);

// The slump fan of a day run (the object varnoksim-cli days writes as JSON,
// "kind": "days"): per setting, the bands of 差枚 between its 5th and 95th
// and its 25th and 75th percentiles and the median against the games
// played, with a few single days drawn thin; the settings side by side.
QString RenderDaysChart(const QJsonObject& doc, const QString& pngPath, const QString& svgPath);

// How many games a judgement needs (the object varnoksim-cli guess --power
// --json writes, "kind": "power"): per true setting, the share of
// judgements that put at least the level on 設定4–6, and on the truth,
// against the games of a judgement; two panels.
QString RenderPowerChart(const QJsonObject& doc, const QString& pngPath, const QString& svgPath);
// The charts the two above draw, for a window to show: the caller owns
// them. The sweep's is null (with `error` set) when it has nothing to draw;
// the days' are one a setting, `columns` to a row, none without settings.
QChart* SweepChart(const QJsonObject& sweep, QString* error);
QList<QChart*> DaysCharts(const QJsonObject& doc, int* columns);

}  // namespace varnok
