// The window program's state, shared by its start-up (main.cpp), its controls (controls.cpp)
// and its frames (frame.cpp): one record, made once the options are known and kept to the end.
#pragma once

#include <cstdint>

#include "app/driver.h"
#include "platform/kept_file.h"
#include "platform/output_file.h"
#include "render/camera.h"
#include "render/scene_walk.h"
#include "window/window_options.h"

struct WindowProgram {
  WindowOptions options;
  Driver* driver = nullptr;  // the simulation, its inputs, sessions and pace

  // The camera (zoomed and panned), the one that frames the whole grid, and the window's size
  // at its last reshape.
  Camera camera;
  Camera home;
  int width = 0;
  int height = 0;

  // The heads' wobble as drawn next, and as the frame on screen drew it (for picking).
  HeadWobble wobble;
  HeadWobble frameWobble;

  // The frames that the simulation asked for (its reports) and those drawn. With a frame to
  // capture, each asked-for frame is drawn exactly once before the next step, and a redraw that
  // the window system asks for in between leaves the head wobble as it was: frame N is then the
  // state after the N-th report with the wobble of N - 1 frames before it, in every run.
  int64_t framesAsked = 0;
  int64_t framesDrawn = 0;
  bool frameDue = false;

  // The forces' arrows shown (f, --forces): the pull's at the held point, the keys' torques at
  // the selected figure's joints.
  bool forces = false;

  // A drag that began on empty space pans: the scene point that stays under the pointer.
  bool panning = false;
  double panX = 0.0;
  double panY = 0.0;

  // Where the recorded session, the captured frame and the stats go, prepared before the run;
  // whether each is still to be written at the end.
  PreparedOutput recordOutput;
  PreparedOutput frameOutput;
  PreparedOutput statsOutput;
  bool recordAtEnd = false;
  bool frameSaved = false;
  bool statsAtEnd = false;
  // A copy of the session as it is recorded, kept in the temporary folder until the session is
  // written at the end: what a crash or SIGKILL would lose is only what the next input adds.
  KeptFile journal;

  Simulation& sim() { return driver->simulation(); }
  // A frame is captured (--save-frame, ?frame=): taken at once, whatever the speed.
  bool capturing() const { return options.frame > 0; }
  // Steps follow the clock: at a speed other than fast, and not while a frame is captured.
  bool paced() const { return driver->pacer().paced() && !capturing(); }
};

extern WindowProgram program;
