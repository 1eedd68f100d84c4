/*
 * Turns error numbers and file modes into Japanese phrases for messages. Both functions depend on
 * their argument alone: the caller passes the error number in, and errno is not read here.
 */
#include "state/syserror.h"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

namespace varnok {

// Because the number is a parameter, a caller should copy errno before making other calls, which
// may change it.
std::string SystemErrorText(int err) {
  switch (err) {
    case EACCES:
      return "アクセス権がありません";
    case EPERM:
      return "操作が許可されていません";
    case EROFS:
      return "読み取り専用のファイルシステムです";
    case ENOSPC:
      return "ディスクの空きがありません";
    case EDQUOT:
      return "ディスク使用量の上限（クォータ）を超えています";
    case EFBIG:
      return "ファイルが大きすぎます";
    case ENOENT:
      return "ファイルまたはディレクトリがありません";
    case EISDIR:
      return "ディレクトリです";
    case ENOTDIR:
      return "ディレクトリではありません";
    case EIO:
      return "入出力エラーです";
    case ENAMETOOLONG:
      return "名前が長すぎます";
    case EMLINK:
      return "リンクが多すぎます";
    case ELOOP:
      return "シンボリックリンクが多すぎます";
    case ENXIO:
      return "装置またはアドレスがありません（読み手のいない FIFO、ソケットなど）";
    case ENODEV:
      return "装置がありません";
    case EBUSY:
      return "使用中です";
    case ETXTBSY:
      return "実行中のプログラムのファイルです";
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so it lands here too, and a separate case
    // for it would not compile.
    case EAGAIN:
      return "今は使えません（あとでもう一度）";
    case EINTR:
      return "シグナルで中断されました";
    case EINVAL:
      return "このファイルにはできない操作です";
    case ENOMEM:
      return "メモリが足りません";
    // The first is the limit of the process and the second that of the whole system; both get one
    // text.
    case EMFILE:
    case ENFILE:
      return "開いているファイルが多すぎます";
    case EXDEV:
      return "別のファイルシステムです";
    case EEXIST:
      return "すでにあります";
    case ENOTEMPTY:
      return "ディレクトリが空ではありません";
    case ESPIPE:
    case EPIPE:
      return "パイプの相手がいません";
    case EOPNOTSUPP:
      return "このファイルシステムではできない操作です";
    case ETIMEDOUT:
      return "時間切れです";
    case ESTALE:
      return "ネットワーク上のファイルが古くなっています";
    case ENOLCK:
      return "ロックが足りません";
    case EOVERFLOW:
      return "値が大きすぎます";
    default:
      return fmt::format("システムのエラーです（番号 {}）", err);
  }
}

// Regular files and directories are not told apart here and would get the last, general text, so
// callers rule them out first.
const char* FileKindText(mode_t mode) {
  if (S_ISBLK(mode)) return "ブロックデバイス";
  if (S_ISSOCK(mode)) return "ソケット";
  if (S_ISCHR(mode)) return "キャラクタデバイス";
  if (S_ISFIFO(mode)) return "FIFO";
  return "特殊なファイル";
}

}  // namespace varnok
