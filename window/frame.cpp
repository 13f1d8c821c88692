#include "window/frame.h"

#include <GL/glut.h>

#include <algorithm>

#include "render/batched_scene.h"
#include "render/picking.h"
#include "render/scene.h"
#include "render/shape_scene.h"
#include "render/shapes.h"
#include "window/panel.h"
#include "window/program.h"
#include "window/toolkit.h"

namespace {

void drawFrame(HeadWobble& headWobble) {
  const Simulation& sim = program.sim();
  Highlight highlight;
  if (sim.holding) highlight = {sim.held.grab.figure, sim.held.grab.body};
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
  if (sim.holding) {
    const Grab& grab = sim.held.grab;
    double x = 0.0, y = 0.0;
    if (!model.skin.sprites) {
      drawnShapePoint(model, sim.grid.angles.data(), side, grab.figure, grab.body, grab.x, grab.y,
                      x, y);
    } else {
      drawnPoint(sim.grid.angles.data(), side, grab.figure, grab.body, grab.x, grab.y, x, y);
    }
    drawPullLine(x, y, sim.held.targetX, sim.held.targetY,
                 sceneUnitsPerPixel(program.camera, std::max(program.height, 1)));
  }
}

}  // namespace

void onDisplay() {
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

void moveCamera(const Camera& moved) {
  program.camera = moved;
  if (program.height > 0) {
    program.camera = keptInView(moved, program.home, program.width, program.height);
    reshapeScene(program.width, program.height, program.camera);
  }
  glutPostRedisplay();
}

void zoom(double x, double y, double factor) {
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
  if (program.paced()) return false;
  program.frameDue = true;
  glutPostRedisplay();
  return true;
}
