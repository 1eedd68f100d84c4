#include "machine/mt19937.h"

#include <cstring>
#include <initializer_list>

#include "machine/simd_targets.h"

namespace varnok {

namespace {
constexpr int kN = Mt19937::kN;
constexpr int kM = 397;
constexpr std::uint32_t kMatrixA = 0x9908b0dfu;
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kLower = 0x7fffffffu;
constexpr std::uint32_t kTemperB = 0x9d2c5680u;
constexpr std::uint32_t kTemperC = 0xefc60000u;

inline std::uint32_t Twist(std::uint32_t a, std::uint32_t b, std::uint32_t m) {
  const std::uint32_t y = (a & kUpper) | (b & kLower);
  return m ^ (y >> 1) ^ ((0u - (b & 1u)) & kMatrixA);
}

inline std::uint32_t Temper(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & kTemperB;
  y ^= (y << 15) & kTemperC;
  y ^= y >> 18;
  return y;
}

// One word of the recurrence, with its tempered output.
inline void Step(std::uint32_t* s, std::uint32_t* out, int i) {
  const int m = i + kM < kN ? i + kM : i + kM - kN;
  const int next = i + 1 < kN ? i + 1 : 0;
  s[i] = Twist(s[i], s[next], s[m]);
  out[i] = Temper(s[i]);
}

void RefillPortable(std::uint32_t* s) {
  std::uint32_t* out = s + kN;
  for (int i = 0; i < kN; ++i) Step(s, out, i);
}

// The vector paths run the recurrence in lanes. Word i needs the old word
// i + 1 and word i + 397 (old) or i - 227 (already new), so any block of up
// to 227 consecutive words can be computed at once. Groups start at multiples
// of their width, so every group's own words and its outputs are whole
// aligned vectors (a group split over two cache lines costs twice); only the
// two places where a partner index wraps take four words apart: 224..227,
// whose partners are 621..623 (old) and 0 (new), and 620..623, whose next
// words are 621..623 and the new word 0.
#ifdef VARNOK_X86
inline __m128i Twist4(__m128i a, __m128i b, __m128i m) {
  const __m128i y = _mm_or_si128(_mm_and_si128(a, _mm_set1_epi32(static_cast<int>(kUpper))),
                                 _mm_and_si128(b, _mm_set1_epi32(static_cast<int>(kLower))));
  // All ones where b is odd: shift the low bit up to the sign and spread it.
  const __m128i odd = _mm_srai_epi32(_mm_slli_epi32(b, 31), 31);
  const __m128i mag = _mm_and_si128(odd, _mm_set1_epi32(static_cast<int>(kMatrixA)));
  return _mm_xor_si128(_mm_xor_si128(m, _mm_srli_epi32(y, 1)), mag);
}

inline __m128i Temper4(__m128i y) {
  y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
  y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), _mm_set1_epi32(static_cast<int>(kTemperB))));
  y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), _mm_set1_epi32(static_cast<int>(kTemperC))));
  return _mm_xor_si128(y, _mm_srli_epi32(y, 18));
}

inline __m128i Load4(const std::uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Four words from i on, with their next words and partners given.
[[gnu::always_inline]] inline void Quad(std::uint32_t* s, std::uint32_t* out, int i, __m128i b, __m128i m) {
  const __m128i r = Twist4(Load4(s + i), b, m);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), r);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Temper4(r));
}

[[gnu::always_inline]] inline void Quad(std::uint32_t* s, std::uint32_t* out, int i, int m) {
  Quad(s, out, i, Load4(s + i + 1), Load4(s + m));
}

// Words 621, 622, 623 and 0.
[[gnu::always_inline]] inline __m128i AcrossTheEnd(const std::uint32_t* s) {
  return _mm_or_si128(_mm_srli_si128(Load4(s + kN - 4), 4), _mm_slli_si128(Load4(s), 12));
}

// The block `Lanes::kWidth` words at a time, four at a time where a partner
// index wraps or a group of 8 would start off its alignment.
template <class Lanes>
[[gnu::always_inline]] inline void RefillLanes(std::uint32_t* s) {
  std::uint32_t* out = s + kN;
  constexpr int w = Lanes::kWidth;
  // The second run of groups starts at the first multiple of the width from
  // 228 on; the words on either side of it go four at a time.
  constexpr int from = (228 + w - 1) / w * w, to = from + (620 - from) / w * w;
  static_assert(224 % w == 0);
#pragma GCC unroll 2
  for (int i = 0; i < 224; i += w) Lanes::Block(s, out, i, i + kM);
  Quad(s, out, 224, Load4(s + 225), AcrossTheEnd(s));
  for (int i = 228; i < from; i += 4) Quad(s, out, i, i + kM - kN);
#pragma GCC unroll 2
  for (int i = from; i < to; i += w) Lanes::Block(s, out, i, i + kM - kN);
  for (int i = to; i < 620; i += 4) Quad(s, out, i, i + kM - kN);
  Quad(s, out, 620, AcrossTheEnd(s), Load4(s + 620 + kM - kN));
}

struct Sse2Lanes {
  static constexpr int kWidth = 4;
  static void Block(std::uint32_t* s, std::uint32_t* out, int i, int m) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + m));
    const __m128i r = Twist4(a, b, c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s + i), r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Temper4(r));
  }
};

void RefillSse2(std::uint32_t* s) { RefillLanes<Sse2Lanes>(s); }

// A where b is odd, 0 where it is even: a variable permute reads only the
// low two bits of each index, so from {0, A, 0, A} b picks its own answer,
// in one instruction on the shuffle port, which the shifts leave free.
VARNOK_AVX2 inline __m256i MatrixWhereOdd(__m256i b) {
  const int a = static_cast<int>(kMatrixA);
  const __m256 table = _mm256_castsi256_ps(_mm256_setr_epi32(0, a, 0, a, 0, a, 0, a));
  return _mm256_castps_si256(_mm256_permutevar_ps(table, b));
}

VARNOK_AVX2 inline __m256i Twist8(__m256i a, __m256i b, __m256i m) {
  const __m256i y = _mm256_or_si256(_mm256_and_si256(a, _mm256_set1_epi32(static_cast<int>(kUpper))),
                                    _mm256_and_si256(b, _mm256_set1_epi32(static_cast<int>(kLower))));
  return _mm256_xor_si256(_mm256_xor_si256(m, _mm256_srli_epi32(y, 1)), MatrixWhereOdd(b));
}

VARNOK_AVX2 inline __m256i Temper8(__m256i y) {
  y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
  y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 7), _mm256_set1_epi32(static_cast<int>(kTemperB))));
  y = _mm256_xor_si256(y, _mm256_and_si256(_mm256_slli_epi32(y, 15), _mm256_set1_epi32(static_cast<int>(kTemperC))));
  return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

struct Avx2Lanes {
  static constexpr int kWidth = 8;
  VARNOK_AVX2 static void Block(std::uint32_t* s, std::uint32_t* out, int i, int m) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 1));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + m));
    const __m256i r = Twist8(a, b, c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i), r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Temper8(r));
  }
};

VARNOK_AVX2 void RefillAvx2(std::uint32_t* s) { RefillLanes<Avx2Lanes>(s); }

// AVX-512's three-input logic on the same 8 lanes: the bit select, the
// twist's two exclusive ors and the tempering's shift-and-mask steps take one
// instruction each, 12 for 8 words where AVX2 takes 17. On 512-bit vectors
// the regeneration alone is faster still, but the game loops around it ran
// 12 % (hyena) to 20 % (normal) slower than on the AVX2 path, where these
// 256-bit ones make them faster.
// Three-input truth tables: a ? b : c, a ^ (b & c), and a ^ b ^ c.
constexpr int kSelect = 0xca;
constexpr int kXorAnd = 0x78;
constexpr int kXor3 = 0x96;

VARNOK_AVX512 inline __m256i Twist8x(__m256i a, __m256i b, __m256i m) {
  const __m256i y = _mm256_ternarylogic_epi32(_mm256_set1_epi32(static_cast<int>(kUpper)), a, b, kSelect);
  return _mm256_ternarylogic_epi32(m, _mm256_srli_epi32(y, 1), MatrixWhereOdd(b), kXor3);
}

VARNOK_AVX512 inline __m256i Temper8x(__m256i y) {
  y = _mm256_xor_si256(y, _mm256_srli_epi32(y, 11));
  y = _mm256_ternarylogic_epi32(y, _mm256_slli_epi32(y, 7), _mm256_set1_epi32(static_cast<int>(kTemperB)), kXorAnd);
  y = _mm256_ternarylogic_epi32(y, _mm256_slli_epi32(y, 15), _mm256_set1_epi32(static_cast<int>(kTemperC)), kXorAnd);
  return _mm256_xor_si256(y, _mm256_srli_epi32(y, 18));
}

struct Avx512Lanes {
  static constexpr int kWidth = 8;
  VARNOK_AVX512 static void Block(std::uint32_t* s, std::uint32_t* out, int i, int m) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i + 1));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + m));
    const __m256i r = Twist8x(a, b, c);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(s + i), r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Temper8x(r));
  }
};

VARNOK_AVX512 void RefillAvx512(std::uint32_t* s) { RefillLanes<Avx512Lanes>(s); }
#endif
}  // namespace

bool Mt19937::Supported(MtPath path) {
  switch (path) {
    case MtPath::Portable:
      return true;
#ifdef VARNOK_X86
    case MtPath::Sse2:
      return true;
    case MtPath::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case MtPath::Avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
             __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
#else
    default:
      return false;
#endif
  }
  return false;
}

MtPath Mt19937::BestPath() {
  static const MtPath best = [] {
    for (MtPath p : {MtPath::Avx512, MtPath::Avx2, MtPath::Sse2}) {
      if (Supported(p)) return p;
    }
    return MtPath::Portable;
  }();
  return best;
}

Mt19937::RefillFn Mt19937::RefillFor(MtPath path) {
  switch (path) {
#ifdef VARNOK_X86
    case MtPath::Sse2:
      return RefillSse2;
    case MtPath::Avx2:
      return RefillAvx2;
    case MtPath::Avx512:
      return RefillAvx512;
#endif
    default:
      return RefillPortable;
  }
}

void Mt19937::Seed(std::uint32_t seed) {
  std::uint32_t* state = words_;
  state[0] = seed;
  for (int i = 1; i < kN; ++i) {
    state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  idx_ = kN;
}

bool Mt19937::operator==(const Mt19937& other) const {
  // A spent block and the fresh block after it are the same place in the
  // stream (Peek regenerates early), so compare both at the fresh one.
  if (idx_ >= kN || other.idx_ >= kN) {
    if (idx_ < kN || other.idx_ < kN) {
      Mt19937 a = *this;
      Mt19937 b = other;
      a.Peek();
      b.Peek();
      return a == b;
    }
    return std::memcmp(words_, other.words_, sizeof(std::uint32_t) * kN) == 0;
  }
  if (idx_ != other.idx_) return false;
  return std::memcmp(words_, other.words_, sizeof(std::uint32_t) * kN) == 0;
}

}  // namespace varnok
