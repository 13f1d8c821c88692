// figures: the simulated figures in a window, driven by the toolkit's callbacks; on the desktop
// or in a web page (window/toolkit.h).
#include <GL/glut.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/output_file.h"
#include "app/pace.h"
#include "app/session.h"
#include "app/simulation.h"
#include "app/standard_descriptors.h"
#include "numerics/sine_table.h"
#include "render/batched_scene.h"
#include "render/picking.h"
#include "render/scene.h"
#include "render/sprite.h"
#include "window/picture_files.h"
#include "window/toolkit.h"
#include "window/window_main.h"
#include "window/window_options.h"

static_assert(kKeyLeft == GLUT_KEY_LEFT && kKeyUp == GLUT_KEY_UP && kKeyRight == GLUT_KEY_RIGHT &&
                  kKeyDown == GLUT_KEY_DOWN,
              "special-key codes must be the toolkit's");

namespace {

constexpr double cameraDistance = 110.0;
constexpr double cameraAngle = 0.0;  // radians
constexpr double cameraHeight = 0.0;

constexpr unsigned char kEscape = 27;
constexpr unsigned char kBackspace = 8;

// How near a mouse press must come to a sprite to take hold of it, in pixels (a finger on the
// page: kTouchPickPixels, window/toolkit_web.cpp).
constexpr double kMousePickPixels = 8.0;

// One notch of the mouse's wheel, one press of Page Up or Page Down.
constexpr double kZoomStep = 1.25;

// Made once the options are known (its grid's side): as many stepping threads as processors
// this process may use (and batches to share); a thread that cannot be started leaves the
// window stepping on the others.
Simulation* sim = nullptr;
HeadWobble wobble;
HeadWobble frameWobble;  // the wobble at the start of the frame on screen, for picking
double eyeX = 0.0;
double eyeY = 0.0;
double eyeZ = 0.0;
WindowOptions options;

// The camera (zoomed and panned) and the one that frames the whole grid.
Camera camera;
Camera home;

// The frames that the simulation asked for (its reports) and those drawn. With a frame to
// capture, each asked-for frame is drawn exactly once before the next step, and a redraw that
// the window system asks for in between leaves the head wobble as it was: frame N is then the
// state after the N-th report with the wobble of N - 1 frames before it, in every run.
int64_t framesAsked = 0;
int64_t framesDrawn = 0;
bool frameDue = false;

// The pace (--speed): when steps and, paced, frames are due.
Pacer pacer;

size_t nextKey = 0;  // the first scripted key not yet pressed
int lastWidth = 0;   // the size of the last reshape
int lastHeight = 0;
double hiddenAt = 0.0;  // clock reading when the page was hidden

// A drag that began on empty space pans: the scene point that stays under the pointer.
bool panning = false;
double panX = 0.0;
double panY = 0.0;

// The session recorded (with --record, and always in a page, which saves it on request) and
// the one replayed (--replay): the next of its lines, and whether it is still running.
Session recording;
bool recordingOn = false;
PreparedOutput recordOutput;  // prepared before the run
PreparedOutput frameOutput;
PreparedOutput statsOutput;
bool frameSaved = false;
Session replay;
size_t nextReplayLine = 0;
bool replaying = false;

// The counts of the last few seconds, every half second, for --stats: the frames per second and
// SCR over the last five seconds.
struct Sample {
  int64_t time;  // microseconds
  int64_t steps;
  int64_t frames;
};
std::deque<Sample> samples;

// Ends the program with one line on standard error: nothing more is said or written at the end.
[[noreturn]] void fail(const std::string& message, int status) {
  std::cerr << "figures: " << message << '\n';
  recordingOn = false;
  frameSaved = true;
  options.statsPath.clear();
  std::exit(status);
}

bool capturing() {
  return options.frame > 0;
}

// Steps follow the clock: at a speed other than fast, and not while a frame is captured (which
// is taken at once, whatever the speed).
bool paced() {
  return pacer.paced() && !capturing();
}

void sample() {
  const int64_t now = clockMicros();
  if (!samples.empty() && now - samples.back().time < 500'000) return;
  samples.push_back({now, sim->idleCount, framesDrawn});
  while (samples.size() > 12) samples.pop_front();
}

void drawFrame(HeadWobble& headWobble) {
  Highlight highlight;
  if (sim->holding) highlight = {sim->grab.figure, sim->grab.body};
  frameWobble = headWobble;
  const int side = sim->grid.side;
  if (options.draw == DrawMode::kBatched) {
    drawSceneBatched(sim->grid.angles.data(), side, headWobble, highlight);
  } else {
    drawScene(sim->grid.angles.data(), side, headWobble, highlight);
  }
  if (sim->holding) {
    double x = 0.0, y = 0.0;
    drawnPoint(sim->grid.angles.data(), side, sim->grab.figure, sim->grab.body, sim->grab.x,
               sim->grab.y, x, y);
    drawPullLine(x, y, sim->pointerX, sim->pointerY,
                 sceneUnitsPerPixel(camera, std::max(lastHeight, 1)));
  }
}

void onDisplay() {
  if (capturing() && !frameDue) {
    HeadWobble unchanged = wobble;
    drawFrame(unchanged);
    glutSwapBuffers();
    return;
  }
  drawFrame(wobble);
  frameDue = false;
  ++framesDrawn;
  if (capturing() && framesDrawn == options.frame) {
    frameSaved = true;  // saved, or said why not
    captureFrame(options.frame, frameOutput, options.framePath);
  }
  glutSwapBuffers();
}

void onReshape(int width, int height) {
  lastWidth = width;
  lastHeight = height;
  reshapeScene(width, height, camera);
}

// The camera moved: the projection anew, and the picture.
void moveCamera(const Camera& moved) {
  camera = moved;
  if (lastHeight > 0) reshapeScene(lastWidth, lastHeight, camera);
  glutPostRedisplay();
}

void zoom(double x, double y, double factor) {
  if (lastHeight <= 0) return;
  moveCamera(zoomedAbout(camera, home, lastWidth, lastHeight, x, y, factor));
}

// Whether the simulation asked for a frame since the last one: it is drawn next. Paced, the
// frames come from the clock instead, and a report asks for none.
bool frameAsked() {
  if (sim->reports == framesAsked) return false;
  framesAsked = sim->reports;
  if (paced()) return false;
  frameDue = true;
  glutPostRedisplay();
  return true;
}

// After an input: the pace anchored afresh where the clock must start again from now (resume,
// reset, a new speed), and the toolkit told what the program waits for.
void afterInput(const Input& in) {
  if (in.kind == Input::Kind::kSpeed) {
    pacer.setSpeed(sim->speed, clockMicros(), sim->idleCount);
  } else if (in.kind == Input::Kind::kResume || in.kind == Input::Kind::kReset) {
    pacer.anchor(clockMicros(), sim->idleCount);
  }
  frameAsked();
  wakeUp();
  glutPostRedisplay();
}

// An input of the user: none while a session replays, which holds the simulation.
void input(const Input& in) {
  if (replaying) return;
  if (applyInput(*sim, in, std::cout, clockMillis)) afterInput(in);
}

void key(ScriptedKey k) {
  input(inputOfKey(*sim, k));
}

void speedKey(bool faster) {
  Input in;
  in.kind = Input::Kind::kSpeed;
  in.speed = faster ? fasterSpeed(sim->speed) : slowerSpeed(sim->speed);
  input(in);
}

void onSpecialKey(int code, int /*x*/, int /*y*/) {
  switch (code) {
    case GLUT_KEY_LEFT:
      return key(ScriptedKey::kLeft);
    case GLUT_KEY_RIGHT:
      return key(ScriptedKey::kRight);
    case GLUT_KEY_UP:
      return key(ScriptedKey::kUp);
    case GLUT_KEY_DOWN:
      return key(ScriptedKey::kDown);
    case GLUT_KEY_PAGE_UP:
      return zoom(lastWidth * 0.5, lastHeight * 0.5, kZoomStep);
    case GLUT_KEY_PAGE_DOWN:
      return zoom(lastWidth * 0.5, lastHeight * 0.5, 1.0 / kZoomStep);
    case GLUT_KEY_HOME:
      return moveCamera(home);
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
      return key(ScriptedKey::kSlower);
    case '+':
    case '=':
      return key(ScriptedKey::kFaster);
    case ']':
      return speedKey(true);
    case '[':
      return speedKey(false);
    case ' ':
    case 'p':
      return key(ScriptedKey::kPause);
    case 'o':
    case '.':
      if (sim->paused) key(ScriptedKey::kStep);
      return;
    case 'r':
    case kBackspace:
      return key(ScriptedKey::kReset);
    case kEscape:
    case 'q':
      return quitProgram();
    default:
      return;
  }
}

// The scene point under window point (x, y), through the camera.
void sceneAt(double x, double y, double& sceneX, double& sceneY) {
  sceneAtWindow(camera, lastWidth, lastHeight, x, y, sceneX, sceneY);
}

void onMouse(int button, int state, int x, int y) {
  // Integer pixels: the pointer at the pixel's centre. The wheel comes as buttons 3 and 4.
  if ((button == 3 || button == 4) && state == GLUT_DOWN) {
    return zoom(x + 0.5, y + 0.5, button == 3 ? kZoomStep : 1.0 / kZoomStep);
  }
  if (button != GLUT_LEFT_BUTTON) return;
  if (state == GLUT_DOWN) {
    pointerDown(x + 0.5, y + 0.5, kMousePickPixels);
  } else {
    pointerUp();
  }
}

void onMotion(int x, int y) {
  pointerMove(x + 0.5, y + 0.5);
}

void onEntry(int state) {
  if (state == GLUT_LEFT) pointerUp();
}

// The session's lines and the scripted keys due now. False where the replay found a state that
// differs, which ends the program.
void inputsDue() {
  if (replaying) {
    std::string error;
    if (!replayDue(*sim, replay, nextReplayLine, std::cout, clockMillis, error)) {
      fail("session " + inQuotes(options.replayPath) + ", " + error, 1);
    }
    if (nextReplayLine >= replay.lines.size()) {
      // The session's end: shown paused, and the user's from here on.
      replaying = false;
      applyInput(*sim, inputOfKey(*sim, ScriptedKey::kPause), std::cout, clockMillis);
    }
    // The pace as the session had it.
    if (sim->speed != pacer.speed()) pacer.setSpeed(sim->speed, clockMicros(), sim->idleCount);
  } else {
    nextKey = pressKeysDue(*sim, options.keys, nextKey, sim->idleCount + 1, std::cout, clockMillis);
  }
}

// A scripted key or a session's line waits to be done.
bool moreScripted() {
  return replaying ||
         (nextKey < options.keys.size() && options.keys[nextKey].step <= sim->idleCount + 1);
}

// What the idle callback does: the inputs due, then a step, if one is due. True when it took a
// step or did something else that may leave more to do at once.
bool onIdle() {
  sample();
  // A frame to capture holds the state until the frame asked for is drawn.
  if (capturing() && (frameDue || framesAsked == options.frame)) return false;
  inputsDue();
  if (frameAsked()) return true;  // a single step asked for one: it is drawn first
  if (sim->paused) {
    glutPostRedisplay();
    return moreScripted();
  }
  if (!paced()) {
    idleStep(*sim, std::cout, clockMillis);
    frameAsked();
    return true;
  }
  // Paced: the steps due first, a frame when none waits (or when it is too late to wait).
  const int64_t now = clockMicros();
  const bool step = pacer.stepDue(now, sim->idleCount);
  if (pacer.frameDue(now, step)) glutPostRedisplay();
  if (step) {
    idleStep(*sim, std::cout, clockMillis);
    frameAsked();
  }
  pacer.idleEnded(clockMicros());
  return step;
}

// Microseconds until the program has something to do: 0, at once (as fast as it goes); -1,
// nothing until an event (paused).
int64_t untilDue() {
  if (capturing() && frameDue) return -1;  // the frame is drawn first
  if (moreScripted()) return 0;
  if (sim->paused) return -1;
  if (!paced()) return 0;
  const int64_t now = clockMicros();
  return std::max<int64_t>(0, std::min(pacer.nextDue(sim->idleCount), pacer.nextFrame()) - now);
}

// The page's graphics context came back without its textures and buffers: the same pictures
// (their pixels are kept) and the same picture, from the state the simulation has reached.
void restoreGraphics() {
  for (Sprite& sprite : sprites) {
    sprite.image.texture = 0;  // died with the old context
    uploadTexture(sprite.image);
  }
  preparePictures();
  if (options.draw == DrawMode::kBatched) {
    forgetBatchedScene();
    prepareBatchedScene(sim->grid.side);
  }
  if (lastHeight > 0) onReshape(lastWidth, lastHeight);
}

// While the page is hidden the simulation waits; that time is not simulated time's wall time,
// and the pace starts from the moment it is shown again.
void hide() {
  hiddenAt = static_cast<double>(clockMillis());
}
void show() {
  const double hidden = static_cast<double>(clockMillis()) - hiddenAt;
  sim->startTime = sim->startTime + hidden;
  sim->pausedAt = sim->pausedAt + hidden;
  pacer.anchor(clockMicros(), sim->idleCount);
}

// --stats: frames a second and SCR over the last five seconds, frames and steps in all.
bool writeStats(std::FILE* out) {
  sample();
  const Sample& last = samples.back();
  const Sample* first = &samples.front();
  for (const Sample& s : samples) {
    if (last.time - s.time >= 5'000'000) first = &s;
  }
  const double seconds = static_cast<double>(last.time - first->time) / 1e6;
  const double fps =
      seconds > 0.0 ? static_cast<double>(last.frames - first->frames) / seconds : 0.0;
  const double scr =
      seconds > 0.0 ? static_cast<double>(last.steps - first->steps) * 0.0105 / seconds : 0.0;
  std::fprintf(out,
               "frames_per_second %.2f scr_last_seconds %.4f seconds %.2f frames %lld steps %lld\n",
               fps, scr, seconds, static_cast<long long>(framesDrawn),
               static_cast<long long>(sim->idleCount));
  return true;
}

// When the program ends, however (q, Escape, the window closed, a frame saved): the recorded
// session is written, its end state last, and the stats; a frame to save that was never drawn
// fails.
void atProgramEnd() {
  int status = 0;
  std::string error;
  if (recordingOn) {
    recordingOn = false;
    endSession(*sim);
    const std::string text = sessionText(recording);
    const bool written = recordOutput.write(
        [&](std::FILE* out) {
          return std::fwrite(text.data(), 1, text.size(), out) == text.size();
        },
        error);
    if (!written) {
      std::cerr << "figures: cannot write the session to " << inQuotes(options.recordPath) << ": "
                << error << '\n';
      status = 1;
    }
  }
  if (!options.statsPath.empty() && !statsOutput.write(writeStats, error)) {
    std::cerr << "figures: cannot write the stats to " << inQuotes(options.statsPath) << ": "
              << error << '\n';
    status = 1;
  }
  if (kToolkitSavesFrames && capturing() && !frameSaved) {
    std::cerr << "figures: ended before frame " << options.frame << " was drawn: nothing saved to "
              << inQuotes(options.framePath) << '\n';
    status = 1;
  }
  if (status != 0) std::_Exit(status);
}

// The session to replay, read and checked before the window opens.
void readReplay() {
  std::ifstream in(options.replayPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  if (!in) {
    fail("cannot read the session " + inQuotes(options.replayPath) + ": " + std::strerror(errno),
         2);
  }
  std::string error;
  if (!readSession(text.str(), replay, error)) {
    fail("session " + inQuotes(options.replayPath) + ", " + error, 2);
  }
  if (replay.side > kMostWindowSide) {
    fail("session " + inQuotes(options.replayPath) + " is of a grid of side " +
             std::to_string(replay.side) + "; the window shows at most " +
             std::to_string(kMostWindowSide),
         2);
  }
  if (replay.table != sineTableName()) {
    fail("session " + inQuotes(options.replayPath) + " was recorded with the sine table '" +
             replay.table + "', this build has '" + sineTableName() + "'",
         2);
  }
  options.side = replay.side;
  replaying = true;
}

void startup(int argc, char** argv) {
  // A closed standard output (figures | head) must not end the program: the stream records
  // the failed write and the simulation goes on. Nor must a saved frame past the size limit.
  keepRunningOnFailedWrites();

  std::string error;
  if (!parseWindowOptions(argc, argv, options, error)) {
    std::cerr << "figures: " << error << '\n' << windowUsage();
    std::exit(2);
  }
  if (options.help) {
    std::cout << windowUsage() << std::flush;
    std::exit(std::cout ? 0 : 1);
  }
  // A frame, a session or stats that cannot be written cost no run.
  if (!options.framePath.empty() && !frameOutput.prepare(options.framePath, error)) {
    fail("cannot write the frame to " + inQuotes(options.framePath) + ": " + error, 1);
  }
  if (!options.recordPath.empty() && !recordOutput.prepare(options.recordPath, error)) {
    fail("cannot write the session to " + inQuotes(options.recordPath) + ": " + error, 1);
  }
  if (!options.statsPath.empty() && !statsOutput.prepare(options.statsPath, error)) {
    fail("cannot write the stats to " + inQuotes(options.statsPath) + ": " + error, 1);
  }
  if (!options.replayPath.empty()) {
    buildSineTable(kSineTableSize);
    readReplay();
  }

  sim = new Simulation(SteppingOptions{options.side, 0, 0});
  initialiseFigures(*sim);
  if (!options.recordPath.empty() || kToolkitRecordsAlways) {
    startSession(*sim, recording);
    recordingOn = !options.recordPath.empty();
  }
  // The pace chosen, as the session's first input.
  if (!replaying && options.speed != sim->speed) {
    Input speed;
    speed.kind = Input::Kind::kSpeed;
    speed.speed = options.speed;
    applyInput(*sim, speed, std::cout, clockMillis);
  }
  std::atexit(atProgramEnd);

  eyeZ = cameraDistance * std::cos(cameraAngle);
  eyeY = cameraHeight;
  eyeX = cameraDistance * std::sin(cameraAngle);
  home = gridCamera(sim->grid.side, eyeX, eyeY, eyeZ);
  camera = home;

  // The toolkit sees its own options only; it may take them out of the list.
  int toolkitArgc = static_cast<int>(options.toolkitArgs.size()) - 1;
  char** toolkitArgv = options.toolkitArgs.data();
  glutInit(&toolkitArgc, toolkitArgv);
  prepareToolkit();
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(400, 400);
  glutInitWindowPosition(100, 100);
  if (glutCreateWindow(toolkitArgv[0]) <= 0) fail("cannot open a window that draws with OpenGL", 1);

  // From the working folder; one missing there from the program's own picture folder.
  for (int k = 0; k < kSpriteCount; ++k) sprites[k].fileName = picturePath(kSpriteFileNames[k]);
  for (int k = 0; k < kSpriteCount; ++k) loadTga(sprites[k].image, sprites[k].fileName);
  preparePictures();
  if (options.draw == DrawMode::kBatched) prepareBatchedScene(sim->grid.side);

  registerCallbacks({onDisplay, onReshape, onSpecialKey, onKeyboard, onMouse, onMotion, onEntry,
                     onIdle, untilDue, paced, restoreGraphics, hide, show});

  sim->startTime = static_cast<double>(clockMillis());
  pacer.setSpeed(sim->speed, clockMicros(), sim->idleCount);
  runMainLoop();
}

}  // namespace

void pointerDown(double x, double y, double radiusPixels) {
  if (lastHeight <= 0) return;
  double sceneX = 0.0, sceneY = 0.0;
  sceneAt(x, y, sceneX, sceneY);
  Pick pick;
  const double radius = radiusPixels * sceneUnitsPerPixel(camera, lastHeight);
  if (replaying || !pickSprite(sim->grid.angles.data(), sim->grid.side, frameWobble, sceneX, sceneY,
                               radius, pick)) {
    // Empty space (or a session that holds the figures): a drag there pans.
    panning = true;
    panX = sceneX;
    panY = sceneY;
    return;
  }
  Input grab;
  grab.kind = Input::Kind::kGrab;
  grab.grab = {pick.figure, pick.sprite, pick.x, pick.y};
  grab.x = sceneX;
  grab.y = sceneY;
  input(grab);
}

void pointerMove(double x, double y) {
  if (lastHeight <= 0) return;
  if (panning) return moveCamera(pannedTo(camera, lastWidth, lastHeight, x, y, panX, panY));
  if (!sim->holding) return;
  Input move;
  move.kind = Input::Kind::kMove;
  sceneAt(x, y, move.x, move.y);
  input(move);
}

void pointerUp() {
  panning = false;
  if (!sim->holding) return;
  Input release;
  release.kind = Input::Kind::kRelease;
  input(release);
}

void zoomAt(double x, double y, double factor) {
  zoom(x, y, factor);
}

void pressKeyOfPage(ScriptedKey k) {
  key(k);
}

void setSpeedOfPage(double speed) {
  Input in;
  in.kind = Input::Kind::kSpeed;
  in.speed = speed;
  input(in);
}

double simulationSpeed() {
  return sim->speed;
}

bool simulationPaused() {
  return sim->paused;
}

int64_t stepsTaken() {
  return sim->idleCount;
}

std::string stateLine() {
  return "state " + std::to_string(sim->idleCount) + " " + hexHash(stateHash(sim->grid));
}

std::string sessionSoFar() {
  Session copy = recording;
  recordState(copy, sim->idleCount, stateHash(sim->grid));
  return sessionText(copy);
}

int main(int argc, char** argv) {
  // Before the pictures and the display's socket are opened: none of them may become standard
  // output and receive the report lines.
  openClosedStandardDescriptors();
  startup(argc, argv);
  return 0;
}
