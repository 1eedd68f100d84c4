#include "machine/mt19937.h"

#include <cstring>

namespace varnok {

namespace {
constexpr int kM = 397;
constexpr std::uint32_t kMatrixA = 0x9908b0dfu;
constexpr std::uint32_t kUpper = 0x80000000u;
constexpr std::uint32_t kLower = 0x7fffffffu;

inline std::uint32_t Twist(std::uint32_t a, std::uint32_t b, std::uint32_t m) {
  const std::uint32_t y = (a & kUpper) | (b & kLower);
  return m ^ (y >> 1) ^ ((b & 1u) ? kMatrixA : 0u);
}

inline std::uint32_t Temper(std::uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= y >> 18;
  return y;
}
}  // namespace

void Mt19937::Seed(std::uint32_t seed) {
  state_[0] = seed;
  for (int i = 1; i < kN; ++i) {
    state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + static_cast<std::uint32_t>(i);
  }
  idx_ = kN;
}

void Mt19937::Refill() {
  std::uint32_t* s = state_;
  int i = 0;
  for (; i < kN - kM; ++i) s[i] = Twist(s[i], s[i + 1], s[i + kM]);
  for (; i < kN - 1; ++i) s[i] = Twist(s[i], s[i + 1], s[i + kM - kN]);
  s[kN - 1] = Twist(s[kN - 1], s[0], s[kM - 1]);
  for (int k = 0; k < kN; ++k) out_[k] = Temper(s[k]);
  idx_ = 0;
}

bool Mt19937::operator==(const Mt19937& other) const {
  if (idx_ != other.idx_) return false;
  return std::memcmp(state_, other.state_, sizeof state_) == 0;
}

}  // namespace varnok
