// The small generator of the tests' random cases: the same numbers on every
// compiler and platform (the distributions of <random> are not), so that a
// failing case repeats anywhere.
#ifndef TABLECORE_TESTING_SMALL_RANDOM_H_
#define TABLECORE_TESTING_SMALL_RANDOM_H_

#include <cstdint>

namespace tablecore::testing {

class SmallRandom {
 public:
  explicit SmallRandom(std::uint32_t seed) : state_(seed) {}

  // The next state, all 32 bits; its low bits repeat quickly.
  std::uint32_t NextState() {
    state_ = state_ * 1664525u + 1013904223u;
    return state_;
  }
  // The high 24 bits of the next state.
  std::uint32_t Next() { return NextState() >> 8; }

 private:
  std::uint32_t state_;
};

}  // namespace tablecore::testing

#endif  // TABLECORE_TESTING_SMALL_RANDOM_H_
