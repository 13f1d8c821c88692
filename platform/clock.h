// The programs' one wall clock.
#pragma once

#include <cstdint>

// Microseconds since the process started, from a steady clock (no change of the system's time
// moves it).
int64_t clockMicros();

// A time source in microseconds: clockMicros, or one that a test moves by hand.
using Clock = int64_t (*)();
