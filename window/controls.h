// The window's controls: the toolkit's keys, mouse and pointer turned into the program's keys
// (app/input.h) and inputs, the camera's zoom and pan, and what a page's controls call. The
// toolkit's key codes stop here.
#pragma once

#include "app/input.h"

// The toolkit's keyboard, mouse, motion and entry callbacks.
void onSpecialKey(int code, int x, int y);
void onKeyboard(unsigned char code, int x, int y);
void onMouse(int button, int state, int x, int y);
void onMotion(int x, int y);
void onEntry(int state);

// A pointer pressed, moved or lifted at window point (x, y), as Callbacks (window/toolkit.h)
// describes them.
void pointerDown(double x, double y, bool touch);
void pointerMove(double x, double y);
void pointerUp();

// One of the program's keys, pressed; a speed chosen. Neither does anything while a session
// replays.
void pressKey(Key key);
void chooseSpeed(double speed);
