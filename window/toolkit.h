// What the windowed program does differently on the desktop (freeglut) and in a web page
// (Emscripten's GLUT): one file each, toolkit_desktop.cpp and toolkit_web.cpp, which the build
// chooses. Everything else of the program is the same.
#pragma once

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
