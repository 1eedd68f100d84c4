// varnoksim-chart FILE.json OUT.png OUT.svg: the chart of a sweep or the
// reliability diagram of a calibration, drawn off screen (no display needed).
#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <string>

#include "chart/chart.h"
#include "state/program_answers.h"
#include "state/regularfile.h"

namespace {

// A sweep over every start game of every setting writes some megabytes.
constexpr std::uint64_t kMaxJsonBytes = std::uint64_t{512} << 20;

constexpr const char* kUsage =
    "使い方: varnoksim-chart FILE.json OUT.png OUT.svg\n"
    "  FILE.json: varnoksim-cli sweep の JSON、guess --calibrate の JSON、guess --power の JSON\n"
    "  （判別の力）、days の JSON（スランプグラフ）、\n"
    "  または通常モードの varnoksim-cli --json（OUT/IN の推移と 95%信頼区間）\n"
    "  --help     この説明\n"
    "  --version  版を表示\n";

}  // namespace

int main(int argc, char** argv) {
  if (const auto answered = varnok::AnswerHelpOrVersion(argc, argv, "varnoksim-chart", VARNOK_VERSION, kUsage)) {
    return *answered;
  }
  if (argc != 4) {
    std::fputs("varnoksim-chart: 引数は FILE.json OUT.png OUT.svg の 3 つです（使い方: varnoksim-chart --help）\n", stderr);
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt warns on stderr without a runtime directory; a private one will do.
  QTemporaryDir runtime;
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid()) {
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  }
  QApplication app(argc, argv);
  // A FIFO would keep the program waiting for a writer; a device, endless.
  std::string text;
  try {
    text = varnok::ReadRegularFile(argv[1], kMaxJsonBytes);
  } catch (const varnok::FileRefused& ex) {
    std::fprintf(stderr, "varnoksim-chart: %s: %s\n", argv[1], ex.what());
    return 1;
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
  if (!doc.isObject()) {
    std::fprintf(stderr, "varnoksim-chart: %s: %s\n", argv[1], error.errorString().toLocal8Bit().constData());
    return 1;
  }
  // The sweep's JSON, a calibration's, or the tool's own (its runs).
  const QString kind = doc.object().value("kind").toString();
  const auto render = kind == "reliability"            ? varnok::RenderReliabilityChart
                      : kind == "days"                 ? varnok::RenderDaysChart
                      : kind == "power"                ? varnok::RenderPowerChart
                      : doc.object().contains("runs") ? varnok::RenderConvergenceChart
                                                      : varnok::RenderSweepChart;
  const QString problem = render(doc.object(), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  if (!problem.isEmpty()) {
    std::fprintf(stderr, "varnoksim-chart: %s\n", problem.toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
