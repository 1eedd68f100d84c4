#include "state/syserror.h"

#include <cerrno>
#include <cstring>

namespace varnok {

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
    default:
      return std::strerror(err);
  }
}

}  // namespace varnok
