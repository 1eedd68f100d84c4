// The sweep chart: payout ratio with its 95 % interval against the start
// game, one line per setting, drawn with Qt Charts.
#pragma once

#include <QJsonObject>
#include <QString>

namespace varnok {

// Renders the sweep (the object varnoksim-cli sweep writes as JSON) to a PNG
// and an SVG file. Needs a QApplication. Returns an error text, empty on
// success.
QString RenderSweepChart(const QJsonObject& sweep, const QString& pngPath, const QString& svgPath);

}  // namespace varnok
