#include "analysis/journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "analysis/analysis_stats.h"
#include "analysis/table_fingerprint.h"
#include "state/regularfile.h"
#include "state/syserror.h"

namespace varnok {

namespace {

// Raised whenever a line's form changes: each form known is read as its
// own, an unknown one is refused.
constexpr int kJournalFormat = 2;
constexpr std::string_view kMagicWord = "varnoksim-journal";

std::string Magic(int format) { return fmt::format("{} {}\n", kMagicWord, format); }

std::string Hex(std::uint64_t h) { return FingerprintHex(h); }

std::string MachineHash(const Engine& e) {
  Engine recordOnly;
  recordOnly.lngCfg = e.lngCfg;
  return Hex(TextHash(EncodeMachine(recordOnly)));
}

// Form 1 named the tables by one hash over their text; kept only so that its
// journals are still recognised.
std::string FormOneTablesHash(const Engine& e) {
  Engine tablesOnly;
  tablesOnly.tables = e.tables;
  return Hex(TextHash(EncodeMachine(tablesOnly)));
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    if (nl == std::string_view::npos) {
      lines.push_back(text);  // cut short: no line end
      break;
    }
    lines.push_back(text.substr(0, nl + 1));
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The forms: 2 seals every line after the first by a checksum of all the
// rest of it; 1 (no longer written to a new journal) checked only the
// arguments' text and each task's figures, and is read with the checks
// that do not need the checksum (a task's seed and presses) and continued
// in its own form.
constexpr int kFormatOne = 1;

// "HEAD VALUE" as the line "HEAD SUM VALUE\n", SUM the hash of "HEAD VALUE"
// (form 1: of VALUE alone).
std::string Sealed(std::string_view head, std::string_view value, int format = kJournalFormat) {
  const std::string text = format == kFormatOne ? std::string(value) : fmt::format("{} {}", head, value);
  return fmt::format("{} {} {}\n", head, Hex(TextHash(text)), value);
}

// "KEY VALUE\n" -> VALUE, or nullopt.
std::optional<std::string_view> Field(std::string_view line, std::string_view key) {
  if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key || line[key.size()] != ' ' ||
      line.back() != '\n') {
    return std::nullopt;
  }
  return line.substr(key.size() + 1, line.size() - key.size() - 2);
}

// The VALUE of a whole line Sealed(head, VALUE, format) whose HEAD is `key`
// and `words` more words (a task's number), or nullopt; `*extra` gets those
// words.
std::optional<std::string_view> Unsealed(std::string_view line, std::string_view key, int words, int format,
                                         std::string_view* extra = nullptr) {
  if (!Field(line, key)) return std::nullopt;
  std::size_t at = key.size();
  for (int w = 0; w < words; ++w) {
    at = line.find(' ', at + 1);
    if (at == std::string_view::npos) return std::nullopt;
  }
  if (extra) *extra = line.substr(key.size() + 1, at - key.size() - 1);
  if (line.size() < at + 19 || line[at + 17] != ' ') return std::nullopt;
  const std::string_view value = line.substr(at + 18, line.size() - at - 19);
  if (Sealed(line.substr(0, at), value, format) != line) return std::nullopt;
  return value;
}

// A header line's value in the journal's form: form 1 sealed only the arguments.
std::optional<std::string_view> HeaderValue(std::string_view line, std::string_view key, int format) {
  if (format == kFormatOne && key != "arguments") return Field(line, key);
  return Unsealed(line, key, 0, format);
}

// Decimal digits only, no sign, no blank, within `max`.
template <class T>
std::optional<T> Whole(std::string_view text, T max) {
  if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v > static_cast<std::uint64_t>(max)) return std::nullopt;
  return static_cast<T>(v);
}

void WriteAll(int fd, std::string_view text, const std::string& path) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw JournalError(fmt::format("ジャーナル {} に書けません（{}）", path, SystemErrorText(errno)));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Journal::Journal(const std::string& path, const std::string& arguments, const Engine& loaded,
                 std::optional<std::uint32_t> seed, std::uint32_t fallback, std::size_t tasks, std::size_t presses)
    : path_(path) {
  const std::string tables = TableFingerprintText(FingerprintTables(loaded.tables)), machine = MachineHash(loaded);
  const std::string formOneTables = FormOneTablesHash(loaded);
  try {
    fd_ = OpenRegularFile(path, O_RDWR | O_CREAT, kMaxJournalBytes);
  } catch (const FileRefused& ex) {
    throw JournalError(fmt::format("ジャーナル {}: {}", path, ex.what()));
  }
  // Held until the run ends: a second run on the same journal would record
  // every task twice.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd_);
    fd_ = -1;
    if (err == EWOULDBLOCK) throw JournalBusy(fmt::format("ジャーナル {} は別の VarnokSIM が使用中です", path));
    throw JournalError(fmt::format("ジャーナル {} を使えません（{}）", path, SystemErrorText(err)));
  }
  try {
    Read(arguments, tables, formOneTables, machine, seed, fallback, tasks, presses);
  } catch (...) {
    ::close(fd_);
    fd_ = -1;
    throw;
  }
}

void Journal::Read(const std::string& arguments, const std::string& tables, const std::string& formOneTables,
                   const std::string& machine,
                   std::optional<std::uint32_t> seed, std::uint32_t fallback, std::size_t tasks,
                   std::size_t presses) {
  const std::string& path = path_;
  std::string text;
  try {
    text = ReadToEnd(fd_, kMaxJournalBytes);
  } catch (const FileRefused& ex) {
    throw JournalError(fmt::format("ジャーナル {}: {}", path, ex.what()));
  }
  const auto lines = Lines(text);
  const std::string magic = Magic(kJournalFormat), magicOne = Magic(kFormatOne);
  constexpr std::size_t kHeaderLines = 5;
  const bool whole = lines.size() >= kHeaderLines && lines[kHeaderLines - 1].back() == '\n';
  // Empty (made just now) or a header cut short while it was written.
  const bool begun = lines.empty() || ((lines[0] == magic || lines[0] == magicOne) && !whole) ||
                     (lines.size() == 1 && std::string_view(magic).substr(0, lines[0].size()) == lines[0]);
  if (begun) {
    seed_ = seed ? *seed : fallback;
    if (::ftruncate(fd_, 0) != 0) {
      throw JournalError(fmt::format("ジャーナル {} に書けません（{}）", path, SystemErrorText(errno)));
    }
    WriteAll(fd_,
             magic + Sealed("arguments", arguments) + Sealed("tables", tables) + Sealed("machine", machine) +
                 Sealed("seed", std::to_string(seed_)),
             path);
    if (::fsync(fd_) != 0) throw JournalError(fmt::format("ジャーナル {} に書けません（{}）", path, SystemErrorText(errno)));
  } else {
    const auto damaged = [&](std::size_t line) {
      return JournalError(fmt::format("ジャーナル {} の {} 行目が壊れています", path, line + 1));
    };
    format_ = lines[0] == magicOne ? kFormatOne : kJournalFormat;
    if (lines[0] != magic && lines[0] != magicOne) {
      if (lines[0].substr(0, kMagicWord.size() + 1) == std::string(kMagicWord) + " " && lines[0].back() == '\n') {
        throw JournalError(fmt::format("ジャーナル {} は別の版（{}）のものです。この版は {} と {} の形式を続けられます",
                                       path, lines[0].substr(kMagicWord.size() + 1, lines[0].size() - kMagicWord.size() - 2),
                                       kFormatOne, kJournalFormat));
      }
      throw JournalError(fmt::format("ジャーナル {} は VarnokSIM のジャーナルではありません", path));
    }
    const auto theirArgs = HeaderValue(lines[1], "arguments", format_);
    const auto theirTables = HeaderValue(lines[2], "tables", format_);
    const auto theirMachine = HeaderValue(lines[3], "machine", format_);
    const auto theirSeedText = HeaderValue(lines[4], "seed", format_);
    const auto theirSeed = theirSeedText ? Whole<std::uint32_t>(*theirSeedText, UINT32_MAX) : std::nullopt;
    if (!theirArgs) throw damaged(1);
    if (!theirTables) throw damaged(2);
    if (!theirMachine) throw damaged(3);
    if (!theirSeed) throw damaged(4);
    if (*theirArgs != arguments) {
      throw JournalMismatch(fmt::format("引数が違います（ジャーナル: {}、今回: {}）", *theirArgs, arguments));
    }
    seed_ = *theirSeed;
    if (seed && *seed != seed_) {
      throw JournalMismatch(fmt::format("種が違います（ジャーナル: {}、今回: {}）", seed_, *seed));
    }
    if (*theirTables != (format_ == kFormatOne ? formOneTables : tables)) throw JournalMismatch("リリーステーブル（m1s1-3.txt ほか 5 ファイル）が違います");
    if (*theirMachine != machine) {
      throw JournalMismatch("開始時の機械（varnokcfg.txt とオプション指定の結果）が違います");
    }
    // Derived as the run derives them, collisions skipped.
    const std::vector<std::uint32_t> taskSeeds = CopySeeds(seed_, static_cast<std::uint32_t>(tasks));
    std::size_t good = 0;
    for (std::size_t i = 0; i < kHeaderLines; ++i) good += lines[i].size();
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
      std::string_view number;
      const auto payload = Unsealed(lines[i], "task", 1, format_, &number);
      const auto task = payload ? Whole<std::size_t>(number, tasks - 1) : std::nullopt;
      TaskFigures figures;
      bool ok = task && tasks > 0 && !done_.count(*task);
      if (ok) {
        try {
          figures = DecodeFigures(*payload);
        } catch (const std::invalid_argument&) {
          ok = false;
        }
        // The figures of the task it names, played to their end.
        const std::uint32_t taskSeed = ok ? taskSeeds[*task] : 0;
        ok = ok && figures.size() == presses;
        for (const PressFigures& f : figures) ok = ok && f.seed == taskSeed && !f.aborted;
      }
      if (!ok) {
        // The task a crash cut short is played again.
        if (i + 1 == lines.size()) break;
        throw damaged(i);
      }
      done_.emplace(*task, std::move(figures));
      good += lines[i].size();
    }
    if (good != text.size() && ::ftruncate(fd_, static_cast<off_t>(good)) != 0) {
      throw JournalError(fmt::format("ジャーナル {} を直せません（{}）", path, SystemErrorText(errno)));
    }
  }
  // Every task is added at the end, whatever was read or cut.
  if (::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_APPEND) != 0) {
    throw JournalError(fmt::format("ジャーナル {} に書けません（{}）", path, SystemErrorText(errno)));
  }
}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal::Record(std::size_t task, const TaskFigures& figures) {
  WriteAll(fd_, Sealed(fmt::format("task {}", task), EncodeFigures(figures), format_), path_);
  if (::fsync(fd_) != 0) throw JournalError(fmt::format("ジャーナル {} に書けません（{}）", path_, SystemErrorText(errno)));
}

}  // namespace varnok
