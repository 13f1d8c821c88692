/*
 * Moves the head tilt by a tenth of its step, turning back beyond six degrees.
 */
#include "render/scene_walk.h"

void advanceHeadWobble(HeadWobble& wobble) {
  const double s = wobble.headWobble + wobble.headWobbleStep * 0.1;
  wobble.headWobble = static_cast<float>(s);
  if (s > 6.0 || !(s >= -6.0)) wobble.headWobbleStep = -wobble.headWobbleStep;
}
