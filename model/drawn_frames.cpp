#include "model/drawn_frames.h"

#include <algorithm>

#include "numerics/exact_sine.h"

double drawScale(const Model& model) {
  // Sprites are drawn at their own size: their links are already in scene units.
  return model.skin.sprites ? 1.0 : 3.5 / std::max(model.drawnReach, 1e-9);
}

void drawnPivot(const Model& model, int32_t column, int32_t row, int side, double& x, double& y) {
  x = figureColumnX(column, side);
  y = figureRowY(row, side);
  // The sprites hang from the pivot; a disc is centred in the cell that they fill.
  if (!model.skin.sprites) y = y - kCellCentreBelowPivot;
}

namespace {

void framesOf(const Model& model, const double* q, double originX, double originY, double scale,
              bool bySkin, DrawnFrame* frames) {
  DrawnFrame pivot;
  pivot.translate(originX, originY);
  for (int b = 0; b < model.count(); ++b) {
    const Body& body = model.bodies[b];
    DrawnFrame& frame = frames[b];
    frame = body.parent < 0 ? pivot : frames[body.parent];
    if (bySkin) {
      frame.translate(model.skin.drawnX[b], model.skin.drawnY[b]);
    } else {
      frame.translate(scale * body.x, scale * body.y);
    }
    // A joint with a yaw is placed anywhere, its yaw's sine and cosine kept with its placement.
    if (body.yaw != 0.0) frame.rotate(body.placement.yawSin, body.placement.yawCos);
    if (body.flipped) frame.turnOver();
    double sine = 0.0, cosine = 1.0;
    portableSinCos(q[b], sine, cosine);
    frame.rotate(sine, cosine);
  }
}

}  // namespace

void drawnFrames(const Model& model, const double* q, double originX, double originY, double scale,
                 DrawnFrame* frames) {
  framesOf(model, q, originX, originY, scale, model.skin.sprites, frames);
}

void bodyFrames(const Model& model, const double* q, DrawnFrame* frames) {
  framesOf(model, q, 0.0, 0.0, 1.0, false, frames);
}
