// The page has no panel of its own: its readout beside the canvas shows the pace, and its
// figures are what it draws. These keep the window's calls the same on both toolkits.
#include "window/panel.h"

void startPanel(bool /*shown*/) {}
void togglePanel() {}
bool panelShown() {
  return false;
}
void drawPanel() {}
bool panelTakesMouse(int /*button*/, int /*state*/, int /*x*/, int /*y*/) {
  return false;
}
bool panelTakesMotion(int /*x*/, int /*y*/) {
  return false;
}
