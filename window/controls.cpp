#include "window/controls.h"

#include <GL/glut.h>

#include "app/pace.h"
#include "render/picking.h"
#include "render/shapes.h"
#include "window/frame.h"
#include "window/panel.h"
#include "window/program.h"
#include "window/toolkit.h"

namespace {

constexpr unsigned char kEscape = 27;
constexpr unsigned char kBackspace = 8;

// How near a press must come to a sprite to take hold of it, in pixels: a mouse, and a finger
// or a pen.
constexpr double kMousePickPixels = 8.0;
constexpr double kTouchPickPixels = 20.0;

// One notch of the mouse's wheel, one press of Page Up or Page Down.
constexpr double kZoomStep = 1.25;

// The scene point under window point (x, y), through the camera.
void sceneAt(double x, double y, double& sceneX, double& sceneY) {
  sceneAtWindow(program.camera, program.width, program.height, x, y, sceneX, sceneY);
}

}  // namespace

void pressKey(Key key) {
  program.driver->pressKey(key);
}

void chooseSpeed(double speed) {
  program.driver->setSpeed(speed);
}

void onSpecialKey(int code, int /*x*/, int /*y*/) {
  switch (code) {
    case GLUT_KEY_LEFT:
      return pressKey(Key::kLeft);
    case GLUT_KEY_RIGHT:
      return pressKey(Key::kRight);
    case GLUT_KEY_UP:
      return pressKey(Key::kUp);
    case GLUT_KEY_DOWN:
      return pressKey(Key::kDown);
    case GLUT_KEY_PAGE_UP:
      return zoom(program.width * 0.5, program.height * 0.5, kZoomStep);
    case GLUT_KEY_PAGE_DOWN:
      return zoom(program.width * 0.5, program.height * 0.5, 1.0 / kZoomStep);
    case GLUT_KEY_HOME:
      return moveCamera(program.home);
    default:
      return;
  }
}

// '-' and '+' (or '=', the same key unshifted) change how many steps pass per redraw; ']' and
// '[' the speed; Space and 'p' pause and resume, 'o' and '.' take one step while paused, 'r'
// and Backspace reset; Escape and 'q' end the program.
void onKeyboard(unsigned char code, int /*x*/, int /*y*/) {
  switch (code) {
    case '-':
      return pressKey(Key::kSlower);
    case '+':
    case '=':
      return pressKey(Key::kFaster);
    case ']':
      return chooseSpeed(fasterSpeed(program.driver->speed()));
    case '[':
      return chooseSpeed(slowerSpeed(program.driver->speed()));
    case ' ':
    case 'p':
      return pressKey(Key::kPause);
    case 'o':
    case '.':
      return pressKey(Key::kStep);
    case 'r':
    case kBackspace:
      return pressKey(Key::kReset);
    case 'i':
      return togglePanel();
    case 'f':
      program.forces = !program.forces;
      glutPostRedisplay();
      return;
    case kEscape:
    case 'q':
      return quitProgram();
    default:
      return;
  }
}

void onMouse(int button, int state, int x, int y) {
  // The panel's where it is over it.
  if (panelTakesMouse(button, state, x, y)) return;
  // Integer pixels: the pointer at the pixel's centre. The wheel comes as buttons 3 and 4.
  if ((button == 3 || button == 4) && state == GLUT_DOWN) {
    return zoom(x + 0.5, y + 0.5, button == 3 ? kZoomStep : 1.0 / kZoomStep);
  }
  if (button != GLUT_LEFT_BUTTON) return;
  if (state == GLUT_DOWN) {
    pointerDown(x + 0.5, y + 0.5, false);
  } else {
    pointerUp();
  }
}

void onMotion(int x, int y) {
  if (panelTakesMotion(x, y) && !program.sim().holding && !program.panning) return;
  pointerMove(x + 0.5, y + 0.5);
}

void onEntry(int state) {
  if (state == GLUT_LEFT) pointerUp();
}

void pointerDown(double x, double y, bool touch) {
  if (program.height <= 0) return;
  const Simulation& sim = program.sim();
  double sceneX = 0.0, sceneY = 0.0;
  sceneAt(x, y, sceneX, sceneY);
  Pick pick;
  const double radius = (touch ? kTouchPickPixels : kMousePickPixels) *
                        sceneUnitsPerPixel(program.camera, program.height);
  const double* angles = sim.grid.angles.data();
  // A session that holds the figures takes no grab.
  const bool picked =
      !program.driver->replaying() &&
      (sim.model->skin.sprites
           ? pickSprite(angles, sim.grid.side, program.frameWobble, sceneX, sceneY, radius, pick)
           : pickShapeBody(*sim.model, angles, sim.grid.side, sceneX, sceneY, radius, pick,
                           sceneUnitsPerPixel(program.camera, program.height)));
  if (!picked) {
    // Empty space (or a session that holds the figures): a drag there pans.
    program.panning = true;
    program.panX = sceneX;
    program.panY = sceneY;
    return;
  }
  Input grab;
  grab.kind = Input::Kind::kGrab;
  grab.grab = {pick.figure, pick.body, pick.x, pick.y};
  grab.x = sceneX;
  grab.y = sceneY;
  program.driver->input(grab);
}

void pointerMove(double x, double y) {
  if (program.height <= 0) return;
  if (program.panning) {
    return moveCamera(
        pannedTo(program.camera, program.width, program.height, x, y, program.panX, program.panY));
  }
  if (!program.sim().holding) return;
  Input move;
  move.kind = Input::Kind::kMove;
  sceneAt(x, y, move.x, move.y);
  program.driver->input(move);
}

void pointerUp() {
  program.panning = false;
  Input release;
  release.kind = Input::Kind::kRelease;
  program.driver->input(release);
}
