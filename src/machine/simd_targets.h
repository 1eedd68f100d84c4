// The instruction sets the machine's vector code is built for, named once:
// the generator's regeneration and the output sorting carry the same target
// attributes, and Mt19937::Supported checks the same features at run time.
// Private to the machine's sources.
#pragma once

#if defined(__x86_64__) || (defined(__i386__) && defined(__SSE2__))
#define VARNOK_X86 1
#include <immintrin.h>

#define VARNOK_AVX2_FEATURES "avx2"
// AVX-512 F, VL and BW, used on 256-bit vectors.
#define VARNOK_AVX512_FEATURES "avx512f,avx512vl,avx512bw,avx2"
// The bit counts the scans take in one instruction each.
#define VARNOK_BITOPS_FEATURES "popcnt,bmi,lzcnt"

#define VARNOK_AVX2 __attribute__((target(VARNOK_AVX2_FEATURES)))
#define VARNOK_AVX512 __attribute__((target(VARNOK_AVX512_FEATURES)))
#endif
