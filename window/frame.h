// The window's frames: drawing the grid, the held figure's pull and the camera that frames it,
// and the frame captured (--save-frame).
#pragma once

#include "render/camera.h"

// The toolkit's display and reshape callbacks.
void onDisplay();
void onReshape(int width, int height);

// The camera moved: the projection anew, and the picture.
void moveCamera(const Camera& moved);
// The camera nearer by factor about window point (x, y).
void zoom(double x, double y, double factor);
// The camera moved so that the scene under window point (fromX, fromY) comes under (toX, toY).
void pan(double fromX, double fromY, double toX, double toY);

// Whether the simulation asked for a frame since the last one: it is drawn next. Paced, the
// frames come from the clock instead, and a report asks for none.
bool frameAsked();
