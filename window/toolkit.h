// What the windowed program does differently on the desktop (freeglut) and in a web page
// (Emscripten's GLUT): one file each, toolkit_desktop.cpp and toolkit_web.cpp, which the build
// chooses. Everything else of the program is the same.
#pragma once

#include <cstdint>
#include <string>

// Right after glutInit: what happens when the window is closed.
void prepareToolkit();

// After the pictures are loaded: what the toolkit needs of their textures.
void preparePictures();

// Registers the idle callback, in the place of glutIdleFunc.
void registerIdle(void (*idle)());

// The toolkit's main loop, in the place of glutMainLoop; does not return.
[[noreturn]] void runMainLoop();

// The user asks the program to end (Escape, q): the desktop program exits; a page goes on.
void quitProgram();

// Frame number frame was just drawn, not yet swapped: the desktop program saves it to path as a
// PNG and exits (status 0, or 1 with a line saying why the file could not be written); a page
// stops there, leaves the frame on its canvas and logs FRAME=frame on the console.
void captureFrame(int64_t frame, const std::string& path);
