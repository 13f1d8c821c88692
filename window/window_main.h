// What the window program offers beyond the toolkit's callbacks, to a page's own controls
// (window/toolkit_web.cpp): its pointer events, its buttons, and what it shows of the session.
#pragma once

#include <cstdint>
#include <string>

#include "app/command_line.h"

// A pointer pressed, moved or lifted at window point (x, y) (pixels from the top left, a
// pixel's centre at +0.5). A press takes hold of the sprite under it or within radiusPixels;
// a move pulls what is held; a lift lets go.
void pointerDown(double x, double y, double radiusPixels);
void pointerMove(double x, double y);
void pointerUp();

// The camera moved nearer by factor (below 1: away) about window point (x, y): the wheel, a pinch.
void zoomAt(double x, double y, double factor);

// A key of the simulation, as the keyboard presses it; a speed (app/pace.h).
void pressKeyOfPage(ScriptedKey key);
void setSpeedOfPage(double speed);

bool simulationPaused();
double simulationSpeed();
int64_t stepsTaken();

// "state N D": the steps taken and the hash of every figure's state, as a session records it.
std::string stateLine();

// The session recorded since start-up, ending with the state now.
std::string sessionSoFar();
