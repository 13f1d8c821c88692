// A simulation for the tests of the shell: made once for a suite, put back to its start-up state
// before each test, on a clock that the test sets by hand.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/simulation.h"

class FreshSimulation : public ::testing::Test {
 protected:
  static void makeSimulation(const SteppingOptions& options) {
    delete sim;  // another suite's
    delete initial;
    sim = new Simulation(options);
    initialiseFigures(*sim);
    initial = new FigureGrid(sim->grid);
  }
  // The start-up state, nothing paused or held, the clock at 1000 ms.
  void SetUp() override {
    sim->grid = *initial;
    sim->flags = ForcingFlags{};
    sim->simulatedTime = 0.0;
    sim->idleCount = 0;
    sim->stepsPerRedraw = kStepsPerRedraw;
    sim->paused = false;
    sim->holding = false;
    sim->startTime = 1000.0;
    fakeNow = 1000;
  }
  // The clock in microseconds; fakeNow in milliseconds.
  static int64_t fakeClock() { return fakeNow * 1000; }

  static inline int64_t fakeNow = 0;
  static inline Simulation* sim = nullptr;
  static inline FigureGrid* initial = nullptr;
};
