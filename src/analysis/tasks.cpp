/*
 * Plays the copies of a sharded run, and turns figures, loaded machines and run plans into decimal
 * text and back. For figures, one walk over the fields serves both directions, with a writer or a
 * reader plugged in; the text has no field names, so meaning rests on position alone. A copy's
 * presses form one list, which can be encoded, decoded elsewhere and then merged press by press
 * across the copies. The reader throws std::invalid_argument on a missing number or trailing text.
 */
#include "analysis/tasks.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "analysis/analysis_host.h"
#include "analysis/thread_pool.h"
#include "runs/runs.h"

namespace varnok {

namespace {

// Whole numbers separated by single spaces, written and read back exactly.
class NumberWriter {
 public:
  void Put(__int128 v) {
    if (!text_.empty()) text_ += ' ';
    if (v < 0) {
      text_ += '-';
    }
    // Negated as unsigned because the magnitude of the most negative 128-bit value does not fit
    // the signed type.
    unsigned __int128 u = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
    // The largest unsigned 128-bit value has 39 digits, so 40 places are enough. Digits come out
    // lowest first and are copied in reverse: 120 is held as 0, 2, 1. The do-while makes zero
    // write one digit instead of none.
    char digits[40];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + static_cast<int>(u % 10));
      u /= 10;
    } while (u != 0);
    while (n > 0) text_ += digits[--n];
  }
  template <class Array>
  void PutAll(const Array& a) {
    for (auto v : a) Put(v);
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

class NumberReader {
 public:
  explicit NumberReader(std::string_view s) : s_(s) {}
  __int128 Get() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
    bool negative = false;
    if (pos_ < s_.size() && s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    const std::size_t first = pos_;
    unsigned __int128 u = 0;
    while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') {
      u = u * 10 + static_cast<unsigned>(s_[pos_++] - '0');
      // Stops at the 40th digit, so an overlong run of digits is refused below instead of being
      // read to its end.
      if (pos_ - first > 39) break;
    }
    if (pos_ == first || pos_ - first > 39) throw std::invalid_argument("not a number");
    return negative ? -static_cast<__int128>(u) : static_cast<__int128>(u);
  }
  std::int64_t Int() {
    const __int128 v = Get();
    if (v < INT64_MIN || v > INT64_MAX) throw std::invalid_argument("number out of range");
    return static_cast<std::int64_t>(v);
  }
  // The array's own size decides how many numbers are taken. PutAll writes no count, so the array
  // read into must be as long as the one written, or all later fields shift.
  template <class Array>
  void GetAll(Array& a) {
    for (auto& v : a) v = static_cast<std::remove_reference_t<decltype(v)>>(Int());
  }
  bool AtEnd() const { return s_.find_first_not_of(' ', pos_) == std::string_view::npos; }
  void End() const {
    if (!AtEnd()) throw std::invalid_argument("trailing text");
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
};

// Every field of PressFigures, in one order for writing and reading: a new
// field goes into both here.
template <class Io, class Figures>
void EachField(const Io& io, Figures& f) {
  io(f.hyena);
  io(f.seed);
  io(f.options);
  io(f.counters);
  io(f.state);
  io(f.games), io(f.in), io(f.out), io(f.diff);
  io(f.simulations), io(f.gamesPerBatch);
  io(f.units.units), io(f.units.in), io(f.units.out);
  io(f.units.inIn), io(f.units.outOut), io(f.units.inOut);
  for (auto* r : {&f.bigs, &f.regs}) {
    io(r->units), io(r->in), io(r->out), io(r->inIn), io(r->outOut), io(r->inOut);
  }
  io(f.diffs);
  io(f.batches);
  io(f.aborted);
}

// The money figures of a press, written after every press's other fields,
// so that a journal or a cluster answer written before they were counted
// still reads (its presses without them).
template <class Io, class Money>
void EachMoneyField(const Io& io, Money& m) {
  io(m.units), io(m.diff), io(m.bought), io(m.games);
  io(m.diffDiff), io(m.boughtBought), io(m.gamesGames), io(m.diffBought), io(m.diffGames), io(m.boughtGames);
  io(m.boughtHistogram);
  io(m.released), io(m.releaseGames);
}

// The field's type picks the overload and with it the text form. Histograms and batch lists vary
// in length, so they write a count first; Get has to mirror each form exactly.
struct Put {
  NumberWriter& w;
  void operator()(const Record& r) const { w.PutAll(r); }
  void operator()(const DiffHistogram& h) const {
    // A first pass counts the distinct values, because that number must stand before the pairs.
    // With -5 seen three times and 10 seen once, the text holds 2, then the pairs -5 3 and 10 1.
    std::int64_t values = 0;
    h.ForEach([&](std::int64_t, std::int64_t) { ++values; });
    w.Put(values);
    h.ForEach([&](std::int64_t v, std::int64_t c) {
      w.Put(v);
      w.Put(c);
    });
  }
  void operator()(const std::vector<BatchSeries::Batch>& batches) const {
    w.Put(static_cast<__int128>(batches.size()));
    for (const auto& b : batches) {
      for (auto v : {b.in, b.out, b.games, b.big, b.reg}) w.Put(v);
    }
  }
  void operator()(bool b) const { w.Put(b ? 1 : 0); }
  template <class T>
  void operator()(T v) const { w.Put(static_cast<__int128>(v)); }
};

struct Get {
  NumberReader& r;
  void operator()(Record& rec) const { r.GetAll(rec); }
  void operator()(DiffHistogram& h) const {
    h = DiffHistogram{};
    const std::int64_t values = r.Int();
    if (values < 0) throw std::invalid_argument("bad histogram");
    for (std::int64_t i = 0; i < values; ++i) {
      const std::int64_t v = r.Int(), c = r.Int();
      if (c <= 0) throw std::invalid_argument("bad histogram count");
      h.AddCount(v, c);
    }
  }
  void operator()(std::vector<BatchSeries::Batch>& batches) const {
    const std::int64_t n = r.Int();
    // Checked before assign allocates, so a damaged count cannot demand a huge block of memory.
    if (n < 0 || n > 1000000) throw std::invalid_argument("bad batch count");
    batches.assign(static_cast<std::size_t>(n), {});
    for (auto& b : batches) {
      for (auto* v : {&b.in, &b.out, &b.games, &b.big, &b.reg}) *v = r.Int();
    }
  }
  void operator()(bool& b) const { b = r.Int() != 0; }
  // The 128-bit sums use Get directly; Int would refuse a sum beyond 64 bits.
  void operator()(__int128& v) const { v = r.Get(); }
  void operator()(std::uint32_t& v) const { v = static_cast<std::uint32_t>(r.Int()); }
  void operator()(std::int64_t& v) const { v = r.Int(); }
};

}  // namespace

PlayTasks OnThreads(std::size_t threads) {
  return [threads](const std::vector<std::size_t>& todo, const PlayTask& play, const TaskDone& done,
                   const std::function<void()>& tick) {
    std::mutex doneMutex;
    ForEachOnThreads(
        todo.size(), threads,
        [&](std::size_t i) {
          TaskFigures f = play(todo[i]);
          // Only the hand-over is serialised: play has already run outside the lock, so tasks
          // overlap while done sees one result at a time. Tasks may finish in any order, hence the
          // task number passed along with the figures.
          const std::lock_guard<std::mutex> hold(doneMutex);
          done(todo[i], std::move(f));
        },
        tick);
  };
}

std::string EncodeFigures(const TaskFigures& figures) {
  NumberWriter w;
  w.Put(static_cast<__int128>(figures.size()));
  for (const auto& f : figures) EachField(Put{w}, f);
  for (const auto& f : figures) EachMoneyField(Put{w}, f.money);
  return std::move(w.text());
}

TaskFigures DecodeFigures(std::string_view text) {
  NumberReader r(text);
  const std::int64_t n = r.Int();
  if (n < 0 || n > 1000000) throw std::invalid_argument("bad press count");
  TaskFigures figures(static_cast<std::size_t>(n));
  for (auto& f : figures) EachField(Get{r}, f);
  // Text ending here leaves every press's money at its defaults. If anything follows, it must
  // cover all presses, since a money section that stops early throws on the first missing number.
  if (!r.AtEnd()) {
    for (auto& f : figures) EachMoneyField(Get{r}, f.money);
  }
  r.End();
  return figures;
}

// The record and tables follow one another without counts or separators of their own, so
// DecodeMachine must visit them in this same order.
std::string EncodeMachine(const Engine& loaded) {
  NumberWriter w;
  w.PutAll(loaded.lngCfg);
  const ReleaseTables& t = loaded.tables;
  for (const auto* table : {&t.lngTblM1S13, &t.lngTblM1S46, &t.lngTblM2S13, &t.lngTblM2S46}) w.PutAll(*table);
  w.PutAll(t.lngTblM3S16);
  return std::move(w.text());
}

void DecodeMachine(std::string_view text, Engine& e) {
  NumberReader r(text);
  r.GetAll(e.lngCfg);
  ReleaseTables& t = e.tables;
  for (auto* table : {&t.lngTblM1S13, &t.lngTblM1S46, &t.lngTblM2S13, &t.lngTblM2S46}) r.GetAll(*table);
  r.GetAll(t.lngTblM3S16);
  r.End();
  // Neither working fields nor odds are in the text, so both are set up here, once the record that
  // determines the odds has been read.
  e.ClearRunState();
  e.ApplySettingOdds();
}

std::string EncodePlan(const TaskPlan& p) {
  NumberWriter w;
  w.Put(p.seed);
  w.Put(p.copies);
  w.Put(p.runs);
  w.Put(p.resetRate);
  return w.text() + " " + EncodeMachine(p.loaded);
}

void DecodePlan(std::string_view text, TaskPlan& p) {
  std::size_t at = 0;
  // Finds where the machine's text begins by passing four single spaces. In "7 8 2 0 5 ..." the
  // offset ends at 8, the position of the 5: the numbers before it are the plan's own fields and
  // the rest goes to DecodeMachine. A doubled space would put the split too early.
  for (int field = 0; field < 4; ++field) {
    at = text.find(' ', at);
    if (at == std::string_view::npos) throw std::invalid_argument("short plan");
    ++at;
  }
  NumberReader r(text.substr(0, at));
  p.seed = static_cast<std::uint32_t>(r.Int());
  p.copies = r.Int();
  p.runs = r.Int();
  p.resetRate = r.Int();
  DecodeMachine(text.substr(at), p.loaded);
}

// Keeps a reference to the loaded machine, which must outlive the job. All recorders are made
// here, one per copy, so the vector stays unchanged while threads play and the progress sums walk
// it.
CopyJob::CopyJob(const Engine& loaded, std::uint32_t seed, std::int64_t copies, std::int64_t runs)
    : loaded_(loaded), seeds_(CopySeeds(seed, static_cast<std::uint32_t>(copies))), runs_(runs) {
  for (std::size_t k = 0; k < seeds_.size(); ++k) recorders_.push_back(std::make_unique<PressRecorder>());
}

TaskFigures CopyJob::Play(std::size_t k) {
  Engine m = MachineForCopy(loaded_, seeds_[k], static_cast<std::int64_t>(seeds_.size()), static_cast<std::int64_t>(k));
  PressRecorder& rec = *recorders_[k];
  TaskFigures figures;
  for (std::int64_t press = 0; press < runs_; ++press) {
    // An abort ends the copy between presses but never before the first. Press 0 then still passes
    // through Begin and End without the click, so with at least one run asked for, the copy
    // returns an entry.
    if (AbortRequests() != 0 && press > 0) break;
    rec.Begin(m, seeds_[k]);
    if (AbortRequests() == 0) {
      AnalysisHost host(m, &rec);
      Command1_Click(m, host, &rec);
    }
    figures.push_back(rec.End(m));
  }
  // Its figures now count as finished, no longer as playing.
  rec.Begin(m, seeds_[k]);
  return figures;
}

// The recorders are read one after another while copies may be playing, so the sum is a progress
// figure, not a snapshot of one instant.
std::int64_t CopyJob::simulationsPlaying() const {
  std::int64_t n = 0;
  for (const auto& r : recorders_) n += r->simulationsDone();
  return n;
}

std::int64_t CopyJob::gamesPlaying() const {
  std::int64_t n = 0;
  for (const auto& r : recorders_) n += r->gamesDone();
  return n;
}

// Every copy must have played this press, as at() throws std::out_of_range otherwise; keep press
// below PressesPlayed.
PressFigures MergePress(const std::vector<TaskFigures>& copies, std::size_t press, const Record& loaded) {
  std::vector<PressFigures> perCopy;
  perCopy.reserve(copies.size());
  for (const auto& c : copies) perCopy.push_back(c.at(press));
  return MergePresses(perCopy, loaded);
}

// The shortest copy decides: lists of 3, 2 and 3 presses give 2, the number that can be merged
// across all copies. No copies give 0.
std::size_t PressesPlayed(const std::vector<TaskFigures>& copies) {
  std::size_t n = copies.empty() ? 0 : copies.front().size();
  for (const auto& c : copies) n = std::min(n, c.size());
  return n;
}

}  // namespace varnok
