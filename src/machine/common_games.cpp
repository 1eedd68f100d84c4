#include "machine/common_games.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "machine/simd_targets.h"

#ifdef VARNOK_X86
#include <cpuid.h>
#endif

namespace varnok {

namespace {

constexpr std::uint64_t kAll = ~std::uint64_t{0};
constexpr int kN = Mt19937::kN;

// The limits 64 words are compared with, in this order, and the comparisons,
// one bit a word. The classes follow from them.
// Without the kinds (the fast-forward counts none) only the first kKindEnds.
enum : int { kPaired, kRare, kTawara, kReplay, kOwnMax, kKindEnds, kLimits = kKindEnds + 3 };
template <bool kKinds>
inline constexpr int kCompared = kKinds ? kLimits : kKindEnds;

// The limits in that order, each through `set` (a vector classifier's
// broadcast; a scan builds them at every call, so they are written out).
#define VARNOK_LIMITS(set, l)                                                                                      \
  set((l).paired), set((l).rare), set((l).tawara), set((l).replay), set((l).ownMax), set((l).kindEnds[0]),        \
      set((l).kindEnds[1]), set((l).kindEnds[2])

struct Below {
  std::uint64_t bits[kLimits] = {};
};

// Written field by field where the classes are kept: a whole-struct copy
// after the fields' own stores would wait for them (and, with AVX-512, move
// them in 512-bit registers, which slows the core).
inline void Finish(const Below& b, std::uint32_t next, const ClassLimits& l, DrawClasses& out) {
  out.rare = b.bits[kRare];
  out.fullMiss = b.bits[kRare] & ~b.bits[kPaired];
  out.event = b.bits[kRare] | (b.bits[kReplay] & ~b.bits[kTawara]);
  out.tawara = b.bits[kTawara] & ~b.bits[kRare];
  out.near = (b.bits[kOwnMax] >> 1) | (static_cast<std::uint64_t>((next >> 16) < l.ownMax) << 63);
  for (int k = 0; k < 3; ++k) out.below[k] = b.bits[kKindEnds + k];
}

// What lies beyond `count` (below 64) is cut off: complete misses, near.
inline void CutAt(int count, DrawClasses& out) {
  const std::uint64_t beyond = count <= 0 ? kAll : kAll << count;
  out.event |= beyond;
  out.rare |= beyond;
  out.fullMiss |= beyond;
  out.tawara &= ~beyond;
  for (std::uint64_t& below : out.below) below &= ~beyond;
  out.near |= count > 0 ? kAll << (count - 1) : kAll;
}

// Each classifier holds its limits as it compares with them and sorts 64
// words, of which 65 are read.
struct PortableClasses {
  ClassLimits l;
  explicit PortableClasses(const ClassLimits& limits) : l(limits) {}
  template <bool kKinds>
  void Full(const std::uint32_t* w, DrawClasses& out) const {
    const std::uint32_t lim[kLimits] = {VARNOK_LIMITS(+, l)};
    Below b;
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t x = w[i] >> 16;
      for (int k = 0; k < kCompared<kKinds>; ++k) b.bits[k] |= static_cast<std::uint64_t>(x < lim[k]) << i;
    }
    Finish(b, w[64], l, out);
  }
};

#ifdef VARNOK_X86
// The role draws are the words' top halves, taken as signed 16-bit values by
// an arithmetic shift and a signed pack (both exact); the top bit flipped
// makes the unsigned comparisons signed ones.
constexpr int kFlip16 = 0x8000;

struct Sse2Classes {
  __m128i lim[kLimits];
#define VARNOK_SET(v) _mm_set1_epi16(static_cast<short>((v) ^ kFlip16))
  explicit Sse2Classes(const ClassLimits& l) : lim{VARNOK_LIMITS(VARNOK_SET, l)}, l_(l) {}
#undef VARNOK_SET

  template <bool kKinds>
  void Full(const std::uint32_t* w, DrawClasses& out) const {
    const __m128i flip = _mm_set1_epi16(static_cast<short>(kFlip16));
    Below b;
    for (int i = 0; i < 64; i += 16) {
      __m128i x[2];
      for (int j = 0; j < 2; ++j) {
        const auto* p = reinterpret_cast<const __m128i*>(w + i + 8 * j);
        x[j] = _mm_xor_si128(_mm_packs_epi32(_mm_srai_epi32(_mm_loadu_si128(p), 16),
                                             _mm_srai_epi32(_mm_loadu_si128(p + 1), 16)),
                             flip);
      }
      for (int k = 0; k < kCompared<kKinds>; ++k) {
        const __m128i m = _mm_packs_epi16(_mm_cmpgt_epi16(lim[k], x[0]), _mm_cmpgt_epi16(lim[k], x[1]));
        b.bits[k] |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(m)) & 0xffffu) << i;
      }
    }
    Finish(b, w[64], l_, out);
  }

 private:
  ClassLimits l_;
};


// The packs work within 128-bit lanes. Each half of 32 words is loaded as
// two vectors of 16 values, the first holding words 0..7 and 16..23, the
// second 8..15 and 24..31 (the 128-bit loads put them in their lanes), so
// that packing a limit's two comparisons gives the 32 in order and no
// comparison needs a permute.
struct Avx2Classes {
  __m256i lim[kLimits];
#define VARNOK_SET(v) _mm256_set1_epi16(static_cast<short>((v) ^ kFlip16))
  VARNOK_AVX2 explicit Avx2Classes(const ClassLimits& l) : lim{VARNOK_LIMITS(VARNOK_SET, l)}, l_(l) {}
#undef VARNOK_SET

  template <bool kKinds>
  VARNOK_AVX2 void Full(const std::uint32_t* w, DrawClasses& out) const {
    const __m256i flip = _mm256_set1_epi16(static_cast<short>(kFlip16));
    __m256i x[4];
    for (int j = 0; j < 4; ++j) {
      const std::uint32_t* q = w + 32 * (j / 2) + 8 * (j % 2);
      const __m256i a = Lanes(q, q + 16), b = Lanes(q + 4, q + 20);
      x[j] = _mm256_xor_si256(_mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16)), flip);
    }
    Below b;
    for (int k = 0; k < kCompared<kKinds>; ++k) b.bits[k] = Bits32(lim[k], x[0], x[1]) | (Bits32(lim[k], x[2], x[3]) << 32);
    Finish(b, w[64], l_, out);
  }

 private:
  // Four words from `low` in the low lane, four from `high` in the high one.
  VARNOK_AVX2 static __m256i Lanes(const std::uint32_t* low, const std::uint32_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
  }

  // 32 values below the limit, one bit each, in order.
  VARNOK_AVX2 static std::uint64_t Bits32(__m256i lim, __m256i a, __m256i b) {
    const __m256i m = _mm256_packs_epi16(_mm256_cmpgt_epi16(lim, a), _mm256_cmpgt_epi16(lim, b));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(m));
  }

  ClassLimits l_;
};


// AVX-512 compares unsigned 16-bit values straight into mask registers, so
// the role draws are packed as they are and no mask needs packing.
struct Avx512Classes {
  __m256i lim[kLimits];
#define VARNOK_SET(v) _mm256_set1_epi16(static_cast<short>(v))
  VARNOK_AVX512 explicit Avx512Classes(const ClassLimits& l) : lim{VARNOK_LIMITS(VARNOK_SET, l)}, l_(l) {}
#undef VARNOK_SET

  template <bool kKinds>
  VARNOK_AVX512 void Full(const std::uint32_t* w, DrawClasses& out) const {
    const auto* p = reinterpret_cast<const __m256i*>(w);
    __m256i x[4];
    for (int j = 0; j < 4; ++j) {
      const __m256i packed = _mm256_packus_epi32(_mm256_srli_epi32(_mm256_loadu_si256(p + 2 * j), 16),
                                                 _mm256_srli_epi32(_mm256_loadu_si256(p + 2 * j + 1), 16));
      x[j] = _mm256_permute4x64_epi64(packed, 0xd8);
    }
    Below b;
    for (int k = 0; k < kCompared<kKinds>; ++k) {
      const __mmask32 low = _mm512_kunpackw(_mm256_cmplt_epu16_mask(x[1], lim[k]), _mm256_cmplt_epu16_mask(x[0], lim[k]));
      const __mmask32 high = _mm512_kunpackw(_mm256_cmplt_epu16_mask(x[3], lim[k]), _mm256_cmplt_epu16_mask(x[2], lim[k]));
      b.bits[k] = _cvtmask64_u64(_mm512_kunpackd(high, low));
    }
    Finish(b, w[64], l_, out);
  }

 private:
  ClassLimits l_;
};
#endif

// 64 words or fewer: with fewer than 64 what lies beyond is cut off, and
// unless 65 words may be read a short count goes through a padded copy.
template <class Classes, bool kKinds = true>
[[gnu::always_inline]] inline void Sort(const Classes& classes, const std::uint32_t* w, int count, bool readable,
                                        DrawClasses& out) {
  if (count >= 64) return classes.template Full<kKinds>(w, out);
  alignas(32) std::uint32_t padded[72] = {};
  if (!readable) {
    std::memcpy(padded, w, sizeof(std::uint32_t) * static_cast<unsigned>(count > 0 ? count : 0));
    w = padded;
  }
  classes.template Full<kKinds>(w, out);
  CutAt(count, out);
}

#ifdef VARNOK_X86
VARNOK_AVX2 void SortAvx2(const ClassLimits& l, const std::uint32_t* w, int count, bool readable, DrawClasses& out) {
  Sort(Avx2Classes(l), w, count, readable, out);
}
VARNOK_AVX512 void SortAvx512(const ClassLimits& l, const std::uint32_t* w, int count, bool readable,
                              DrawClasses& out) {
  Sort(Avx512Classes(l), w, count, readable, out);
}
#endif

void SortOn(MtPath path, const std::uint32_t* w, int count, const ClassLimits& l, bool readable, DrawClasses& out) {
  if (!Mt19937::Supported(path)) path = MtPath::Portable;
  switch (path) {
#ifdef VARNOK_X86
    case MtPath::Sse2:
      return Sort(Sse2Classes(l), w, count, readable, out);
    case MtPath::Avx2:
      return SortAvx2(l, w, count, readable, out);
    case MtPath::Avx512:
      return SortAvx512(l, w, count, readable, out);
#endif
    default:
      return Sort(PortableClasses(l), w, count, readable, out);
  }
}

}  // namespace

void ClassifyDrawsOn(MtPath path, const std::uint32_t* words, int count, const ClassLimits& limits,
                     DrawClasses& out) {
  out = DrawClasses{};
  SortOn(path, words, count, limits, false, out);
}

void ClassifyDrawsReadableOn(MtPath path, const std::uint32_t* words, int count, const ClassLimits& limits,
                             DrawClasses& out) {
  out = DrawClasses{};
  SortOn(path, words, count, limits, true, out);
}

namespace {

static_assert(kN % 64 != 0, "the last chunk's padding ends every scan");
static_assert(Mt19937::kSlack >= 64 + 1 - kN % 64, "the last chunk reads 65 words");

// The scan's look at a chunk: sorted once a block, read from then on.
template <class Classes, bool kKinds>
[[gnu::always_inline]] inline const DrawClasses& Sorted(const Classes& sorter, const std::uint32_t* words, int c,
                                                        BlockClasses& classes) {
  if (((classes.sorted >> c) & 1u) == 0) {
    const int first = c * 64;
    const int count = kN - first < 64 ? kN - first : 64;
    Sort<Classes, kKinds>(sorter, words + first, count, true, classes.chunk[c]);
    classes.sorted |= 1u << c;
  }
  return classes.chunk[c];
}

// Special control after `games` games, when it was `left` after game `from`:
// it counts down by one a game and stops at 0 (a damaged negative value
// counts on down).
// Chosen by selects, not branches: whether it ran out is random.
constexpr std::int64_t SpecialAfter(std::int64_t left, std::int64_t from, std::int64_t games) {
  const std::int64_t after = left - (games - from);
  const std::int64_t counted = left < 0 ? after : 0;
  return left > 0 ? std::max<std::int64_t>(after, 0) : counted;
}

// kCount: count the games' roles too (the fast-forward needs only games).
// kSpecial: play won special-control draws instead of stopping at them.
template <class Classes, bool kCount, bool kSpecial>
[[gnu::always_inline]] inline CommonRun Scan(const std::uint32_t* words, int first, std::int64_t most,
                                             const EventRules& rules, BlockClasses& classes, std::int64_t special) {
  const Classes sorter(rules.limits);
  // Chunks are sorted again when the kinds they carry are not the ones this
  // scan sorts (in one loop they always are): a scan that counts none leaves
  // the kinds out, three comparisons of eight.
  if (classes.kinds != kCount) {
    classes.sorted = 0;
    classes.kinds = kCount;
  }
  constexpr std::uint64_t kOddBits = 0xaaaaaaaaaaaaaaaaull;
  const auto below = [](int end) { return end >= 64 ? kAll : (std::uint64_t{1} << end) - 1; };
  // Kept apart, not in the result, so that they can live in registers.
  std::int64_t games = 0, tawaras = 0, replayCount = 0, specialWins = 0, specialStarted = 0, specialLength = 0;
  bool lastReplay = false;
  std::int64_t specialFrom = 0;  // special control is `special` after this game of the run
  std::int64_t kinds[4] = {};  // rare events played, by kind (their own draws lost)
  std::uint64_t carry = 0;  // the chunk's first output is the own draw of an event before it
  int c = first >> 6;
  std::uint64_t from = kAll << (first & 63);
  int end;  // where the games taken end in chunk c (65: an own draw in the next chunk)
  for (;;) {
    const DrawClasses& k = Sorted<Classes, kCount>(sorter, words, c, classes);
    // Which outputs are own draws follows from the event mask as escaped
    // characters follow from the backslashes of a text: an event makes the
    // next output its own draw, unless the event is itself an own draw.
    const std::uint64_t events = k.event & from;
    const std::uint64_t heads = events & ~carry;
    const std::uint64_t code = (((heads << 1) | kOddBits) - heads) ^ kOddBits;
    const std::uint64_t own = code ^ (heads | carry);  // own draws of events
    const std::uint64_t played = code & events;        // events that start games
    const std::uint64_t starts = ~own & from;          // outputs that start games
    end = 64;
    bool stop = false;
    if (games + std::popcount(starts) >= most) {
      // The last game allowed: the (most - games)-th start.
      int n = static_cast<int>(most - games - 1);
      std::uint64_t m = starts;
      int last = 0;
      // Halving the mask each step without a branch: which half holds it
      // is random, and a mispredicted step costs more than the search.
      for (int width = 32; width >= 1; width /= 2) {
        const int low = std::popcount(m & ((std::uint64_t{1} << width) - 1));
        const int past = -static_cast<int>(n >= low);  // all ones when it lies beyond the low half
        n -= low & past;
        m >>= width & past;
        last += width & past;
      }
      end = last + 1 + static_cast<int>((played >> last) & 1);
      stop = true;
    }
    // Only events whose own draw is near a win and complete misses need a
    // look; the kinds of the others are counted from their classes.
    const std::uint64_t look = k.near | k.fullMiss;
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
        const std::int64_t j = games + std::popcount(starts & ((std::uint64_t{1} << b) - 1)) + 1;
        ++specialWins;
        if (SpecialAfter(special, specialFrom, j) == 0) {
          special = SpecialLength(static_cast<std::uint32_t>((std::uint64_t{ownDraw} * kSpecialRange) >> 32));
          specialFrom = j;
          specialStarted = j;
          specialLength = special;
        }
      }
    }
    const std::uint64_t taken = starts & below(end);
    games += std::popcount(taken);
    if constexpr (kCount) {
      // The rare events played: no 完全ハズレ among them, the scan stops before one.
      const std::uint64_t rares = played & k.rare & taken;
      kinds[0] += std::popcount(rares & k.below[0]);
      kinds[1] += std::popcount(rares & k.below[1] & ~k.below[0]);
      kinds[2] += std::popcount(rares & k.below[2] & ~k.below[1]);
      kinds[3] += std::popcount(rares & ~k.below[2]);
      const std::uint64_t replays = played & ~k.rare & taken;
      tawaras += std::popcount(k.tawara & taken);
      replayCount += std::popcount(replays);
      if (taken != 0) lastReplay = ((replays >> (63 - std::countl_zero(taken))) & 1) != 0;
    }
    if (stop) break;
    carry = played >> 63;
    from = kAll;
    ++c;
  }
  const int taken = (c << 6) + end;
  // Every field at once: a result built field by field starts as a memset.
  return CommonRun{games,
                   tawaras,
                   {kinds[0], kinds[1], kinds[2], kinds[3], 0, replayCount},
                   lastReplay,
                   taken - first,
                   taken == kN,
                   SpecialAfter(special, specialFrom, games),
                   specialWins,
                   specialStarted,
                   specialLength};
}

#ifdef VARNOK_X86
using BaseClasses = Sse2Classes;
#else
using BaseClasses = PortableClasses;
#endif

template <bool kCount, bool kSpecial>
CommonRun ScanPlain(const std::uint32_t* words, int first, std::int64_t most, const EventRules& rules,
                    BlockClasses& classes, std::int64_t special) {
  return Scan<BaseClasses, kCount, kSpecial>(words, first, most, rules, classes, special);
}

#ifdef VARNOK_X86
// The same with the bit counts in one instruction each, and with AVX2 or
// AVX-512. Flattened: with link-time optimisation GCC otherwise leaves the
// chunk's sorting out of line, a call a chunk with the limits reloaded from
// memory (callgrind: 1.7 % of a hyena run's instructions).
template <bool kCount, bool kSpecial>
__attribute__((target(VARNOK_BITOPS_FEATURES), flatten)) CommonRun ScanBitOps(const std::uint32_t* words, int first,
                                                                 std::int64_t most, const EventRules& rules,
                                                                 BlockClasses& classes, std::int64_t special) {
  return Scan<Sse2Classes, kCount, kSpecial>(words, first, most, rules, classes, special);
}

template <bool kCount, bool kSpecial>
__attribute__((target(VARNOK_AVX2_FEATURES "," VARNOK_BITOPS_FEATURES), flatten)) CommonRun ScanAvx2(const std::uint32_t* words, int first,
                                                                    std::int64_t most, const EventRules& rules,
                                                                    BlockClasses& classes, std::int64_t special) {
  return Scan<Avx2Classes, kCount, kSpecial>(words, first, most, rules, classes, special);
}

template <bool kCount, bool kSpecial>
__attribute__((target(VARNOK_AVX512_FEATURES "," VARNOK_BITOPS_FEATURES), flatten)) CommonRun ScanAvx512(
    const std::uint32_t* words, int first, std::int64_t most, const EventRules& rules, BlockClasses& classes,
    std::int64_t special) {
  return Scan<Avx512Classes, kCount, kSpecial>(words, first, most, rules, classes, special);
}
#endif

template <bool kCount, bool kSpecial>
CommonScan BestScan() {
#ifdef VARNOK_X86
  __builtin_cpu_init();
  // LZCNT straight from CPUID (leaf 0x80000001, ECX bit 5): not every
  // compiler's __builtin_cpu_supports knows its name.
  unsigned a = 0, b = 0, c = 0, d = 0;
  const bool lzcnt = __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & (1u << 5)) != 0;
  if (__builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") && lzcnt) {
    if (Mt19937::BestPath() == MtPath::Avx512) return ScanAvx512<kCount, kSpecial>;
    if (Mt19937::BestPath() == MtPath::Avx2) return ScanAvx2<kCount, kSpecial>;
    return ScanBitOps<kCount, kSpecial>;
  }
#endif
  return ScanPlain<kCount, kSpecial>;
}

}  // namespace

CommonScan CommonScanFor(bool countRoles, bool playSpecial) {
  // By countRoles and playSpecial.
  static const CommonScan scans[2][2] = {{BestScan<false, false>(), BestScan<false, true>()},
                                         {BestScan<true, false>(), BestScan<true, true>()}};
  return scans[countRoles][playSpecial];
}

}  // namespace varnok
