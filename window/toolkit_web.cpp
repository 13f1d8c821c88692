// A web page's toolkit: Emscripten's GLUT, driven by the browser. Its idle callback runs from a
// timer that browsers clamp (about 100 calls a second), and the browser draws only once per
// animation frame; so the idle calls run from each animation frame instead, one after another
// for a share of the frame, and the redraws that they request are drawn at the next frame. The
// page itself reaches the program through the functions at the end: its buttons, its resizing,
// the graphics context that the browser takes away and gives back, and its being hidden.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <GL/glut.h>
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/input.h"
#include "dynamics/time_step.h"
#include "render/sprite.h"
#include "window/toolkit.h"

namespace {

// The share of each animation frame (about 16.7 ms) given to idle calls as fast as it goes; the
// rest is left to drawing and to the browser. Paced, the steps due are taken before the frame,
// for at most a few frames' time, so that a slow machine still draws and answers.
constexpr double kIdleMillisPerFrame = 8.0;
constexpr double kPacedMillisPerFrame = 50.0;

Callbacks program{};
bool stepping = true;  // false once the page stops at a captured frame

bool hidden = false;        // the page is hidden: the simulation waits
bool graphicsLost = false;  // the browser took the context away: nothing is drawn
bool shown = false;         // the first picture is there

// Each animation frame: what is due, for at most a share of the frame (as fast as it goes: the
// whole share).
void frame() {
  if (!stepping || hidden || program.idle == nullptr) return;
  const double start = emscripten_get_now();
  const double share = program.paced() ? kPacedMillisPerFrame : kIdleMillisPerFrame;
  while (stepping && program.idle() && emscripten_get_now() - start < share) {
  }
}

void display() {
  if (graphicsLost) return;
  program.display();
  // The page shows what it is doing until the first picture is there.
  if (!shown) {
    shown = true;
    EM_ASM({
      if (Module.onFirstFrame) Module.onFirstFrame();
    });
  }
}

}  // namespace

void prepareToolkit() {
  // The toolkit turns touches on the canvas into mouse events, from listeners on the window that
  // the browser treats as passive, where the preventDefault they call only logs an error. The
  // program takes no mouse input: they go.
  EM_ASM({
    window.removeEventListener("touchmove", GLUT.touchHandler, true);
    window.removeEventListener("touchstart", GLUT.touchHandler, true);
    window.removeEventListener("touchend", GLUT.touchHandler, true);
  });
}

// WebGL 1 samples a texture whose sides are not powers of two (all of the pictures') only with
// its edges clamped; otherwise it counts as incomplete and nothing is drawn. The quads' texture
// coordinates stay within [0, 1], so only the filtering of the edge texels changes.
void preparePictures() {
  for (const Sprite& sprite : sprites) {
    if (sprite.image.texture == 0) continue;
    glBindTexture(GL_TEXTURE_2D, sprite.image.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
}

void registerCallbacks(const Callbacks& callbacks) {
  program = callbacks;
  glutDisplayFunc(display);
  glutReshapeFunc(callbacks.reshape);
  glutSpecialFunc(callbacks.specialKey);
  glutKeyboardFunc(callbacks.keyboard);
}

// The animation frames look at what is due every time.
void wakeUp() {}

void runMainLoop() {
  emscripten_set_main_loop(frame, 0, false);  // 0: once per animation frame
  glutMainLoop();                             // the first reshape and display; never returns
  __builtin_unreachable();
}

void quitProgram() {}

void endOnTerminatingSignals() {}

void captureFrame(int64_t frame, PreparedOutput& /*output*/, const std::string& /*path*/) {
  // No more idle calls: the frame stays on the canvas. The line goes to the console, not to
  // standard output, which carries the report lines alone.
  stepping = false;
  emscripten_cancel_main_loop();
  char script[64];
  std::snprintf(script, sizeof script, "console.info('FRAME=%lld')", static_cast<long long>(frame));
  emscripten_run_script(script);
}

// What the page calls (window/web_page.html), once the program has registered its callbacks.
extern "C" {

// Its buttons and keys: one of the program's keys by its name ("left", "pause", ...).
EMSCRIPTEN_KEEPALIVE void figures_press_key(const char* name) {
  Key key = Key::kLeft;
  if (keyFromName(name, key, true)) program.pressKey(key);
}

// The canvas's drawing buffer is now width by height pixels.
EMSCRIPTEN_KEEPALIVE void figures_resize(int width, int height) {
  program.reshape(width, height);
  glutPostRedisplay();
}

// The browser took the graphics context away, or gave it back.
EMSCRIPTEN_KEEPALIVE void figures_graphics_lost() {
  graphicsLost = true;
}
EMSCRIPTEN_KEEPALIVE void figures_graphics_restored() {
  // The emulation of OpenGL keeps buffers and shader programs of its own, gone with the old
  // context: made anew as when it started.
  EM_ASM({
    GL.generateTempBuffers(true, GL.currentContext);
    GLImmediate.rendererCache = GLImmediate.MapTreeLib.create();
    GLImmediate.currentRenderer = null;
    GLImmediate.lastRenderer = null;
    GLImmediate.lastProgram = null;
    GLImmediate.fixedFunctionProgram = 0;
  });
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  graphicsLost = false;
  program.restoreGraphics();
  glutPostRedisplay();
}

// The page was hidden (visible 0) or shown again (1).
EMSCRIPTEN_KEEPALIVE void figures_set_visible(int visible) {
  if (hidden == !visible) return;
  hidden = !visible;
  if (hidden) {
    program.hide();
  } else {
    program.show();
  }
}

// The pointer on the canvas (pointer events: mouse, touch or pen), in buffer pixels from the top
// left; touch says whether it is a finger or a pen, which picks from further away.
EMSCRIPTEN_KEEPALIVE void figures_pointer_down(double x, double y, int touch) {
  program.pointerDown(x, y, touch != 0);
}
EMSCRIPTEN_KEEPALIVE void figures_pointer_move(double x, double y) {
  program.pointerMove(x, y);
}
EMSCRIPTEN_KEEPALIVE void figures_pointer_up() {
  program.pointerUp();
}

EMSCRIPTEN_KEEPALIVE int figures_paused() {
  return program.paused() ? 1 : 0;
}

// The page's speed selector (0: as fast as it goes), and what it shows.
EMSCRIPTEN_KEEPALIVE void figures_set_speed(double speed) {
  program.setSpeed(speed);
}
EMSCRIPTEN_KEEPALIVE double figures_speed() {
  return program.speed();
}

// The wheel, and a pinch: the camera nearer by factor about (x, y), in buffer pixels.
EMSCRIPTEN_KEEPALIVE void figures_zoom(double x, double y, double factor) {
  program.zoomAt(x, y, factor);
}

// Two fingers' middle moved from (fromX, fromY) to (toX, toY), in buffer pixels: the view
// follows it.
EMSCRIPTEN_KEEPALIVE void figures_pan(double fromX, double fromY, double toX, double toY) {
  program.panBy(fromX, fromY, toX, toY);
}

// The home button: the whole grid in view again; shown while it is not.
EMSCRIPTEN_KEEPALIVE void figures_home() {
  program.home();
}
EMSCRIPTEN_KEEPALIVE int figures_at_home() {
  return program.atHome() ? 1 : 0;
}

// The seconds of physics' own time that one step advances, for the rate that the page shows.
EMSCRIPTEN_KEEPALIVE double figures_physics_per_step() {
  return kPhysicsPerStep;
}

// The steps taken and the frames drawn so far, for the page's measurements.
EMSCRIPTEN_KEEPALIVE double figures_steps() {
  return static_cast<double>(program.steps());
}
EMSCRIPTEN_KEEPALIVE double figures_frames_drawn() {
  return static_cast<double>(program.framesDrawn());
}

// "state N D", and the session recorded so far ending with it, as text the page reads at once.
EMSCRIPTEN_KEEPALIVE const char* figures_state_line() {
  static std::string line;
  line = program.stateLine();
  return line.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* figures_session() {
  static std::string text;
  text = program.session();
  return text.c_str();
}

// The model, for the page's heading and its keys: its name ("" for the built-in figure), its
// bodies, whether Up and Down push any joint of it (1) or not (0).
EMSCRIPTEN_KEEPALIVE const char* figures_model_name() {
  static std::string name;
  name = program.modelName();
  return name.c_str();
}
// A setting (kind 0 gravity, 1 damping, 2 the keys' torque, 3 a joint while paused), recorded
// as the panel's sliders record it: 1 where it acted; and the settings now, as JSON.
EMSCRIPTEN_KEEPALIVE int figures_setting(int kind, double value, double figure, int body) {
  return program.setting(kind, value, static_cast<int64_t>(figure), body) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* figures_settings() {
  static std::string text;
  text = program.settings();
  return text.c_str();
}
EMSCRIPTEN_KEEPALIVE int figures_bodies() {
  return program.bodies();
}
EMSCRIPTEN_KEEPALIVE int figures_limb_keys() {
  return program.limbKeys() ? 1 : 0;
}

// Why a model file that the page wrote at path (named as the person knows it) would be refused:
// one line, or "" where it would run. The page asks before it starts again with the file.
EMSCRIPTEN_KEEPALIVE const char* figures_model_problem(const char* path, const char* name) {
  static std::string problem;
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  problem = program.modelProblem(text, name);
  return problem.c_str();
}

// The instruments now, as a line of JSON for the page's readout (sampled when asked).
EMSCRIPTEN_KEEPALIVE const char* figures_instruments() {
  static std::string line;
  line = program.instruments(emscripten_get_now() / 1000.0);
  return line.c_str();
}

}  // extern "C"

// Emscripten's gluLookAt passes its arguments to its matrix library in the wrong order and
// leaves the matrix as it was; this is GLU's own definition: the camera's axes as the rows of a
// rotation, then the eye moved to the origin.
extern "C" void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centreX,
                          GLdouble centreY, GLdouble centreZ, GLdouble upX, GLdouble upY,
                          GLdouble upZ) {
  double f[3] = {centreX - eyeX, centreY - eyeY, centreZ - eyeZ};
  const auto normalise = [](double* v) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i) v[i] /= length;
  };
  normalise(f);
  double s[3] = {f[1] * upZ - f[2] * upY, f[2] * upX - f[0] * upZ, f[0] * upY - f[1] * upX};
  normalise(s);
  const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                       s[0] * f[1] - s[1] * f[0]};
  // Column-major, as OpenGL takes matrices.
  const GLdouble m[16] = {s[0], u[0], -f[0], 0.0, s[1], u[1], -f[1], 0.0,
                          s[2], u[2], -f[2], 0.0, 0.0,  0.0,  0.0,   1.0};
  glMultMatrixd(m);
  glTranslated(-eyeX, -eyeY, -eyeZ);
}

// Emscripten's emulation of immediate mode has the float forms of these two only. OpenGL keeps
// vertex attributes as floats anyway, which is what a desktop driver makes of the doubles.
extern "C" void glTexCoord2d(GLdouble s, GLdouble t) {
  glTexCoord2f(static_cast<GLfloat>(s), static_cast<GLfloat>(t));
}
extern "C" void glVertex2d(GLdouble x, GLdouble y) {
  glVertex2f(static_cast<GLfloat>(x), static_cast<GLfloat>(y));
}
