/*
 * Measures time in steady-clock microseconds from a single origin taken during static
 * initialisation, so every caller shares it and readings start near zero.
 */
#include "platform/clock.h"

#include <chrono>

namespace {

// Taken during static initialisation, before main.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();

}  // namespace

int64_t clockMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                               processStart)
      .count();
}
