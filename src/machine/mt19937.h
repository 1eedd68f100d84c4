// MT19937, 32-bit: the exact stream of std::mt19937, regenerated in blocks.
#pragma once

#include <cstdint>

namespace varnok {

class Mt19937 {
 public:
  static constexpr int kN = 624;

  explicit Mt19937(std::uint32_t seed = 5489u) { Seed(seed); }

  // The standard initialisation (init_genrand).
  void Seed(std::uint32_t seed);

  // The next 32-bit output.
  std::uint32_t operator()() {
    if (idx_ >= kN) Refill();
    return out_[idx_++];
  }

  // Two generators compare equal when they will produce the same stream.
  bool operator==(const Mt19937& other) const;

 private:
  void Refill();

  alignas(64) std::uint32_t state_[kN];
  alignas(64) std::uint32_t out_[kN];  // tempered outputs of the current block
  int idx_ = kN;
};

// The program's draw source: DrawInt(n) = floor(genrand() * n), computed
// exactly in integers as (output * n) >> 32.
struct MtDraws {
  Mt19937 gen;

  std::uint32_t DrawInt(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(gen()) * n) >> 32);
  }
  void sgenrand(std::uint32_t s) { gen.Seed(s); }
  // genrand(): the next output times 2^-32, a double in [0, 1).
  double genrand() { return gen() * (1.0 / 4294967296.0); }
  bool operator==(const MtDraws&) const = default;
};

}  // namespace varnok
