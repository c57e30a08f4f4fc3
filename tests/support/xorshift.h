// xorshift64*: a small generator of numbers that are the same on every
// platform and library, unlike the distributions of <random>, so that a
// database generated from a seed is the same everywhere.
#ifndef TARN2LUMORA_TESTS_SUPPORT_XORSHIFT_H_
#define TARN2LUMORA_TESTS_SUPPORT_XORSHIFT_H_

#include <cstdint>

namespace tarn2lumora::testing {

class XorShift64Star {
 public:
  explicit XorShift64Star(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
  }

 private:
  std::uint64_t state_;
};

}  // namespace tarn2lumora::testing

#endif  // TARN2LUMORA_TESTS_SUPPORT_XORSHIFT_H_
