#include "analysis/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "analysis/table_fingerprint.h"
#include "state/atomicfile.h"

namespace varnok {

namespace {

constexpr std::string_view kMagic = "varnoksim-journal 1";

std::string Hex(std::uint64_t h) { return FingerprintHex(h); }

std::string MachineHash(const Engine& e) {
  Engine recordOnly;
  recordOnly.lngCfg = e.lngCfg;
  return Hex(TextHash(EncodeMachine(recordOnly)));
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

// "KEY VALUE\n" -> VALUE, or nullopt.
std::optional<std::string_view> Field(std::string_view line, std::string_view key) {
  if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key || line[key.size()] != ' ' ||
      line.back() != '\n') {
    return std::nullopt;
  }
  return line.substr(key.size() + 1, line.size() - key.size() - 2);
}

void WriteAll(int fd, std::string_view text, const std::string& path) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw JournalError(fmt::format("ジャーナル {} に書けません（{}）", path, std::strerror(errno)));
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

Journal::Journal(const std::string& path, const std::string& arguments, const Engine& loaded,
                 std::optional<std::uint32_t> seed, std::uint32_t fallback, std::size_t tasks)
    : path_(path) {
  const std::string argsLine = Hex(TextHash(arguments)) + " " + arguments;
  const std::string tables = TableFingerprintText(FingerprintTables(loaded.tables)), machine = MachineHash(loaded);
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (::access(path.c_str(), F_OK) == 0) {
      throw JournalError(fmt::format("ジャーナル {} を読めません（{}）", path, std::strerror(errno)));
    }
    seed_ = seed ? *seed : fallback;
    const std::string header = fmt::format("{}\narguments {}\ntables {}\nmachine {}\nseed {}\n", kMagic, argsLine,
                                           tables, machine, seed_);
    try {
      WriteFileAtomically(path, header);
    } catch (const SaveError& ex) {
      throw JournalError(ex.what());
    }
  } else {
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    const auto lines = Lines(text);
    const auto damaged = [&](std::size_t line) {
      return JournalError(fmt::format("ジャーナル {} の {} 行目が壊れています", path, line + 1));
    };
    if (lines.size() < 5 || lines[0] != std::string(kMagic) + "\n") {
      throw JournalError(fmt::format("ジャーナル {} は VarnokSIM のジャーナルではありません", path));
    }
    const auto theirArgs = Field(lines[1], "arguments");
    const auto theirTables = Field(lines[2], "tables");
    const auto theirMachine = Field(lines[3], "machine");
    const auto theirSeed = Field(lines[4], "seed");
    if (!theirArgs || theirArgs->size() < 17) throw damaged(1);
    if (!theirTables) throw damaged(2);
    if (!theirMachine) throw damaged(3);
    if (!theirSeed) throw damaged(4);
    if (*theirArgs != argsLine) {
      throw JournalMismatch(fmt::format("引数が違います（ジャーナル: {}、今回: {}）", theirArgs->substr(17), arguments));
    }
    const std::string seedText(*theirSeed);
    seed_ = static_cast<std::uint32_t>(std::stoul(seedText));
    if (seed && *seed != seed_) {
      throw JournalMismatch(fmt::format("種が違います（ジャーナル: {}、今回: {}）", seed_, *seed));
    }
    if (*theirTables != tables) throw JournalMismatch("リリーステーブル（m1s1-3.txt ほか 5 ファイル）が違います");
    if (*theirMachine != machine) {
      throw JournalMismatch("開始時の機械（varnokcfg.txt とオプション指定の結果）が違います");
    }
    std::size_t good = 0;
    for (std::size_t i = 0; i < 5; ++i) good += lines[i].size();
    for (std::size_t i = 5; i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      const bool last = i + 1 == lines.size();
      const auto body = Field(line, "task");
      std::size_t task = 0;
      TaskFigures figures;
      bool ok = false;
      if (body && body->size() > 17) {
        const auto sp = body->find(' ');
        if (sp != std::string_view::npos && body->size() > sp + 18) {
          const std::string_view sum = body->substr(sp + 1, 16), payload = body->substr(sp + 18);
          try {
            task = std::stoul(std::string(body->substr(0, sp)));
            ok = Hex(TextHash(payload)) == sum && task < tasks && !done_.count(task);
            if (ok) figures = DecodeFigures(payload);
          } catch (const std::exception&) {
            ok = false;
          }
        }
      }
      if (!ok) {
        // The task a crash cut short is played again.
        if (last) break;
        throw damaged(i);
      }
      done_.emplace(task, std::move(figures));
      good += line.size();
    }
    if (good != text.size() && ::truncate(path.c_str(), static_cast<off_t>(good)) != 0) {
      throw JournalError(fmt::format("ジャーナル {} を直せません（{}）", path, std::strerror(errno)));
    }
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd_ < 0) throw JournalError(fmt::format("ジャーナル {} に書けません（{}）", path, std::strerror(errno)));
}

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal::Record(std::size_t task, const TaskFigures& figures) {
  const std::string payload = EncodeFigures(figures);
  WriteAll(fd_, fmt::format("task {} {} {}\n", task, Hex(TextHash(payload)), payload), path_);
  if (::fsync(fd_) != 0) throw JournalError(fmt::format("ジャーナル {} に書けません（{}）", path_, std::strerror(errno)));
}

}  // namespace varnok
