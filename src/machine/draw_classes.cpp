#include "machine/draw_classes.h"

#include <cstring>

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define VARNOK_CLASSES_X86 1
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
    if (v < l.rare || (v >= l.tawara && v < l.replay)) c.event |= bit;
    if (v >= l.rare && v < l.tawara) c.tawara |= bit;
  }
  if (count < 64) c.event |= kAll << count;
  out = c;
}

#ifdef VARNOK_CLASSES_X86
// Unsigned comparisons as signed ones on values with the top bit flipped.
constexpr std::uint32_t kFlip = 0x80000000u;

// A short block end goes through a padded copy; its padding is cut off.
template <void (*Full)(const std::uint32_t*, const ClassLimits&, DrawClasses&)>
void Classify(const std::uint32_t* w, int count, const ClassLimits& l, DrawClasses& out) {
  if (count >= 64) return Full(w, l, out);
  alignas(32) std::uint32_t padded[64] = {};
  std::memcpy(padded, w, sizeof(std::uint32_t) * static_cast<unsigned>(count));
  Full(padded, l, out);
  const std::uint64_t beyond = count <= 0 ? kAll : kAll << count;
  out.event |= beyond;
  out.tawara &= ~beyond;
}

inline std::uint64_t Bits4(__m128i m) {
  return static_cast<std::uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(m)));
}

void FullSse2(const std::uint32_t* w, const ClassLimits& l, DrawClasses& out) {
  const __m128i flip = _mm_set1_epi32(static_cast<int>(kFlip));
  const __m128i rare = _mm_set1_epi32(static_cast<int>(l.rare ^ kFlip));
  const __m128i tawara = _mm_set1_epi32(static_cast<int>(l.tawara ^ kFlip));
  const __m128i replay = _mm_set1_epi32(static_cast<int>(l.replay ^ kFlip));
  DrawClasses c;
  for (int i = 0; i < 64; i += 4) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)), flip);
    const __m128i a = _mm_cmpgt_epi32(rare, v);
    const __m128i t = _mm_cmpgt_epi32(tawara, v);
    const __m128i r = _mm_cmpgt_epi32(replay, v);
    c.event |= Bits4(_mm_or_si128(a, _mm_andnot_si128(t, r))) << i;
    c.tawara |= Bits4(_mm_andnot_si128(a, t)) << i;
  }
  out = c;
}

#define VARNOK_AVX2 __attribute__((target("avx2")))

VARNOK_AVX2 inline std::uint64_t Bits8(__m256i m) {
  return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
}

VARNOK_AVX2 void FullAvx2(const std::uint32_t* w, const ClassLimits& l, DrawClasses& out) {
  const __m256i flip = _mm256_set1_epi32(static_cast<int>(kFlip));
  const __m256i rare = _mm256_set1_epi32(static_cast<int>(l.rare ^ kFlip));
  const __m256i tawara = _mm256_set1_epi32(static_cast<int>(l.tawara ^ kFlip));
  const __m256i replay = _mm256_set1_epi32(static_cast<int>(l.replay ^ kFlip));
  DrawClasses c;
  for (int i = 0; i < 64; i += 8) {
    const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i)), flip);
    const __m256i a = _mm256_cmpgt_epi32(rare, v);
    const __m256i t = _mm256_cmpgt_epi32(tawara, v);
    const __m256i r = _mm256_cmpgt_epi32(replay, v);
    c.event |= Bits8(_mm256_or_si256(a, _mm256_andnot_si256(t, r))) << i;
    c.tawara |= Bits8(_mm256_andnot_si256(a, t)) << i;
  }
  out = c;
}
#endif

using ClassifyFn = void (*)(const std::uint32_t*, int, const ClassLimits&, DrawClasses&);

ClassifyFn For(MtPath path) {
  if (!Mt19937::Supported(path)) path = MtPath::Portable;
  switch (path) {
#ifdef VARNOK_CLASSES_X86
    case MtPath::Sse2:
      return Classify<FullSse2>;
    case MtPath::Avx2:
      return Classify<FullAvx2>;
#endif
    default:
      return ClassifyPortable;
  }
}

}  // namespace

void ClassifyDraws(const std::uint32_t* words, int count, const ClassLimits& limits, DrawClasses& out) {
  static const ClassifyFn best = For(Mt19937::BestPath());
  best(words, count, limits, out);
}

void ClassifyDrawsOn(MtPath path, const std::uint32_t* words, int count, const ClassLimits& limits,
                     DrawClasses& out) {
  For(path)(words, count, limits, out);
}

}  // namespace varnok
