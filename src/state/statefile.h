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

// Reads the state file at `path` (named `fileName` in errors).
Record LoadState(const std::string& path = kStateFileName,
                 const std::string& fileName = kStateFileName);

// The writer's form: slot 0..127, one plain decimal value a line, CR LF.
std::string FormatState(const Record& lngCfg);

// Writes the whole record to the state file, atomically. Throws SaveError.
void SaveState(const Record& lngCfg, const std::string& path = kStateFileName);

// Deletes the temporary files of saves that were cut short (the process was
// killed, the power went) from `dir`. Only the one holding the directory
// lock may call it, so no save of another process can be under way.
void RemoveSaveTemporaries(const std::string& dir = ".");

}  // namespace varnok
