// The state file "varnokcfg.txt": 128 plain decimal lines, CR LF.
#pragma once

#include <string>
#include <string_view>

#include "state/atomicfile.h"
#include "state/datareader.h"
#include "state/record.h"

namespace varnok {

inline constexpr const char* kStateFileName = "varnokcfg.txt";

// Parses the text of a state file; throws DataFileError naming `fileName`.
Record ParseState(std::string_view text, const std::string& fileName = kStateFileName);

// Reads the state file at `path` (named `fileName` in errors) and checks
// that no run can take it past what its slots hold (CheckRecordForRuns).
Record LoadState(const std::string& path = kStateFileName,
                 const std::string& fileName = kStateFileName);

// The writer's form: slot 0..127, one plain decimal value a line, CR LF.
std::string FormatState(const Record& lngCfg);

// A record a run would read past what it can compute with, refused with the
// slot and the reason named: every slot a run reads (not the unused ones,
// nor the presets not chosen) is checked, in slot order, against its load
// bounds in the slot table. Throws DataFileError naming `fileName` and the
// slot.
void CheckRecordForRuns(const Record& lngCfg, const std::string& fileName = kStateFileName);

// A record that could not be saved, written to a new file in $TMPDIR (or
// /tmp) so that it is not lost; the file's path, or empty when even that
// could not be written.
std::string KeepUnsavedRecord(const Record& lngCfg);

// Writes the whole record to the state file, atomically. Throws SaveError.
void SaveState(const Record& lngCfg, const std::string& path = kStateFileName);

// The name of the working directory `dir`'s file that `path` leads to (the
// state file, a table file or the log file), or empty when it leads to none
// of them. An output must not be written over one of them.
std::string WorkingFileAt(const std::string& dir, const std::string& path);

// Deletes the temporary files of saves of the state and log files that were
// cut short (the process was killed, the power went) from `dir`, and from
// beside the files they lead to where they are links. Only the one holding
// the directory lock may call it, so no save of another process can be
// under way.
void RemoveSaveTemporaries(const std::string& dir = ".");

}  // namespace varnok
