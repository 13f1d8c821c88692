// figures: the simulated figures in a window, driven by the toolkit's callbacks; on the desktop
// or in a web page (window/toolkit.h). This file starts it and paces it; its controls are in
// controls.cpp, its frames in frame.cpp.
#include <GL/glut.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "app/driver.h"
#include "app/instruments.h"
#include "app/model_file.h"
#include "numerics/sine_table.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/standard_descriptors.h"
#include "render/batched_scene.h"
#include "render/scene.h"
#include "render/shape_scene.h"
#include "render/sprite.h"
#include "window/controls.h"
#include "window/frame.h"
#include "window/panel.h"
#include "window/picture_files.h"
#include "window/program.h"
#include "window/toolkit.h"

WindowProgram program;

namespace {

constexpr double cameraDistance = kCameraDistance;
constexpr double cameraAngle = 0.0;  // radians
constexpr double cameraHeight = 0.0;

// Ends the program with one line on standard error: nothing more is said or written at the end.
[[noreturn]] void fail(const std::string& message, int status) {
  std::cerr << "figures: " << message << '\n';
  program.recordAtEnd = false;
  program.frameSaved = true;
  program.statsAtEnd = false;
  std::exit(status);
}

// After an input acted: the toolkit told what the program waits for, and the picture.
void afterInput() {
  frameAsked();
  wakeUp();
  glutPostRedisplay();
}

// The session's lines and the scripted keys due now; a replayed state that differs ends the
// program.
void inputsDue() {
  std::string error;
  if (!program.driver->inputsDue(error)) {
    fail("session " + inQuotes(program.options.replayPath) + ", " + error, 1);
  }
}

// What the idle callback does: the inputs due, then a step, if one is due. True when it took a
// step or did something else that may leave more to do at once.
bool onIdle() {
  Driver& driver = *program.driver;
  driver.sample(program.framesDrawn);
  // A frame to capture holds the state until the frame asked for is drawn.
  if (program.capturing() && (program.frameDue || program.framesAsked == program.options.frame)) {
    return false;
  }
  const int64_t asked = program.framesAsked;
  inputsDue();
  frameAsked();
  // A single step asked for a frame: it is drawn first.
  if (program.framesAsked != asked && !program.paced()) return true;
  // Paused, nothing is drawn but what an input changes (it asks for its frame, afterInput), and
  // what the window system asks for: a paused page rests.
  if (program.sim().paused) return driver.moreScripted();
  if (!program.paced()) {
    driver.step();
    frameAsked();
    return true;
  }
  // Paced: the steps due first, a frame when none waits (or when it is too late to wait).
  const int64_t now = clockMicros();
  const bool step = driver.stepDue(now);
  if (driver.frameDue(now, step)) glutPostRedisplay();
  if (step) {
    driver.step();
    frameAsked();
  }
  driver.idleEnded();
  return step;
}

// The page's instruments: sampled when it asks (once a second), as JSON.
std::string instrumentsJson(double wallSeconds) {
  static std::unique_ptr<Instruments> instruments;
  const Simulation& sim = program.sim();
  if (!instruments) instruments = std::make_unique<Instruments>(*sim.model);
  instruments->sample(sim, wallSeconds);
  const Model& model = *sim.model;
  char text[640];
  std::snprintf(text, sizeof text,
                "{\"scheme\":\"%s\",\"substeps\":%d,\"figure\":%lld,\"kinetic\":%.9g,"
                "\"potential\":%.9g,\"total\":%.12g,\"rate\":%.4g,\"lyapunov\":%.4g,"
                "\"parting\":%s,\"lanes\":%d,\"threads\":%d,\"kernel\":\"%s\","
                "\"stepMicros\":%.6g,\"figures\":%lld}",
                model.scheme == Scheme::kFourthOrder ? "fourth order" : "the figure's",
                model.substeps, static_cast<long long>(sim.selected), instruments->kinetic.last(),
                instruments->potential.last(), instruments->total.last(),
                instruments->rate.size() > 0 ? instruments->rate.last() : 0.0,
                instruments->lyapunov(), instruments->logDistance.size() > 1 ? "true" : "false",
                sim.pool->lanes(), sim.pool->threads(),
                kernelName(model, sim.pool->kernel()).c_str(),
                instruments->stepCost.size() > 0 ? instruments->stepCost.last() : 0.0,
                static_cast<long long>(sim.grid.count));
  return text;
}

// A setting from the page, as the panel sends it.
bool applySetting(int kind, double value, int64_t figure, int32_t body) {
  constexpr Input::Kind kKinds[] = {Input::Kind::kGravity, Input::Kind::kDamping,
                                    Input::Kind::kKeyTorque, Input::Kind::kJoint};
  if (kind < 0 || kind > 3) return false;
  const bool acted = program.driver->input(settingInput(kKinds[kind], value, figure, body));
  glutPostRedisplay();
  return acted;
}

std::string settingsJson() {
  const Simulation& sim = program.sim();
  char number[48];
  std::string text = "{";
  const auto put = [&](const char* name, double value) {
    std::snprintf(number, sizeof number, "\"%s\":%.17g,", name, value);
    text += number;
  };
  put("gravity", sim.gravityScale);
  put("damping", sim.dampingScale);
  put("keys", sim.keyTorqueScale);
  text += sim.paused ? "\"paused\":true," : "\"paused\":false,";
  put("figure", static_cast<double>(sim.selected));
  text += "\"angles\":[";
  for (int b = 0; b < sim.grid.bodies; ++b) {
    std::snprintf(number, sizeof number, b == 0 ? "%.17g" : ",%.17g",
                  sim.grid.angles[sim.selected][b]);
    text += number;
  }
  return text + "]}";
}

// Microseconds until the program has something to do: 0, at once (as fast as it goes); -1,
// nothing until an event (paused).
int64_t untilDue() {
  if (program.capturing() && program.frameDue) return -1;  // the frame is drawn first
  if (program.driver->moreScripted()) return 0;
  if (program.sim().paused) return -1;
  if (!program.paced()) return 0;
  return std::max<int64_t>(0, program.driver->nextDue() - clockMicros());
}

bool paced() {
  return program.paced();
}

// The page's graphics context came back without its textures and buffers: the same pictures
// (their pixels are kept) and the same picture, from the state the simulation has reached.
void restoreGraphics() {
  for (Sprite& sprite : sprites) {
    sprite.image.texture = 0;  // died with the old context
    uploadTexture(sprite.image);
  }
  preparePictures();
  forgetShapeScene();  // a model's buffer, whichever way the figure is drawn
  if (program.options.draw == DrawMode::kBatched) {
    forgetBatchedScene();
    prepareBatchedScene(program.sim().grid.side);
  }
  if (program.height > 0) onReshape(program.width, program.height);
}

// While the page is hidden the simulation waits: that time is neither SCR's wall time nor the
// pace's.
void hide() {
  program.driver->hide();
}
void show() {
  program.driver->show();
}

// --stats: frames a second and SCR over the last five seconds, frames and steps in all.
bool writeStats(std::FILE* out) {
  return program.driver->writeStats(out, program.framesDrawn);
}

// The recorded session's text as it is recorded, to the copy kept in the temporary folder.
void keepRecorded(const std::string& text) {
  program.journal.append(text);
}

// Writes the recorded session, its end state last, to the file named. Where that fails, what
// was recorded is kept in the temporary folder, and the message says where.
bool writeSession() {
  const std::string text = program.driver->endRecording();
  std::string error;
  const std::string& path = program.options.recordPath;
  const bool written = program.recordOutput.write(
      [&](std::FILE* out) { return std::fwrite(text.data(), 1, text.size(), out) == text.size(); },
      error);
  if (written) {
    program.journal.remove();
    return true;
  }
  std::string kept, why;
  if (!program.journal.isOpen() && program.journal.open("figures-session-", why)) {
    program.journal.append(text);
  }
  if (program.journal.isOpen()) kept = program.journal.path();
  std::cerr << "figures: cannot write the session to " << inQuotes(path) << ": " << error
            << (kept.empty() ? "; it is lost (" + why + ")"
                             : "; what was recorded is kept in " + inQuotes(kept))
            << '\n';
  return false;
}

// When the program ends, however, once its run has begun (q, Escape, the window closed, a frame
// saved, a terminating signal): the recorded session is written, its end state last, and the
// stats; a frame to save that was never drawn fails. A program that never ran (its window could
// not open) writes nothing and leaves every file as it was.
void atProgramEnd() {
  int status = 0;
  std::string error;
  const WindowOptions& options = program.options;
  if (program.recordAtEnd) {
    program.recordAtEnd = false;
    if (!writeSession()) status = 1;
  }
  if (program.statsAtEnd && !program.statsOutput.write(writeStats, error)) {
    std::cerr << "figures: cannot write the stats to " << inQuotes(options.statsPath) << ": "
              << error << '\n';
    status = 1;
  }
  if (kToolkitSavesFrames && program.capturing() && !program.frameSaved) {
    std::cerr << "figures: ended before frame " << options.frame << " was drawn: nothing saved to "
              << inQuotes(options.framePath) << '\n';
    status = 1;
  }
  if (status != 0) std::_Exit(status);
}

void startup(int argc, char** argv) {
  // A closed standard output (figures | head) must not end the program: the stream records
  // the failed write and the simulation goes on. Nor must a saved frame past the size limit.
  keepRunningOnFailedWrites();

  WindowOptions& options = program.options;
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
  if (!options.framePath.empty() && !program.frameOutput.prepare(options.framePath, error)) {
    fail("cannot write the frame to " + inQuotes(options.framePath) + ": " + error, 1);
  }
  if (!options.recordPath.empty() && !program.recordOutput.prepare(options.recordPath, error)) {
    fail("cannot write the session to " + inQuotes(options.recordPath) + ": " + error, 1);
  }
  if (!options.statsPath.empty() && !program.statsOutput.prepare(options.statsPath, error)) {
    fail("cannot write the stats to " + inQuotes(options.statsPath) + ": " + error, 1);
  }
  // A model from a file, then the session to replay, read and checked before the window opens.
  SteppingOptions stepping{.side = options.side,
                           .lanes = options.lanes,
                           .threads = options.threads,
                           .spread = options.spread};
  Session replay;
  const bool replaying = !options.replayPath.empty();
  if (!prepareRun(options.modelPath, options.replayPath, stepping, replay, error)) fail(error, 2);
  if (replaying && replay.side > kMostWindowSide) {
    fail("session " + inQuotes(options.replayPath) + " is of a grid of side " +
             std::to_string(replay.side) + "; the window shows at most " +
             std::to_string(kMostWindowSide),
         2);
  }

  program.driver = new Driver(stepping, std::cout);
  Driver& driver = *program.driver;
  if (!options.recordPath.empty() && program.journal.open("figures-recording-", error)) {
    driver.onRecorded(keepRecorded);
  }
  if (!options.recordPath.empty() || kToolkitRecordsAlways) driver.record();
  if (replaying) {
    // Shown from its start to its end, where it pauses and the user takes over.
    driver.replay(std::make_unique<std::ifstream>(options.replayPath, std::ios::binary), true);
  } else {
    driver.script(options.keys);
    // The pace chosen, as the session's first input.
    driver.setSpeed(options.speed);
  }
  const double eyeZ = cameraDistance * std::cos(cameraAngle);
  const double eyeY = cameraHeight;
  const double eyeX = cameraDistance * std::sin(cameraAngle);
  program.home = gridCamera(driver.simulation().grid.side, eyeX, eyeY, eyeZ);
  program.camera = program.home;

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
  if (options.draw == DrawMode::kBatched) prepareBatchedScene(driver.simulation().grid.side);
  startPanel(options.panel);
  program.forces = options.forces;

  driver.onInputActed(afterInput);
  Callbacks callbacks{};
  callbacks.display = onDisplay;
  callbacks.reshape = onReshape;
  callbacks.specialKey = onSpecialKey;
  callbacks.keyboard = onKeyboard;
  callbacks.mouse = onMouse;
  callbacks.motion = onMotion;
  callbacks.entry = onEntry;
  callbacks.idle = onIdle;
  callbacks.untilDue = untilDue;
  callbacks.paced = paced;
  callbacks.restoreGraphics = restoreGraphics;
  callbacks.hide = hide;
  callbacks.show = show;
  callbacks.pointerDown = pointerDown;
  callbacks.pointerMove = pointerMove;
  callbacks.pointerUp = pointerUp;
  callbacks.zoomAt = zoom;
  callbacks.home = [] { moveCamera(program.home); };
  callbacks.atHome = [] {
    return program.camera.centreX == program.home.centreX &&
           program.camera.centreY == program.home.centreY &&
           program.camera.distance == program.home.distance;
  };
  callbacks.pressKey = pressKey;
  callbacks.setSpeed = chooseSpeed;
  callbacks.paused = [] { return program.sim().paused; };
  callbacks.speed = [] { return program.driver->speed(); };
  callbacks.steps = [] { return program.sim().idleCount; };
  callbacks.framesDrawn = [] { return program.framesDrawn; };
  callbacks.stateLine = [] { return program.driver->stateLine(); };
  callbacks.session = [] { return program.driver->sessionSoFar(); };
  callbacks.panBy = pan;
  callbacks.modelName = [] {
    return program.sim().options.fileModel ? program.sim().model->name : std::string();
  };
  callbacks.bodies = [] { return program.sim().model->count(); };
  callbacks.limbKeys = [] {
    for (const Body& body : program.sim().model->bodies) {
      if (body.limbTorqueSign != 0) return true;
    }
    return false;
  };
  callbacks.modelProblem = modelFileProblem;
  callbacks.instruments = instrumentsJson;
  callbacks.setting = applySetting;
  callbacks.settings = settingsJson;
  registerCallbacks(callbacks);

  // The run begins: from here on, however it ends, what it recorded is written.
  program.recordAtEnd = !options.recordPath.empty();
  program.statsAtEnd = !options.statsPath.empty();
  std::atexit(atProgramEnd);
  endOnTerminatingSignals();
  driver.start();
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
