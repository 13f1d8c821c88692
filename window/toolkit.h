// What the windowed program does differently on the desktop (freeglut) and in a web page
// (Emscripten's GLUT): one file each, toolkit_desktop.cpp and toolkit_web.cpp, which the build
// chooses. Everything else of the program is the same.
#pragma once

#include <cstdint>
#include <string>

#include "app/input.h"
#include "platform/output_file.h"

// The program's callbacks: the one way in for the toolkit and for a page's own controls.
struct Callbacks {
  void (*display)();
  void (*reshape)(int width, int height);
  void (*specialKey)(int key, int x, int y);
  void (*keyboard)(unsigned char key, int x, int y);
  // The mouse's buttons and its moves with a button down, in window pixels from the top left;
  // the pointer leaving the window (GLUT_LEFT) or entering it.
  void (*mouse)(int button, int state, int x, int y);
  void (*motion)(int x, int y);
  void (*entry)(int state);
  // What the program does when it may: the inputs due, and a step if one is due. True when
  // there may be more to do at once.
  bool (*idle)();
  // Microseconds until the program next has something to do (a step or a frame due); 0: at
  // once, as fast as it goes; -1: nothing until an event (paused).
  int64_t (*untilDue)();
  // Whether the steps keep a pace against the clock (rather than going as fast as they can).
  bool (*paced)();
  // A page only: the browser gave back the graphics context that it had taken away, without the
  // textures and buffers, which are to be made again.
  void (*restoreGraphics)();
  // A page only: it is hidden (the browser stops its frames and the simulation waits), and
  // shown again.
  void (*hide)();
  void (*show)();

  // A page's own controls. A pointer pressed, moved or lifted at window point (x, y) (pixels
  // from the top left, a pixel's centre at +0.5): a press takes hold of the sprite under it or
  // near it (nearer for a mouse than for a finger or a pen, touch), or pans on empty space; a
  // move pulls what is held; a lift lets go.
  void (*pointerDown)(double x, double y, bool touch);
  void (*pointerMove)(double x, double y);
  void (*pointerUp)();
  // The camera nearer by factor (below 1: away) about window point (x, y): the wheel, a pinch.
  void (*zoomAt)(double x, double y, double factor);
  // The camera moved so that what lies under window point (fromX, fromY) comes under (toX, toY):
  // two fingers' middle moving.
  void (*panBy)(double fromX, double fromY, double toX, double toY);
  // The whole grid in view again, as Home; whether it is.
  void (*home)();
  bool (*atHome)();
  // One of the program's keys, as the keyboard presses it; a speed (app/pace.h).
  void (*pressKey)(Key key);
  void (*setSpeed)(double speed);
  // What the page shows: paused, the speed, the steps taken, the frames drawn, "state N D" (the
  // steps and the state's hash, as a session records it) and the session recorded so far.
  bool (*paused)();
  double (*speed)();
  int64_t (*steps)();
  int64_t (*framesDrawn)();
  std::string (*stateLine)();
  std::string (*session)();
  // What the page says of the model: its name ("" for the built-in figure), its bodies, whether
  // Up and Down push any of its joints; and why a model file's text would be refused (empty
  // where it would run), the file named name in the message.
  std::string (*modelName)();
  int (*bodies)();
  bool (*limbKeys)();
  std::string (*modelProblem)(const std::string& text, const std::string& name);
  // The instruments sampled now (wallSeconds, the wall clock's), as one line of JSON: the
  // model's scheme, the selected figure and its energies, the physics rate and the slope of the
  // neighbours' log distance.
  std::string (*instruments)(double wallSeconds);
  // A setting, as the panel's sliders send it (an input like a key, recorded): kind 0 gravity,
  // 1 damping, 2 the keys' torque (scales), 3 joint `body` of figure `figure` at angle value
  // (paused only); whether it acted. The settings now, as one line of JSON: the three scales,
  // paused, the selected figure and its joints' angles.
  bool (*setting)(int kind, double value, int64_t figure, int32_t body);
  std::string (*settings)();
};

// Right after glutInit: what happens when the window is closed, and what the toolkit must not do.
void prepareToolkit();

// After the pictures are loaded: what the toolkit needs of their textures.
void preparePictures();

// Registers the callbacks, in the place of glutDisplayFunc, glutReshapeFunc, glutSpecialFunc,
// glutKeyboardFunc, glutMouseFunc, glutMotionFunc, glutEntryFunc and glutIdleFunc (in that
// order). A page also lets its own controls reach them: its buttons press the same keys, its
// resizing reshapes, its pointer events (mouse, touch, pen) act as the mouse.
void registerCallbacks(const Callbacks& callbacks);

// What the program waits for (untilDue) may have changed: the toolkit calls idle at once and
// again, or when it is due, or not until an event, sleeping rather than spinning in between.
void wakeUp();

// The toolkit's main loop, in the place of glutMainLoop; does not return.
[[noreturn]] void runMainLoop();

// The user asks the program to end (Escape, q): the desktop program exits; a page goes on.
void quitProgram();

// SIGINT (Ctrl-C), SIGTERM and SIGHUP end the desktop program as q does (its session and stats
// written), with the status 128 + the signal's number, within a quarter of a second, whatever
// it is doing; a second one ends it at once. A page has no signals.
void endOnTerminatingSignals();

// Frame number frame was just drawn, not yet swapped: the desktop program saves it as a PNG to
// the output prepared before the run (named path) and exits (status 0, or 1 with a line saying
// why the file could not be written); a page stops there, leaves the frame on its canvas and
// logs FRAME=frame on the console.
void captureFrame(int64_t frame, PreparedOutput& output, const std::string& path);
