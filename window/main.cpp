// figures: the hundred simulated figures in a window, driven by the toolkit's callbacks; on the
// desktop or in a web page (window/toolkit.h).
#include <GL/glut.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/output_file.h"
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

// As many stepping threads as processors this process may use (and batches to share): a
// thread that cannot be started leaves the window stepping on the others.
Simulation sim(SteppingOptions{kGridSide, 0, 0});
HeadWobble wobble;
HeadWobble frameWobble;  // the wobble at the start of the frame on screen, for picking
double eyeX = 0.0;
double eyeY = 0.0;
double eyeZ = 0.0;
WindowOptions options;

// The frames that the simulation asked for (its reports) and those drawn. With a frame to
// capture, each asked-for frame is drawn exactly once before the next step, and a redraw that
// the window system asks for in between leaves the head wobble as it was: frame N is then the
// state after the N-th report with the wobble of N - 1 frames before it, in every run.
int64_t framesAsked = 0;
int64_t framesDrawn = 0;
bool frameDue = false;

size_t nextKey = 0;  // the first scripted key not yet pressed
int lastWidth = 0;   // the size of the last reshape
int lastHeight = 0;
double hiddenAt = 0.0;  // clock reading when the page was hidden

// The session recorded (with --record, and always in a page, which saves it on request) and
// the one replayed (--replay): the next of its lines, and whether it is still running.
Session recording;
bool recordingOn = false;
PreparedOutput recordOutput;  // prepared before the run
PreparedOutput frameOutput;
bool frameSaved = false;

// Ends the program with one line on standard error: nothing more is said or written at the end.
[[noreturn]] void fail(const std::string& message, int status) {
  std::cerr << "figures: " << message << '\n';
  recordingOn = false;
  frameSaved = true;
  std::exit(status);
}
Session replay;
size_t nextReplayLine = 0;
bool replaying = false;

void drawFrame(HeadWobble& headWobble) {
  Highlight highlight;
  if (sim.holding) highlight = {sim.grab.figure, sim.grab.body};
  frameWobble = headWobble;
  if (options.draw == DrawMode::kBatched) {
    drawSceneBatched(sim.grid.angles.data(), headWobble, highlight);
  } else {
    drawScene(sim.grid.angles.data(), headWobble, highlight);
  }
  if (sim.holding) {
    double x = 0.0, y = 0.0;
    drawnPoint(sim.grid.angles.data(), sim.grab.figure, sim.grab.body, sim.grab.x, sim.grab.y, x,
               y);
    drawPullLine(x, y, sim.pointerX, sim.pointerY);
  }
}

void onDisplay() {
  const bool capturing = options.frame > 0;
  if (capturing && !frameDue) {
    HeadWobble unchanged = wobble;
    drawFrame(unchanged);
    glutSwapBuffers();
    return;
  }
  drawFrame(wobble);
  frameDue = false;
  ++framesDrawn;
  if (capturing && framesDrawn == options.frame) {
    frameSaved = true;  // saved, or said why not
    captureFrame(options.frame, frameOutput, options.framePath);
  }
  glutSwapBuffers();
}

void onReshape(int width, int height) {
  lastWidth = width;
  lastHeight = height;
  reshapeScene(width, height, eyeX, eyeY, eyeZ);
}

// Whether the simulation asked for a frame since the last one: it is drawn next.
bool frameAsked() {
  if (sim.reports == framesAsked) return false;
  framesAsked = sim.reports;
  frameDue = true;
  glutPostRedisplay();
  return true;
}

// An input of the user: none while a session replays, which holds the simulation.
void input(const Input& in) {
  if (replaying) return;
  if (applyInput(sim, in, std::cout, clockMillis)) {
    frameAsked();
    setIdling(!sim.paused);
    glutPostRedisplay();
  }
}

void key(ScriptedKey k) {
  input(inputOfKey(sim, k));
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
    default:
      return;
  }
}

// '-' and '+' (or '=', the same key unshifted) change how many steps pass per redraw; Space and
// 'p' pause and resume, 'o' and '.' take one step while paused, 'r' and Backspace reset;
// Escape and 'q' end the program.
void onKeyboard(unsigned char code, int /*x*/, int /*y*/) {
  switch (code) {
    case '-':
      return key(ScriptedKey::kSlower);
    case '+':
    case '=':
      return key(ScriptedKey::kFaster);
    case ' ':
    case 'p':
      return key(ScriptedKey::kPause);
    case 'o':
    case '.':
      if (sim.paused) key(ScriptedKey::kStep);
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

// The scene point under window point (x, y), through the camera of the last reshape.
void sceneAt(double x, double y, double& sceneX, double& sceneY) {
  sceneAtWindow(Camera{}, lastWidth, lastHeight, x, y, sceneX, sceneY);
}

void onMouse(int button, int state, int x, int y) {
  if (button != GLUT_LEFT_BUTTON) return;
  if (state == GLUT_DOWN) {
    // Integer pixels: the pointer at the pixel's centre.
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

void onIdle() {
  // A frame to capture holds the state until the frame asked for is drawn.
  if (options.frame > 0 && (frameDue || framesAsked == options.frame)) return;
  if (replaying) {
    std::string error;
    if (!replayDue(sim, replay, nextReplayLine, std::cout, clockMillis, error)) {
      fail("session " + inQuotes(options.replayPath) + ", " + error, 1);
    }
    if (nextReplayLine >= replay.lines.size()) {
      // The session's end: shown paused, and the user's from here on.
      replaying = false;
      applyInput(sim, inputOfKey(sim, ScriptedKey::kPause), std::cout, clockMillis);
    }
  } else {
    nextKey = pressKeysDue(sim, options.keys, nextKey, sim.idleCount + 1, std::cout, clockMillis);
  }
  if (frameAsked()) return;  // a single step asked for one: it is drawn first
  if (sim.paused) {
    // Waiting for the user, unless a session or a script has more to do.
    const bool scripted =
        nextKey < options.keys.size() && options.keys[nextKey].step <= sim.idleCount + 1;
    if (!replaying && !scripted) setIdling(false);
    glutPostRedisplay();
    return;
  }
  idleStep(sim, std::cout, clockMillis);
  frameAsked();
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
    prepareBatchedScene();
  }
  if (lastHeight > 0) onReshape(lastWidth, lastHeight);
}

// While the page is hidden the simulation waits; that time is not simulated time's wall time.
void hide() {
  hiddenAt = static_cast<double>(clockMillis());
}
void show() {
  const double hidden = static_cast<double>(clockMillis()) - hiddenAt;
  sim.startTime = sim.startTime + hidden;
  sim.pausedAt = sim.pausedAt + hidden;
}

// When the program ends, however (q, Escape, the window closed, a frame saved): the recorded
// session is written, its end state last; and a frame to save that was never drawn fails.
void atProgramEnd() {
  int status = 0;
  if (recordingOn) {
    recordingOn = false;
    endSession(sim);
    const std::string text = sessionText(recording);
    std::string error;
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
  if (kToolkitSavesFrames && options.frame > 0 && !frameSaved) {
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
  if (!in)
    fail("cannot read the session " + inQuotes(options.replayPath) + ": " + std::strerror(errno),
         2);
  std::string error;
  if (!readSession(text.str(), replay, error)) {
    fail("session " + inQuotes(options.replayPath) + ", " + error, 2);
  }
  if (replay.side != kGridSide) {
    fail("session " + inQuotes(options.replayPath) + " is of a grid of side " +
             std::to_string(replay.side) + "; the window shows " + std::to_string(kGridSide),
         2);
  }
  if (replay.table != sineTableName()) {
    fail("session " + inQuotes(options.replayPath) + " was recorded with the sine table '" +
             replay.table + "', this build has '" + sineTableName() + "'",
         2);
  }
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
  // A frame or a session that cannot be written costs no run.
  if (!options.framePath.empty() && !frameOutput.prepare(options.framePath, error)) {
    fail("cannot write the frame to " + inQuotes(options.framePath) + ": " + error, 1);
  }
  if (!options.recordPath.empty() && !recordOutput.prepare(options.recordPath, error)) {
    fail("cannot write the session to " + inQuotes(options.recordPath) + ": " + error, 1);
  }
  if (!options.replayPath.empty()) {
    buildSineTable(kSineTableSize);
    readReplay();
  }

  initialiseFigures(sim);
  if (!options.recordPath.empty() || kToolkitRecordsAlways) {
    startSession(sim, recording);
    recordingOn = !options.recordPath.empty();
  }
  std::atexit(atProgramEnd);

  eyeZ = cameraDistance * std::cos(cameraAngle);
  eyeY = cameraHeight;
  eyeX = cameraDistance * std::sin(cameraAngle);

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
  if (options.draw == DrawMode::kBatched) prepareBatchedScene();

  registerCallbacks({onDisplay, onReshape, onSpecialKey, onKeyboard, onMouse, onMotion, onEntry,
                     onIdle, restoreGraphics, hide, show});

  sim.startTime = static_cast<double>(clockMillis());
  runMainLoop();
}

}  // namespace

void pointerDown(double x, double y, double radiusPixels) {
  if (replaying || lastHeight <= 0) return;
  double sceneX = 0.0, sceneY = 0.0;
  sceneAt(x, y, sceneX, sceneY);
  Pick pick;
  const double radius = radiusPixels * sceneUnitsPerPixel(Camera{}, lastHeight);
  if (!pickSprite(sim.grid.angles.data(), frameWobble, sceneX, sceneY, radius, pick)) return;
  Input grab;
  grab.kind = Input::Kind::kGrab;
  grab.grab = {pick.figure, pick.sprite, pick.x, pick.y};
  grab.x = sceneX;
  grab.y = sceneY;
  input(grab);
}

void pointerMove(double x, double y) {
  if (!sim.holding || lastHeight <= 0) return;
  Input move;
  move.kind = Input::Kind::kMove;
  sceneAt(x, y, move.x, move.y);
  input(move);
}

void pointerUp() {
  if (!sim.holding) return;
  Input release;
  release.kind = Input::Kind::kRelease;
  input(release);
}

void pressKeyOfPage(ScriptedKey k) {
  key(k);
}

bool simulationPaused() {
  return sim.paused;
}

std::string stateLine() {
  return "state " + std::to_string(sim.idleCount) + " " + hexHash(stateHash(sim.grid));
}

std::string sessionSoFar() {
  Session copy = recording;
  recordState(copy, sim.idleCount, stateHash(sim.grid));
  return sessionText(copy);
}

int main(int argc, char** argv) {
  // Before the pictures and the display's socket are opened: none of them may become standard
  // output and receive the report lines.
  openClosedStandardDescriptors();
  startup(argc, argv);
  return 0;
}
