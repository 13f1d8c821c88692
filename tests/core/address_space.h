// Whether a test can limit the address space of a process it starts (RLIMIT_AS, ulimit -v).
#pragma once

#include <cstdlib>

// Null where it can; otherwise why not: the sanitizers' shadow memory needs more than any such
// limit leaves, and an emulator (a cross build's tests run under qemu) reserves the guest's
// memory itself, so the limit never reaches the program.
inline const char* whyAddressSpaceLimitsFail() {
#if defined(__SANITIZE_ADDRESS__)
  return "an address-space limit conflicts with the sanitizer's shadow memory";
#else
  if (std::getenv("FIGURES_EMULATED") != nullptr) {
    return "an address-space limit does not reach a program under the emulator";
  }
  return nullptr;
#endif
}
