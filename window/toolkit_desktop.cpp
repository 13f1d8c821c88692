// The desktop's toolkit, freeglut: it calls the idle callback whenever no event is pending.
#include <GL/freeglut.h>

#include <cstdlib>

#include "window/toolkit.h"

void prepareToolkit() {
  // Closing the window ends the process through exit, which flushes standard output.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_EXIT);
}

void preparePictures() {}

void registerIdle(void (*idle)()) {
  glutIdleFunc(idle);
}

void runMainLoop() {
  glutMainLoop();
  std::exit(0);  // freeglut returns only where told to, which this program never does
}

void quitProgram() {
  std::exit(0);
}
