// The one fingerprint of the release tables a run plays with, in a journal,
// the guess model's cache and a sweep's CSV and JSON alike: per table file,
// FNV-1a 64 over the loaded values, each as 4 bytes low byte first, so it
// names what is played (not how the file is laid out) on any machine.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/tables.h"

namespace varnok {

// FNV-1a, 64 bits, for telling apart the inputs of a run.
std::uint64_t TextHash(std::string_view text);

// In the order of kTableFileNames.
using TableFingerprints = std::array<std::uint64_t, kTableFileNames.size()>;
TableFingerprints FingerprintTables(const ReleaseTables& t);

// One fingerprint as 16 hex digits.
std::string FingerprintHex(std::uint64_t f);
// "m1s1-3.txt=HEX m1s4-6.txt=HEX ...".
std::string TableFingerprintText(const TableFingerprints& f);

}  // namespace varnok
