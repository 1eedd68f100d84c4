#include "machine/draw_classes.h"

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define VARNOK_CLASSES_X86 1
#include <immintrin.h>
#endif

namespace varnok {

namespace {

void ClassifyPortable(const std::uint32_t* w, int count, const ClassLimits& l, DrawClasses& out) {
  DrawClasses c;
  for (int i = 0; i < count; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const std::uint32_t v = w[i];
    if (v < l.paired) {
      c.paired |= bit;
    } else if (v < l.fullMiss) {
      c.fullMiss |= bit;
    } else if (v < l.tawara) {
      c.tawara |= bit;
    } else if (v < l.replay) {
      c.paired |= bit;
    }
  }
  if (count < 64) c.fullMiss |= ~std::uint64_t{0} << count;
  out = c;
}

#ifdef VARNOK_CLASSES_X86
// Unsigned comparisons as signed ones on values with the top bit flipped.
constexpr std::uint32_t kFlip = 0x80000000u;

inline int Bits4(__m128i m) { return _mm_movemask_ps(_mm_castsi128_ps(m)); }

void ClassifySse2(const std::uint32_t* w, int count, const ClassLimits& l, DrawClasses& out) {
  if (count < 64) return ClassifyPortable(w, count, l, out);
  const __m128i flip = _mm_set1_epi32(static_cast<int>(kFlip));
  const __m128i paired = _mm_set1_epi32(static_cast<int>(l.paired ^ kFlip));
  const __m128i fullMiss = _mm_set1_epi32(static_cast<int>(l.fullMiss ^ kFlip));
  const __m128i tawara = _mm_set1_epi32(static_cast<int>(l.tawara ^ kFlip));
  const __m128i replay = _mm_set1_epi32(static_cast<int>(l.replay ^ kFlip));
  DrawClasses c;
  for (int i = 0; i < 64; i += 4) {
    const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i)), flip);
    const __m128i a = _mm_cmpgt_epi32(paired, v);
    const __m128i f = _mm_cmpgt_epi32(fullMiss, v);
    const __m128i t = _mm_cmpgt_epi32(tawara, v);
    const __m128i r = _mm_cmpgt_epi32(replay, v);
    c.paired |= static_cast<std::uint64_t>(Bits4(_mm_or_si128(a, _mm_andnot_si128(t, r)))) << i;
    c.fullMiss |= static_cast<std::uint64_t>(Bits4(_mm_andnot_si128(a, f))) << i;
    c.tawara |= static_cast<std::uint64_t>(Bits4(_mm_andnot_si128(f, t))) << i;
  }
  out = c;
}

#define VARNOK_AVX2 __attribute__((target("avx2")))

VARNOK_AVX2 inline std::uint64_t Bits8(__m256i m) {
  return static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(m)));
}

VARNOK_AVX2 void ClassifyAvx2(const std::uint32_t* w, int count, const ClassLimits& l, DrawClasses& out) {
  if (count < 64) return ClassifyPortable(w, count, l, out);
  const __m256i flip = _mm256_set1_epi32(static_cast<int>(kFlip));
  const __m256i paired = _mm256_set1_epi32(static_cast<int>(l.paired ^ kFlip));
  const __m256i fullMiss = _mm256_set1_epi32(static_cast<int>(l.fullMiss ^ kFlip));
  const __m256i tawara = _mm256_set1_epi32(static_cast<int>(l.tawara ^ kFlip));
  const __m256i replay = _mm256_set1_epi32(static_cast<int>(l.replay ^ kFlip));
  DrawClasses c;
  for (int i = 0; i < 64; i += 8) {
    const __m256i v = _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i)), flip);
    const __m256i a = _mm256_cmpgt_epi32(paired, v);
    const __m256i f = _mm256_cmpgt_epi32(fullMiss, v);
    const __m256i t = _mm256_cmpgt_epi32(tawara, v);
    const __m256i r = _mm256_cmpgt_epi32(replay, v);
    c.paired |= Bits8(_mm256_or_si256(a, _mm256_andnot_si256(t, r))) << i;
    c.fullMiss |= Bits8(_mm256_andnot_si256(a, f)) << i;
    c.tawara |= Bits8(_mm256_andnot_si256(f, t)) << i;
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
      return ClassifySse2;
    case MtPath::Avx2:
      return ClassifyAvx2;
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
