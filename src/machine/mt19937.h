// MT19937, 32-bit: the exact stream of std::mt19937, regenerated in blocks.
#pragma once

#include <concepts>
#include <cstdint>

namespace varnok {

// The ways a block of 624 outputs can be regenerated. Every path gives the
// same words; they differ only in the instructions they need.
enum class MtPath {
  Portable,  // plain C++, any CPU
  Sse2,      // x86-64 baseline
  Avx2,
  Avx512,    // AVX-512 F, VL and BW, on 256-bit vectors
};

// The path's name, for reports and test names.
constexpr const char* PathName(MtPath path) {
  switch (path) {
    case MtPath::Portable: return "portable";
    case MtPath::Sse2: return "SSE2";
    case MtPath::Avx2: return "AVX2";
    case MtPath::Avx512: return "AVX512";
  }
  return "?";
}

class Mt19937 {
 public:
  static constexpr int kN = 624;
  static constexpr int kSlack = 32;

  explicit Mt19937(std::uint32_t seed = 5489u) : refill_(RefillFor(BestPath())) { Seed(seed); }

  // The standard initialisation (init_genrand).
  void Seed(std::uint32_t seed);

  // The next 32-bit output.
  std::uint32_t operator()() {
    if (idx_ >= kN) Refill();
    return words_[kN + idx_++];
  }

  // The next output without taking it, and taking it (or not) afterwards:
  // a caller that only needs a draw in some cases can read it before it
  // knows and take it without a branch. The stream is the same either way.
  std::uint32_t Peek() {
    if (idx_ >= kN) Refill();
    return words_[kN + idx_];
  }
  void Take(std::uint32_t taken) { idx_ += static_cast<int>(taken); }  // taken: 0 or 1

  // The current block, for a caller that reads many outputs ahead: words
  // Position() .. kN - 1 are the next outputs in order. A spent block is
  // regenerated first, as the next output would do. The kSlack words after
  // the block may be read (they mean nothing), so that a reader taking 64 or
  // 65 words at a time needs no copy at the block's end.
  const std::uint32_t* Block() {
    if (idx_ >= kN) Refill();
    return words_ + kN;
  }
  int Position() const { return idx_; }
  void Skip(int n) { idx_ += n; }  // takes n outputs of the current block
  // Blocks regenerated so far: a new value means Block() holds new words.
  std::uint64_t Blocks() const { return blocks_; }

  // Two generators compare equal when they will produce the same stream.
  bool operator==(const Mt19937& other) const;

  // The fastest path this CPU runs, found once at run time.
  static MtPath BestPath();
  static bool Supported(MtPath path);
  // Chooses the regeneration path of this generator (tests compare them).
  // An unsupported path falls back to the portable one.
  void UsePath(MtPath path) { refill_ = RefillFor(Supported(path) ? path : MtPath::Portable); }

  // Regenerates the state, words[0 .. kN - 1], in place and writes the
  // tempered block to words[kN .. 2 kN - 1]: with one base for both, the
  // vector loops address every word from one register.
  using RefillFn = void (*)(std::uint32_t* words);

 private:
  static RefillFn RefillFor(MtPath path);
  void Refill() {
    refill_(words_);
    idx_ = 0;
    ++blocks_;
  }

  // The state, then the tempered outputs of the current block (from a
  // 64-byte boundary: kN words are 39 cache lines), then kSlack zeros.
  alignas(64) std::uint32_t words_[2 * kN + kSlack] = {};
  int idx_ = kN;
  RefillFn refill_;
  std::uint64_t blocks_ = 0;
};

// The program's draw source: DrawInt(n) = floor(genrand() * n), computed
// exactly in integers as (output * n) >> 32.
struct MtDraws {
  Mt19937 gen;

  std::uint32_t DrawInt(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(gen()) * n) >> 32);
  }
  // The draw DrawInt(n) would make, made only when `taken`.
  std::uint32_t PeekInt(std::uint32_t n) {
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(gen.Peek()) * n) >> 32);
  }
  void Take(std::uint32_t taken) { gen.Take(taken); }
  // The draws ahead as raw outputs, for the game loops' common-game step.
  Mt19937& Words() { return gen; }
  void sgenrand(std::uint32_t s) { gen.Seed(s); }
  // genrand(): the next output times 2^-32, a double in [0, 1).
  double genrand() { return gen() * (1.0 / 4294967296.0); }
  bool operator==(const MtDraws&) const = default;
};

// A draw source that shows its generator's block, so that a loop can read
// many draws at once (the common-game step, the bonuses' quiet games).
template <class Src>
concept BlockSource = requires(Src& s) {
  { s.Words() } -> std::same_as<Mt19937&>;
};

}  // namespace varnok
