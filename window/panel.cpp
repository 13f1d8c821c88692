/*
 * Draws an ImGui window over the scene with the model, the pace and cost of a step, the selected
 * figure's energies, plots from an Instruments sampler, and sliders for settings. startPanel must
 * run first, once the window exists, to make the context, the back ends and the instruments; until
 * then every other call does nothing. drawPanel then samples the instruments once for each frame
 * drawn and renders the panel. panelTakesMouse and panelTakesMotion pass pointer events to ImGui
 * and tell the caller whether the panel kept them. A slider's change goes to the driver as an
 * input, like a key, so it is recorded in the session.
 */
#include "window/panel.h"

#include <GL/glut.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "app/instruments.h"
#include "dynamics/time_step.h"
#include "stepping/batch.h"
#include "stepping/stepping_pool.h"
#include "window/program.h"

namespace {

// started stays false until startPanel, so panelShown is false and nothing touches ImGui before
// its context exists.
bool shown = false;
bool started = false;
// Read by panelTakesMouse, so a press is tested against the rectangle of the frame drawn before
// it.
ImVec2 panelAt, panelSize;  // where the panel was last drawn, in window pixels
std::unique_ptr<Instruments> instruments;
// The plots' values, copied oldest first from the rings: sized once.
float plotValues[Instruments::kSamples];

// The first call fixes the start, so the first sample is near zero seconds.
double wallSeconds() {
  using Clock = std::chrono::steady_clock;
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A series as ImGui plots it, oldest first.
int copied(const Series& series) {
  // The series must hold no more than Instruments::kSamples values, the buffer's length.
  for (int i = 0; i < series.size(); ++i) plotValues[i] = static_cast<float>(series.at(i));
  return series.size();
}

void plot(const char* label, const Series& series, const char* overlay) {
  const int n = copied(series);
  // FLT_MAX for both bounds lets ImGui fit the vertical range to the values; only the height (36
  // pixels) is fixed.
  ImGui::PlotLines(label, plotValues, n, 0, overlay, FLT_MAX, FLT_MAX, ImVec2(0, 36));
}

// An input of a setting, taken as a key is: applied, and recorded where the session is.
void send(Input::Kind kind, double value, int64_t figure = 0, int32_t body = 0) {
  // Whether the driver acted is not used here; a refused setting leaves the slider to show the
  // simulation's value again.
  program.driver->input(settingInput(kind, value, figure, body));
}

// A slider showing what the simulation has, until it is dragged; the value is sent once, when
// it is let go.
struct Slider {
  float value = 0.0f;
  bool editing = false;
  // Not being dragged, the slider follows the simulation every frame; while it is active it keeps
  // the user's value. It returns true only on the frame it is let go after a change, so a drag
  // sends one input, not one a frame.
  bool show(const char* label, double current, float low, float high) {
    if (!editing) value = static_cast<float>(current);
    ImGui::SliderFloat(label, &value, low, high, "%.3f");
    editing = ImGui::IsItemActive();
    return ImGui::IsItemDeactivatedAfterEdit();
  }
};

// A figure with more bodies shows sliders for its first 24 joints only.
constexpr int kJointSliders = 24;
Slider gravitySlider, dampingSlider, keysSlider, jointSliders[kJointSliders];

void settings(const Simulation& sim) {
  ImGui::Separator();
  ImGui::TextUnformatted("Settings (recorded; reset puts them back)");
  if (gravitySlider.show("gravity x", sim.gravityScale, 0.0f, 4.0f))
    send(Input::Kind::kGravity, gravitySlider.value);
  if (dampingSlider.show("damping x", sim.dampingScale, 0.0f, 10.0f))
    send(Input::Kind::kDamping, dampingSlider.value);
  if (keysSlider.show("keys' torque x", sim.keyTorqueScale, 0.0f, 10.0f))
    send(Input::Kind::kKeyTorque, keysSlider.value);
  // Joint angles are set only while paused; running, the panel says so and shows no joint sliders.
  if (!sim.paused) {
    ImGui::TextDisabled("Paused, a slider for each joint of the figure");
    return;
  }
  const int64_t f = sim.selected;
  const int joints = std::min(sim.grid.bodies, kJointSliders);
  for (int b = 0; b < joints; ++b) {
    char label[32];
    std::snprintf(label, sizeof label, "joint %d", b);
    // The range is about minus pi to pi.
    if (jointSliders[b].show(label, sim.grid.angles[f][b], -3.1416f, 3.1416f))
      send(Input::Kind::kJoint, jointSliders[b].value, f, b);
  }
}

void contents() {
  const Simulation& sim = program.sim();
  const Model& model = *sim.model;
  ImGui::Text("Model: %s", sim.options.fileModel ? model.name.c_str() : "the built-in figure");
  ImGui::Text("%d bodies, %d joints; %lld figures", model.count(), model.count(),
              static_cast<long long>(sim.grid.count));
  if (model.scheme == Scheme::kFourthOrder) {
    ImGui::Text("Scheme: fourth order, %d substeps of %.3f ms", model.substeps,
                1e3 * kPhysicsPerStep / model.substeps);
  } else {
    ImGui::Text("Scheme: the figure's (3 evaluations a step)");
  }
  ImGui::Text("Kernel: %s, %d lanes, %d threads", kernelName(model, sim.pool->kernel()).c_str(),
              sim.pool->lanes(), sim.pool->threads());
  ImGui::Separator();
  const double rate = instruments->rate.size() > 0 ? instruments->rate.last() : 0.0;
  ImGui::Text("Physics: %.2f x real time; %.0f frames/s", rate, ImGui::GetIO().Framerate);
  if (instruments->stepCost.size() > 0) {
    const double micros = instruments->stepCost.last();
    // The step's microseconds become milliseconds (divided by 1e3) and nanoseconds a figure (times
    // 1e3 over the count): 2000 µs for 10000 figures shows 2.00 ms and 200 ns.
    ImGui::Text("Step: %.2f ms, %.0f ns a figure (%d evaluations)", micros / 1e3,
                micros * 1e3 / static_cast<double>(sim.grid.count), evaluationsPerStep(model));
  } else {
    ImGui::Text("Step: %d evaluations a figure", evaluationsPerStep(model));
  }
  ImGui::Separator();
  // Column is the index divided by the side, row the remainder: with side 10, figure 37 is column
  // 3, row 7.
  ImGui::Text("Figure %lld (column %lld, row %lld)%s", static_cast<long long>(sim.selected),
              static_cast<long long>(sim.selected / sim.grid.side),
              static_cast<long long>(sim.selected % sim.grid.side), sim.holding ? ", held" : "");
  if (instruments->total.size() > 0) {
    ImGui::Text("Energy: kinetic %.6g J, potential %.6g J", instruments->kinetic.last(),
                instruments->potential.last());
    // The drift is measured from the oldest sample still held, at the time shown.
    ImGui::Text("Total %.10g J (moved %.3g J since %.1f s)", instruments->total.last(),
                instruments->total.last() - instruments->total.at(0), instruments->time.at(0));
  }
  char overlay[96];
  plot("kinetic", instruments->kinetic, nullptr);
  plot("potential", instruments->potential, nullptr);
  double low = 0.0, high = 0.0;
  // The spread of the total about its oldest sample; an empty series leaves both at 0, so the
  // overlay reads 0 J.
  for (int i = 0; i < instruments->total.size(); ++i) {
    const double v = instruments->total.at(i) - instruments->total.at(0);
    low = i == 0 ? v : std::fmin(low, v);
    high = i == 0 ? v : std::fmax(high, v);
  }
  std::snprintf(overlay, sizeof overlay, "spans %.2g J", high - low);
  plot("total", instruments->total, overlay);
  plot("physics rate", instruments->rate, nullptr);
  // A slope needs at least two samples.
  if (instruments->logDistance.size() > 1) {
    std::snprintf(overlay, sizeof overlay, "slope %.3f/s: largest Lyapunov exponent",
                  instruments->lyapunov());
    plot("ln distance", instruments->logDistance, overlay);
  } else {
    ImGui::TextWrapped(
        "Neighbouring figures start alike: --spread R starts them apart, to watch "
        "them part.");
  }
  settings(sim);
}

}  // namespace

void startPanel(bool show) {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // no file beside the program
  ImGui::StyleColorsLight();
  ImGui_ImplGLUT_Init();
  ImGui_ImplOpenGL2_Init();
  // The instruments read the model, so program.driver must already exist.
  instruments = std::make_unique<Instruments>(*program.sim().model);
  started = true;
  shown = show;
}

void togglePanel() {
  shown = !shown;
  glutPostRedisplay();
}

bool panelShown() {
  return started && shown;
}

void drawPanel() {
  if (!panelShown()) return;
  instruments->sample(program.sim(), wallSeconds());
  // The size is the one from the last reshape.
  ImGui::GetIO().DisplaySize =
      ImVec2(static_cast<float>(program.width), static_cast<float>(program.height));
  ImGui_ImplOpenGL2_NewFrame();
  ImGui_ImplGLUT_NewFrame();
  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(330, 0), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowBgAlpha(0.88f);
  // Passing &shown lets the window's close button clear it, hiding the panel from the next frame;
  // End is called whatever Begin returns, as ImGui requires.
  if (ImGui::Begin("Instruments (i)", &shown)) contents();
  panelAt = ImGui::GetWindowPos();
  panelSize = ImGui::GetWindowSize();
  ImGui::End();
  ImGui::Render();
  // ImGui's draw data is drawn with 2D texturing off; it is turned back on afterwards for whatever
  // is drawn next.
  glDisable(GL_TEXTURE_2D);
  ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
  glEnable(GL_TEXTURE_2D);
}

bool panelTakesMouse(int button, int state, int x, int y) {
  if (!panelShown()) return false;
  ImGui_ImplGLUT_MouseFunc(button, state, x, y);
  glutPostRedisplay();
  // A press over the panel is the panel's; a release is everyone's (a figure held lets go).
  const bool over = x >= panelAt.x && x < panelAt.x + panelSize.x && y >= panelAt.y &&
                    y < panelAt.y + panelSize.y;
  // A release is never kept, so a figure held by the scene is always let go.
  return state == GLUT_DOWN && (over || ImGui::GetIO().WantCaptureMouse);
}

bool panelTakesMotion(int x, int y) {
  if (!panelShown()) return false;
  ImGui_ImplGLUT_MotionFunc(x, y);
  glutPostRedisplay();
  // Motion is always passed to ImGui, but kept only while one of its items is active.
  return ImGui::IsAnyItemActive();  // a slider or the panel itself dragged
}
