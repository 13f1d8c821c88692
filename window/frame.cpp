/*
 * Draws each frame: the grid of figures as sprites (batched or not) or as their bodies' shapes,
 * the stopped marks, the pull line from the held point, and force arrows if they are turned on.
 * onDisplay then adds the panel, counts the frame and, while capturing, saves the frame whose
 * count matches the option. Camera changes all go through moveCamera, which keeps the camera in
 * view of home and redoes the projection. frameAsked compares the simulation's report count with
 * the last one seen to decide whether to ask for a redraw.
 */
#include "window/frame.h"

#include <GL/glut.h>

#include <algorithm>
#include <cmath>

#include "render/batched_scene.h"
#include "render/picking.h"
#include "render/scene.h"
#include "render/shape_scene.h"
#include "render/shapes.h"
#include "window/panel.h"
#include "window/program.h"
#include "window/toolkit.h"

namespace {

// The forces' arrows: the pull's force at the held point (a force of the model's weight 3 units
// long, at most 8), and an arc at each joint of the selected figure that the keys push, its
// sweep the torque against the keys' own (at most seven eighths of a turn), counterclockwise
// where it turns the joint so in the scene.
void drawForces(const Simulation& sim, double heldX, double heldY, double pixel) {
  const Model& model = *sim.model;
  const double* angles = sim.grid.angles.data();
  const int side = sim.grid.side;
  double mass = 0.0;
  for (const Body& b : model.bodies) mass += b.mass;
  // The arrow's length is 3 times force over weight, using standard gravity; a pull of twice the
  // weight gives 6 units, and one of three times the weight is capped at 8.
  const double weight = mass * 9.80665;
  const HeldFigure& held = sim.pool->heldFigure();
  if (sim.holding && held.figure >= 0 && weight > 0.0) {
    const double force = std::hypot(held.forceX, held.forceY);
    const double length = std::min(3.0 * force / weight, 8.0);
    // A zero force has no direction, and it would be a divisor below.
    if (force > 0.0) {
      drawForceArrow(heldX, heldY, length * held.forceX / force, length * held.forceY / force,
                     pixel);
    }
  }
  const KeyTorques& keys = sim.pool->keyTorques();
  const int64_t f = sim.selected;
  // This returns before keyTorque is used as a divisor and before the torques are indexed by an
  // out-of-grid figure.
  if (!keys.found || model.keyTorque <= 0.0 || f < 0 || f >= sim.grid.count) return;
  // For example, with side 4, figure 9 is at column 2, row 1.
  const int32_t column = static_cast<int32_t>(f / side), row = static_cast<int32_t>(f % side);
  const std::vector<double>& torque = limbsPushed(keys, column, row) ? keys.limbsOn : keys.limbsOff;
  const double pi = 3.141592653589793;
  for (int b = 0; b < model.count(); ++b) {
    if (torque[b] == 0.0) continue;
    double x = 0.0, y = 0.0;
    if (model.skin.sprites) {
      drawnPoint(angles, side, f, b, 0.0, 0.0, x, y);
    } else {
      drawnShapePoint(model, angles, side, f, b, 0.0, 0.0, x, y);
    }
    double way = 1.0;  // a joint turned over turns the other way in the scene
    // Each flipped ancestor reverses the sign, so two flipped bodies cancel out.
    for (int a = b; a >= 0; a = model.bodies[a].parent) way = model.bodies[a].flipped ? -way : way;
    // For example, a torque of half the keys' own sweeps 0.5 × 1.75π = 0.875π.
    const double turn = std::clamp(torque[b] / model.keyTorque, -1.0, 1.0) * 1.75 * pi;
    // The arc has radius 1 and starts straight down (-π/2).
    drawTorqueArc(x, y, 1.0, -0.5 * pi, way * turn, pixel);
  }
}

void drawFrame(HeadWobble& headWobble) {
  const Simulation& sim = program.sim();
  Highlight highlight;
  if (sim.holding) highlight = {sim.held.grab.figure, sim.held.grab.body};
  // Picking reads this copy, so grabs match the wobble that was drawn.
  program.frameWobble = headWobble;
  const int side = sim.grid.side;
  // A model is drawn as its skin says: sprites (the built-in figure) or its bodies' shapes.
  const Model& model = *sim.model;
  if (!model.skin.sprites) {
    drawShapeScene(model, sim.grid.angles.data(), side, highlight,
                   sceneUnitsPerPixel(program.camera, std::max(program.height, 1)));
  } else if (program.options.draw == DrawMode::kBatched) {
    drawSceneBatched(sim.grid.angles.data(), side, headWobble, highlight);
  } else {
    drawScene(sim.grid.angles.data(), side, headWobble, highlight);
  }
  drawStoppedMarks(sim.grid.stopped.data(), side);
  // Height is held at 1 or more so that a minimised window still gives a finite scale.
  const double pixel = sceneUnitsPerPixel(program.camera, std::max(program.height, 1));
  double heldX = 0.0, heldY = 0.0;
  // The body-local grab point is mapped through the current angles, so the line starts where the
  // figure is now.
  if (sim.holding) {
    const Grab& grab = sim.held.grab;
    double x = 0.0, y = 0.0;
    if (!model.skin.sprites) {
      drawnShapePoint(model, sim.grid.angles.data(), side, grab.figure, grab.body, grab.x, grab.y,
                      x, y);
    } else {
      drawnPoint(sim.grid.angles.data(), side, grab.figure, grab.body, grab.x, grab.y, x, y);
    }
    drawPullLine(x, y, sim.held.targetX, sim.held.targetY, pixel);
    heldX = x;
    heldY = y;
  }
  if (program.forces) drawForces(sim, heldX, heldY, pixel);
}

}  // namespace

void onDisplay() {
  // While capturing, a redraw that isn't due uses a copy of the wobble, leaves out the panel and
  // isn't counted, so only due frames reach the saved frame number.
  if (program.capturing() && !program.frameDue) {
    HeadWobble unchanged = program.wobble;
    drawFrame(unchanged);
    glutSwapBuffers();
    return;
  }
  drawFrame(program.wobble);
  drawPanel();
  program.frameDue = false;
  ++program.framesDrawn;
  if (program.capturing() && program.framesDrawn == program.options.frame) {
    program.frameSaved = true;  // saved, or said why not
    captureFrame(program.options.frame, program.frameOutput, program.options.framePath);
  }
  glutSwapBuffers();
}

void onReshape(int width, int height) {
  program.width = width;
  program.height = height;
  reshapeScene(width, height, program.camera);
}

// The camera is stored even at zero height, then clamped once the window has a size.
void moveCamera(const Camera& moved) {
  program.camera = moved;
  if (program.height > 0) {
    program.camera = keptInView(moved, program.home, program.width, program.height);
    reshapeScene(program.width, program.height, program.camera);
  }
  glutPostRedisplay();
}

void zoom(double x, double y, double factor) {
  // The window-to-scene conversions need a positive height.
  if (program.height <= 0) return;
  moveCamera(
      zoomedAbout(program.camera, program.home, program.width, program.height, x, y, factor));
}

void pan(double fromX, double fromY, double toX, double toY) {
  if (program.height <= 0) return;
  double sceneX = 0.0, sceneY = 0.0;
  sceneAtWindow(program.camera, program.width, program.height, fromX, fromY, sceneX, sceneY);
  moveCamera(pannedTo(program.camera, program.width, program.height, toX, toY, sceneX, sceneY));
}

bool frameAsked() {
  const int64_t reports = program.sim().reports;
  if (reports == program.framesAsked) return false;
  program.framesAsked = reports;
  // framesAsked is still updated when paced, so an old report can't trigger a frame later.
  if (program.paced()) return false;
  program.frameDue = true;
  glutPostRedisplay();
  return true;
}
