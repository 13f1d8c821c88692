// figures: the hundred simulated figures in a window, driven by the toolkit's callbacks; on the
// desktop or in a web page (window/toolkit.h).
#include <GL/glut.h>

#include <cmath>
#include <iostream>

#include "app/output_file.h"
#include "app/simulation.h"
#include "app/standard_descriptors.h"
#include "render/batched_scene.h"
#include "render/scene.h"
#include "render/sprite.h"
#include "window/picture_files.h"
#include "window/toolkit.h"
#include "window/window_options.h"

static_assert(kKeyLeft == GLUT_KEY_LEFT && kKeyUp == GLUT_KEY_UP && kKeyRight == GLUT_KEY_RIGHT &&
                  kKeyDown == GLUT_KEY_DOWN,
              "special-key codes must be the toolkit's");

namespace {

constexpr double cameraDistance = 110.0;
constexpr double cameraAngle = 0.0;  // radians
constexpr double cameraHeight = 0.0;

constexpr unsigned char kEscape = 27;

// As many stepping threads as processors this process may use (and batches to share): a
// thread that cannot be started leaves the window stepping on the others.
Simulation sim(SteppingOptions{kGridSide, 0, 0});
HeadWobble wobble;
double eyeX = 0.0;
double eyeY = 0.0;
double eyeZ = 0.0;
WindowOptions options;

// The frames that the idle calls asked for and those drawn. With a frame to capture, each
// asked-for frame is drawn exactly once before the next idle call steps, and a redraw that
// the window system asks for in between leaves the head wobble as it was: frame N is then the
// state after the N-th request with the wobble of N - 1 frames before it, in every run.
int64_t framesAsked = 0;
int64_t framesDrawn = 0;
bool frameDue = false;

size_t nextKey = 0;  // the first scripted key not yet pressed
int lastWidth = 0;   // the size of the last reshape
int lastHeight = 0;
double pausedAt = 0.0;  // clock reading when the page was hidden

void drawFrame(HeadWobble& headWobble) {
  if (options.draw == DrawMode::kBatched) {
    drawSceneBatched(sim.grid.angles.data(), headWobble);
  } else {
    drawScene(sim.grid.angles.data(), headWobble);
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
  if (capturing && framesDrawn == options.frame) captureFrame(options.frame, options.framePath);
  glutSwapBuffers();
}

void onReshape(int width, int height) {
  lastWidth = width;
  lastHeight = height;
  reshapeScene(width, height, eyeX, eyeY, eyeZ);
}

void onSpecialKey(int key, int /*x*/, int /*y*/) {
  applySpecialKey(sim.forcing, key);
}

// '-' and '+' (or '=', the same key unshifted) change how many steps pass per redraw;
// Escape and 'q' end the program.
void onKeyboard(unsigned char key, int /*x*/, int /*y*/) {
  switch (key) {
    case '-':
      slowerRedraw(sim);
      break;
    case '+':
    case '=':
      fasterRedraw(sim);
      break;
    case kEscape:
    case 'q':
      quitProgram();
      break;
    default:
      break;
  }
}

void onIdle() {
  // A frame to capture holds the state until the frame asked for is drawn.
  if (options.frame > 0 && (frameDue || framesAsked == options.frame)) return;
  nextKey = pressKeysDue(sim, options.keys, nextKey, sim.idleCount + 1);
  if (!idleStep(sim, std::cout, clockMillis)) return;
  ++framesAsked;
  frameDue = true;
  glutPostRedisplay();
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
void pause() {
  pausedAt = static_cast<double>(clockMillis());
}
void resume() {
  sim.startTime = sim.startTime + (static_cast<double>(clockMillis()) - pausedAt);
}

[[noreturn]] void fail(const std::string& message, int status) {
  std::cerr << "figures: " << message << '\n';
  std::exit(status);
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
  // A frame that cannot be written costs no run.
  if (!options.framePath.empty() && !checkOutputWritable(options.framePath, error)) {
    fail("cannot write the frame to '" + options.framePath + "': " + error, 1);
  }

  initialiseFigures(sim);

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

  registerCallbacks(
      {onDisplay, onReshape, onSpecialKey, onKeyboard, onIdle, restoreGraphics, pause, resume});

  sim.startTime = static_cast<double>(clockMillis());
  runMainLoop();
}

}  // namespace

int main(int argc, char** argv) {
  // Before the pictures and the display's socket are opened: none of them may become standard
  // output and receive the report lines.
  openClosedStandardDescriptors();
  startup(argc, argv);
  return 0;
}
