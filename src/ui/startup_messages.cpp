#include "ui/startup_messages.h"

#include <QDir>

#include "state/statefile.h"

namespace varnok {

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
QString U(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

QString DirectoryBusyMessage(const DirectoryBusy& ex, const QString& dir) {
  // The command-line tool may be working on the same files.
  if (ex.target().empty()) {
    return U("作業ディレクトリ %1 は別の VarnokSIM が使用中です。\n\n"
             "そちらを終了してから起動し直してください（コマンドライン版が実行中のこともあります）。")
        .arg(dir);
  }
  return U("%1（%2 のリンク先）は別の VarnokSIM が使用中です。\n\n"
           "そちらを終了してから起動し直してください。")
      .arg(U(ex.target()), U(ex.file()));
}

QString DirectoryErrorMessage(const DirectoryError& ex, const QString& dir) {
  return U("作業ディレクトリ %1 を開けません（%2）。\n\n"
           "フォルダがあり、読み書きできることを確かめてから起動し直してください。")
      .arg(dir, U(ex.what()));
}

QString DataFileMessage(const DataFileError& ex, const QString& dir) {
  const QString file = U(ex.file());
  const QString where = QDir::toNativeSeparators(QDir(dir).absoluteFilePath(file));
  const bool state = ex.file() == kStateFileName;
  // The state file's range check names the record's slots and 64-bit
  // bounds; a player needs only to know that a value is out of range.
  QString problem = U(ex.problem());
  if (state && problem.contains(U("の外にあります"))) problem = U("値が扱える範囲の外にあります");
  QString text = ex.field() > 0 ? U("%1 の %2 番目の値が読めません: %3。").arg(file).arg(ex.field()).arg(problem)
                                : U("%1 が読めません: %2。").arg(file, problem);
  text += U("\n\n場所: %1\n\n").arg(where);
  text += state ? U("手で書き換えた場合は元に戻してください。"
                    "分からなければ varnokcfg.txt を別の名前に変えて起動すると、初期状態から始まります。")
                : U("このファイルは台のリリーステーブルです。"
                    "配布物の data フォルダから同じ名前のファイルをコピーし直してください。");
  return text;
}

}  // namespace varnok
