#include "machine/draw_classes.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define VARNOK_CLASSES_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace varnok {

namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};

void ClassifyPortable(const std::uint32_t* w, int count, const ClassLimits& l, DrawClasses& out) {
  DrawClasses c;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t v = w[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (v < l.rare) c.rare |= bit;
    if (v >= l.paired && v < l.rare) c.fullMiss |= bit;
    if (v < l.rare || (v >= l.tawara && v < l.replay)) c.event |= bit;
    if (v >= l.rare && v < l.tawara) c.tawara |= bit;
    if (i + 1 < count && w[i + 1] < l.ownMax) c.near |= bit;
  }
  if (count < 64) {
    const std::uint64_t beyond = kAll << count;
    c.event |= beyond;
    c.rare |= beyond;
    c.fullMiss |= beyond;
  }
  // The last word's next word is not known here (with 64 words it is read
  // below, on the vector paths), so it reads as near.
  c.near |= count > 0 ? kAll << (count - 1) : kAll;
  if (count == 64 && w[64] >= l.ownMax) c.near &= ~(std::uint64_t{1} << 63);
  out = c;
}

#ifdef VARNOK_CLASSES_X86
// Unsigned comparisons as signed ones on values with the top bit flipped.
constexpr std::uint32_t kFlip = 0x80000000u;

// A short block end goes through a padded copy, unless 65 words may be
// read (kReadable); what lies beyond `count` is cut off.
template <void (*Full)(const std::uint32_t*, const ClassLimits&, DrawClasses&), bool kReadable>
void Classify(const std::uint32_t* w, int count, const ClassLimits& l, DrawClasses& out) {
  if (count >= 64) return Full(w, l, out);
  if constexpr (kReadable) {
    Full(w, l, out);
  } else {
    alignas(32) std::uint32_t padded[72] = {};
    std::memcpy(padded, w, sizeof(std::uint32_t) * static_cast<unsigned>(count));
    Full(padded, l, out);
  }
  const std::uint64_t beyond = count <= 0 ? kAll : kAll << count;
  out.event |= beyond;
  out.rare |= beyond;
  out.fullMiss |= beyond;
  out.tawara &= ~beyond;
  out.near |= count > 0 ? kAll << (count - 1) : kAll;
}

// The four comparisons of 64 words, one bit a word: below rare, tawara,
// replay and ownMax. The classes follow from them.
struct Below {
  std::uint64_t paired, rare, tawara, replay, ownMax;
};

inline void Finish(const Below& b, const std::uint32_t* w, const ClassLimits& l, DrawClasses& out) {
  out.rare = b.rare;
  out.fullMiss = b.rare & ~b.paired;
  out.event = b.rare | (b.replay & ~b.tawara);
  out.tawara = b.tawara & ~b.rare;
  out.near = (b.ownMax >> 1) | (static_cast<std::uint64_t>(w[64] < l.ownMax) << 63);
}

// Compare masks of 16 words packed to one bit each, in order.
inline std::uint64_t Pack16(__m128i m0, __m128i m1, __m128i m2, __m128i m3) {
  const __m128i b = _mm_packs_epi16(_mm_packs_epi32(m0, m1), _mm_packs_epi32(m2, m3));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(b)) & 0xffffu;
}

void FullSse2(const std::uint32_t* w, const ClassLimits& l, DrawClasses& out) {
  const __m128i flip = _mm_set1_epi32(static_cast<int>(kFlip));
  const __m128i lim[5] = {_mm_set1_epi32(static_cast<int>(l.paired ^ kFlip)),
                          _mm_set1_epi32(static_cast<int>(l.rare ^ kFlip)),
                          _mm_set1_epi32(static_cast<int>(l.tawara ^ kFlip)),
                          _mm_set1_epi32(static_cast<int>(l.replay ^ kFlip)),
                          _mm_set1_epi32(static_cast<int>(l.ownMax ^ kFlip))};
  std::uint64_t bits[5] = {};
  for (int i = 0; i < 64; i += 16) {
    __m128i v[4];
    for (int j = 0; j < 4; ++j) {
      v[j] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i + 4 * j)), flip);
    }
    for (int k = 0; k < 5; ++k) {
      bits[k] |= Pack16(_mm_cmpgt_epi32(lim[k], v[0]), _mm_cmpgt_epi32(lim[k], v[1]), _mm_cmpgt_epi32(lim[k], v[2]),
                        _mm_cmpgt_epi32(lim[k], v[3]))
                 << i;
    }
  }
  Finish({bits[0], bits[1], bits[2], bits[3], bits[4]}, w, l, out);
}

#define VARNOK_AVX2 __attribute__((target("avx2")))

// Compare masks of 32 words packed to one bit each, in order: the packs work
// within 128-bit lanes, so the dwords are put back in order before the
// byte mask is read.
VARNOK_AVX2 inline std::uint64_t Pack32(__m256i m0, __m256i m1, __m256i m2, __m256i m3) {
  const __m256i b = _mm256_packs_epi16(_mm256_packs_epi32(m0, m1), _mm256_packs_epi32(m2, m3));
  const __m256i ordered = _mm256_permutevar8x32_epi32(b, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(ordered));
}

VARNOK_AVX2 void FullAvx2(const std::uint32_t* w, const ClassLimits& l, DrawClasses& out) {
  const __m256i flip = _mm256_set1_epi32(static_cast<int>(kFlip));
  const __m256i lim[5] = {_mm256_set1_epi32(static_cast<int>(l.paired ^ kFlip)),
                          _mm256_set1_epi32(static_cast<int>(l.rare ^ kFlip)),
                          _mm256_set1_epi32(static_cast<int>(l.tawara ^ kFlip)),
                          _mm256_set1_epi32(static_cast<int>(l.replay ^ kFlip)),
                          _mm256_set1_epi32(static_cast<int>(l.ownMax ^ kFlip))};
  std::uint64_t bits[5] = {};
  for (int i = 0; i < 64; i += 32) {
    __m256i v[4];
    for (int j = 0; j < 4; ++j) {
      v[j] = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i + 8 * j)), flip);
    }
    for (int k = 0; k < 5; ++k) {
      bits[k] |= Pack32(_mm256_cmpgt_epi32(lim[k], v[0]), _mm256_cmpgt_epi32(lim[k], v[1]),
                        _mm256_cmpgt_epi32(lim[k], v[2]), _mm256_cmpgt_epi32(lim[k], v[3]))
                 << i;
    }
  }
  Finish({bits[0], bits[1], bits[2], bits[3], bits[4]}, w, l, out);
}
#endif

using ClassifyFn = void (*)(const std::uint32_t*, int, const ClassLimits&, DrawClasses&);

template <bool kReadable>
ClassifyFn For(MtPath path) {
  if (!Mt19937::Supported(path)) path = MtPath::Portable;
  switch (path) {
#ifdef VARNOK_CLASSES_X86
    case MtPath::Sse2:
      return Classify<FullSse2, kReadable>;
    case MtPath::Avx2:
      return Classify<FullAvx2, kReadable>;
#endif
    default:
      return ClassifyPortable;
  }
}

}  // namespace

void ClassifyDraws(const std::uint32_t* words, int count, const ClassLimits& limits, DrawClasses& out) {
  static const ClassifyFn best = For<false>(Mt19937::BestPath());
  best(words, count, limits, out);
}

void ClassifyDrawsOn(MtPath path, const std::uint32_t* words, int count, const ClassLimits& limits,
                     DrawClasses& out) {
  For<false>(path)(words, count, limits, out);
}

void ClassifyDrawsReadable(const std::uint32_t* words, int count, const ClassLimits& limits, DrawClasses& out) {
  static const ClassifyFn best = For<true>(Mt19937::BestPath());
  best(words, count, limits, out);
}

void ClassifyDrawsReadableOn(MtPath path, const std::uint32_t* words, int count, const ClassLimits& limits,
                             DrawClasses& out) {
  For<true>(path)(words, count, limits, out);
}

namespace {

constexpr int kN = Mt19937::kN;
static_assert(kN % 64 != 0, "the last chunk's padding ends every scan");

[[gnu::noinline]] void Sort(const std::uint32_t* words, int c, const ClassLimits& limits, BlockClasses& classes) {
  const int first = c * 64;
  static_assert(Mt19937::kSlack >= 64 + 1 - kN % 64, "the last chunk reads 65 words");
  ClassifyDrawsReadable(words + first, kN - first < 64 ? kN - first : 64, limits, classes.chunk[c]);
  classes.sorted |= 1u << c;
}

// The scan's look at a chunk: sorted once a block, read from then on.
[[gnu::always_inline]] inline const DrawClasses& Sorted(const std::uint32_t* words, int c, const ClassLimits& limits,
                                                        BlockClasses& classes) {
  if (((classes.sorted >> c) & 1u) == 0) Sort(words, c, limits, classes);
  return classes.chunk[c];
}

// Which outputs are own draws follows from the event mask as escaped
// characters follow from the backslashes of a text: an event makes the next
// output its own draw, unless the event is itself an own draw.
// Special control after `games` games, when it was `left` after game `from`:
// it counts down by one a game and stops at 0 (a damaged negative value
// counts on down).
constexpr std::int64_t SpecialAfter(std::int64_t left, std::int64_t from, std::int64_t games) {
  if (left > 0) return left > games - from ? left - (games - from) : 0;
  return left < 0 ? left - (games - from) : 0;
}

// kCount: count the games' roles too (the fast-forward needs only games).
// kSpecial: play won special-control draws instead of stopping at them.
template <bool kCount, bool kSpecial>
[[gnu::always_inline]] inline CommonRun Scan(const std::uint32_t* words, int first, std::int64_t most,
                                             const EventRules& rules, BlockClasses& classes, std::int64_t special) {
  constexpr std::uint64_t kOddBits = 0xaaaaaaaaaaaaaaaaull;
  const auto below = [](int end) { return end >= 64 ? kAll : (std::uint64_t{1} << end) - 1; };
  CommonRun run;
  std::int64_t specialFrom = 0;  // special control is `special` after this game of the run
  std::uint64_t kinds = 0;  // rare events by kind, 10 bits each (a block holds fewer than 1024)
  std::uint64_t carry = 0;  // the chunk's first output is the own draw of an event before it
  int c = first >> 6;
  std::uint64_t from = kAll << (first & 63);
  int end;  // where the games taken end in chunk c (65: an own draw in the next chunk)
  for (;;) {
    const DrawClasses& k = Sorted(words, c, rules.limits, classes);
    const std::uint64_t events = k.event & from;
    const std::uint64_t heads = events & ~carry;
    const std::uint64_t code = (((heads << 1) | kOddBits) - heads) ^ kOddBits;
    const std::uint64_t own = code ^ (heads | carry);  // own draws of events
    const std::uint64_t played = code & events;        // events that start games
    const std::uint64_t starts = ~own & from;          // outputs that start games
    end = 64;
    bool stop = false;
    if (run.games + std::popcount(starts) >= most) {
      // The last game allowed: the (most - games)-th start.
      int n = static_cast<int>(most - run.games - 1);
      std::uint64_t m = starts;
      int last = 0;
      for (int width = 32; width >= 1; width /= 2) {
        const int low = std::popcount(m & ((std::uint64_t{1} << width) - 1));
        if (n >= low) {
          n -= low;
          m >>= width;
          last += width;
        }
      }
      end = last + 1 + static_cast<int>((played >> last) & 1);
      stop = true;
    }
    // Only events whose own draw is near a win, complete misses and, when
    // counted, the other rare roles need a look.
    const std::uint64_t look = kCount ? (k.near | k.rare) : (k.near | k.fullMiss);
    for (std::uint64_t ev = played & look & below(end); ev != 0; ev &= ev - 1) {
      const int b = std::countr_zero(ev);
      const int q = (c << 6) + b;
      const std::uint32_t role = words[q];
      const int kind = (role >= rules.eventEnds[0]) + (role >= rules.eventEnds[1]) + (role >= rules.eventEnds[2]) +
                       (role >= rules.eventEnds[3]) + (role >= rules.eventEnds[4]);
      // The padding beyond the block reads as rare events, so the scan ends here.
      if (q + 1 >= kN || kind == kFullMissEvent) {
        end = b;
        stop = true;
        break;
      }
      const std::uint32_t ownDraw = words[q + 1];
      if (ownDraw < rules.ownWins[kind]) {
        if (!kSpecial || kind != kReplayEvent) {
          end = b;
          stop = true;
          break;
        }
        // A special control won in game j of the run starts only if none
        // is running after that game's count-down.
        const std::int64_t j = run.games + std::popcount(starts & ((std::uint64_t{1} << b) - 1)) + 1;
        ++run.specialWins;
        if (SpecialAfter(special, specialFrom, j) == 0) {
          special = SpecialLength(static_cast<std::uint32_t>((std::uint64_t{ownDraw} * kSpecialRange) >> 32));
          specialFrom = j;
          run.specialStarted = j;
          run.specialLength = special;
        }
      }
      if (kCount && kind != kReplayEvent) kinds += std::uint64_t{1} << (10 * kind);
    }
    const std::uint64_t taken = starts & below(end);
    run.games += std::popcount(taken);
    if constexpr (kCount) {
      const std::uint64_t replays = played & ~k.rare & taken;
      run.tawaras += std::popcount(k.tawara & taken);
      run.events[kReplayEvent] += std::popcount(replays);
      if (taken != 0) run.lastReplay = ((replays >> (63 - std::countl_zero(taken))) & 1) != 0;
    }
    if (stop) break;
    carry = played >> 63;
    from = kAll;
    ++c;
  }
  for (int n = 0; n < kFullMissEvent; ++n) run.events[n] = static_cast<std::int64_t>((kinds >> (10 * n)) & 1023);
  run.outputs = (c << 6) + end - first;
  run.blockEnd = (c << 6) + end == kN;
  run.special = SpecialAfter(special, specialFrom, run.games);
  return run;
}

template <bool kCount, bool kSpecial>
CommonRun ScanPlain(const std::uint32_t* words, int first, std::int64_t most, const EventRules& rules,
                    BlockClasses& classes, std::int64_t special) {
  return Scan<kCount, kSpecial>(words, first, most, rules, classes, special);
}

#ifdef VARNOK_CLASSES_X86
// The same with the bit counts in one instruction each.
template <bool kCount, bool kSpecial>
__attribute__((target("popcnt,bmi,lzcnt"))) CommonRun ScanBitOps(const std::uint32_t* words, int first,
                                                                 std::int64_t most, const EventRules& rules,
                                                                 BlockClasses& classes, std::int64_t special) {
  return Scan<kCount, kSpecial>(words, first, most, rules, classes, special);
}
#endif

using ScanFn = CommonRun (*)(const std::uint32_t*, int, std::int64_t, const EventRules&, BlockClasses&,
                             std::int64_t);

template <bool kCount, bool kSpecial>
ScanFn BestScan() {
#ifdef VARNOK_CLASSES_X86
  __builtin_cpu_init();
  // LZCNT straight from CPUID (leaf 0x80000001, ECX bit 5): not every
  // compiler's __builtin_cpu_supports knows its name.
  unsigned a = 0, b = 0, c = 0, d = 0;
  const bool lzcnt = __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 5)) != 0;
  if (__builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && lzcnt) {
    return ScanBitOps<kCount, kSpecial>;
  }
#endif
  return ScanPlain<kCount, kSpecial>;
}

}  // namespace

CommonRun ScanCommonGames(const std::uint32_t* words, int first, std::int64_t most, const EventRules& rules,
                          BlockClasses& classes, bool countRoles, bool playSpecial, std::int64_t special) {
  // By countRoles and playSpecial.
  static const ScanFn scans[2][2] = {{BestScan<false, false>(), BestScan<false, true>()},
                                     {BestScan<true, false>(), BestScan<true, true>()}};
  return scans[countRoles][playSpecial](words, first, most, rules, classes, special);
}

}  // namespace varnok
