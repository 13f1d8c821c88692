// The desktop's toolkit, freeglut: it calls the idle callback whenever no event is pending.
#include <GL/freeglut.h>
#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "platform/command_line.h"
#include "platform/output_file.h"
#include "window/frame_png.h"
#include "window/toolkit.h"

void prepareToolkit() {
  // Closing the window ends the process through exit, which flushes standard output.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);
}

void preparePictures() {}

namespace {

Callbacks program{};
bool timerPending = false;

void onIdle();

// As untilDue says: the idle callback at once and again (as fast as it goes), a timer for when
// something is due (freeglut sleeps until then), or nothing until an event.
void schedule() {
  const int64_t wait = program.untilDue();
  if (wait == 0) {
    glutIdleFunc(onIdle);
    return;
  }
  glutIdleFunc(nullptr);
  if (wait < 0 || timerPending) return;
  timerPending = true;
  glutTimerFunc(
      static_cast<unsigned>((wait + 999) / 1000),
      [](int) {
        timerPending = false;
        for (int n = 0; n < 64 && program.idle(); ++n) {
        }
        schedule();
      },
      0);
}

void onIdle() {
  program.idle();
  schedule();
}

}  // namespace

// A desktop window keeps its context and is never hidden from the program.
void registerCallbacks(const Callbacks& callbacks) {
  // A frame drawn may be what the program waited for.
  glutDisplayFunc([] {
    program.display();
    schedule();
  });
  glutReshapeFunc(callbacks.reshape);
  glutSpecialFunc(callbacks.specialKey);
  glutKeyboardFunc(callbacks.keyboard);
  glutMouseFunc(callbacks.mouse);
  glutMotionFunc(callbacks.motion);
  glutEntryFunc(callbacks.entry);
  program = callbacks;
  schedule();
}

void wakeUp() {
  schedule();
}

void runMainLoop() {
  glutMainLoop();
  std::exit(0);  // freeglut returns only where told to, which this program never does
}

void quitProgram() {
  std::exit(0);
}

namespace {

volatile std::sig_atomic_t terminatingSignal = 0;

// Notes the signal for the toolkit's loop; a second one takes its default course.
extern "C" void onTerminatingSignal(int signal) {
  terminatingSignal = signal;
  std::signal(signal, SIG_DFL);
}

// Looks for a signal four times a second, from the toolkit's loop, where the program may end.
void watchForSignals(int) {
  if (terminatingSignal != 0) std::exit(128 + terminatingSignal);
  glutTimerFunc(250, watchForSignals, 0);
}

}  // namespace

void endOnTerminatingSignals() {
  struct sigaction action {};
  action.sa_handler = onTerminatingSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
  glutTimerFunc(250, watchForSignals, 0);
}

void captureFrame(int64_t /*frame*/, PreparedOutput& output, const std::string& path) {
  const int width = glutGet(GLUT_WINDOW_WIDTH), height = glutGet(GLUT_WINDOW_HEIGHT);
  const std::vector<unsigned char> png = encodePng(width, height, readBackBuffer(width, height));
  std::string error = "cannot encode the picture";
  const bool written =
      !png.empty() &&
      output.write(
          [&](std::FILE* out) { return std::fwrite(png.data(), 1, png.size(), out) == png.size(); },
          error);
  if (!written) {
    std::cerr << "figures: cannot write the frame to " << inQuotes(path) << ": " << error << '\n';
    std::exit(1);
  }
  std::exit(0);
}
