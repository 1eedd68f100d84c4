// What the window says when it cannot start on its directory: which file,
// where, what is wrong with it, and what the player can do.
#pragma once

#include <QString>

#include "runs/workdir.h"
#include "state/datareader.h"

namespace varnok {

// `dir` is the working directory as the player sees it.
QString DirectoryBusyMessage(const DirectoryBusy& ex, const QString& dir);
QString DirectoryErrorMessage(const DirectoryError& ex, const QString& dir);
QString DataFileMessage(const DataFileError& ex, const QString& dir);

}  // namespace varnok
