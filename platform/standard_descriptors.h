// Descriptors 0, 1 and 2 made valid at start-up.
#pragma once

// Opens /dev/null on each of the three standard descriptors that is closed, so that no file
// or connection the program opens later (a picture, the dump, the display's socket) can take
// descriptor 1 and receive the report lines. Returns a bit per descriptor that was closed
// (1 << fd), which closedStandardDescriptors gives from then on. Call it first thing in main,
// before anything opens a file.
int openClosedStandardDescriptors();

// The bits of the standard descriptors that were closed when the program started (0 before
// openClosedStandardDescriptors).
int closedStandardDescriptors();
