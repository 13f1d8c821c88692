// The instruments' panel over the window's figures (Dear ImGui, its GLUT and OpenGL 2 back ends):
// the model, the pace and the cost of a step, the selected figure's numbers, and plots over the
// last seconds of its energies, of physics' rate and of how far neighbouring figures part. Shown
// and hidden by a key (i) or --panel; sampled and drawn only while shown. The desktop's alone:
// the page shows its readout instead.
#pragma once

// Once the window is made: the panel's context and back ends, shown or not.
void startPanel(bool shown);
void togglePanel();
bool panelShown();

// After the scene: one sample of the instruments and the panel drawn over it.
void drawPanel();

// The pointer for the panel, where it is shown and the pointer is over it: true when it took the
// event (the figures then do not see it).
bool panelTakesMouse(int button, int state, int x, int y);
bool panelTakesMotion(int x, int y);
