// Sessions: the inputs that change the simulation, recorded and replayed to the same bits, and
// what pause, step and reset do to the figures, the counts and the report's clock.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "app/driver.h"
#include "app/session_file.h"
#include "model/drawn_figure.h"

namespace {

const std::string kHead = "figures-session 1 side 10 table exact 0123456789abcdef\n";

TEST(SessionFile, EveryBadLineIsNamedWithWhatIsWrong) {
  const struct {
    std::string lines;  // after the first line, unless it starts with "figures"
    const char* said;
  } cases[] = {
      {"", "line 1: empty: not a session"},
      {"figures-session 2 side 10 table exact 0123456789abcdef\n", "line 1: version '2' is not 1"},
      {"figures-session 1 side 0 table exact 0123456789abcdef\n", "line 1: side '0' is not a grid"},
      {"figures-session 1 side 10 table exact 01234\n", "line 1: table hash '01234' is not 16"},
      {"figures session\n", "line 1: 'figures session' is not a session's first line"},
      {"figures-session 1 side 10 table exact 0123456789abcdef spread 2\n",
       "line 1: spread '2' is not a number from -1 to 1"},
      {"figures-session 1 side 10 table exact 0123456789abcdef spread\n",
       "line 1: 'figures-session 1 side 10 table exact 0123456789abcdef spread' is not a "
       "session's"},
      {"figures-session 1 side 10 table exact 0123456789abcdef spread 0.1 model m "
       "0123456789abcdef\n",
       "line 1: 'figures-session 1 side 10 table exact 0123456789abcdef spread 0.1 model"},
      {"5 jump\n", "line 2: unknown input 'jump'"},
      {"5 key sideways\n", "line 2: unknown key 'sideways'"},
      {"5 key pause\n", "line 2: unknown key 'pause'"},
      {"5 key\n", "line 2: key takes 1 value, not 0"},
      {"ten key left\n", "line 2: step 'ten' is not a whole number"},
      {"-1 key left\n", "line 2: step '-1' is not a whole number"},
      {"9 key left\n3 key right\n", "line 3: step 3 comes before the previous line's 9"},
      {"9 grab 100 0 0 0 0 0\n", "line 2: figure '100' does not exist (0 to 99)"},
      {"9 grab 7 13 0 0 0 0\n", "line 2: body '13' does not exist (0 to 12)"},
      {"9 grab 7 1 0.5 x 0 0\n", "line 2: 'x' is not a number"},
      {"9 grab 7 1 0.5 nan 0 0\n", "line 2: 'nan' is not a number"},
      {"9 grab 7 1 0.5 1e999 0 0\n", "line 2: '1e999' is not a number"},
      {"9 grab 7 1 0.5 0.5 0\n", "line 2: grab takes 6 values, not 5"},
      {"9 move 1 2\n", "line 2: move with no figure held"},
      {"9 release\n", "line 2: release with no figure held"},
      {"9 step\n", "line 2: step while running"},
      {"9 resume\n", "line 2: resume while running"},
      {"9 pause\n9 pause\n", "line 3: pause while paused"},
      {"9 pause\n12 resume\n", "line 3: step 12 while paused at step 9"},
      {"9 pause\n9 step\n9 step\n", "line 4: step 9 comes before the previous line's 10"},
      {"state 3\n", "line 2: a state line is 'state STEP HASH'"},
      {"state 3 0123456789ABCDEF\n", "line 2: a state line is 'state STEP HASH'"},
      {"\n", "line 2: empty line"},
      {"9 speed 2\n", "line 2: speed '2' is not one of fast, 1, 0.5, 0.25 or 0.1"},
      {"9 speed\n", "line 2: speed takes 1 value, not 0"},
  };
  for (const auto& c : cases) {
    const std::string text =
        c.lines.rfind("figures", 0) == 0 || c.lines.empty() ? c.lines : kHead + c.lines;
    SCOPED_TRACE(text);
    Session session;
    std::string error;
    EXPECT_FALSE(readSession(text, session, error, kJointCount));
    EXPECT_EQ(error.rfind(c.said, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(SessionFile, ReadsBackWhatItWrites) {
  Session session;
  session.side = 10;
  session.table = "exact 0123456789abcdef";
  session.model = "double_pendulum 00000000000000ff";
  session.spread = 1.0 / 3.0;
  Input grab;
  grab.kind = Input::Kind::kGrab;
  grab.grab = {45, kLeftHand, 0.1 + 0.2, -1.0 / 3.0};
  grab.x = 1e-300;
  grab.y = -123456.789;
  Input move = grab;
  move.kind = Input::Kind::kMove;
  move.x = 0.3;
  recordState(session, 0, 0xfedcba9876543210ULL);
  recordInput(session, 4, Input{Input::Kind::kKey, Key::kFaster, {}, 0, 0});
  recordInput(session, 4, grab);
  recordInput(session, 5, move);
  move.y = 7.0 / 3.0;
  recordInput(session, 5, move);  // replaces the move before it, of the same step
  recordInput(session, 6, Input{Input::Kind::kPause, Key::kLeft, {}, 0, 0});
  recordInput(session, 6, Input{Input::Kind::kStep, Key::kLeft, {}, 0, 0});
  recordState(session, 7, 42);
  const std::string text = sessionText(session);
  Session back;
  std::string error;
  ASSERT_TRUE(readSession(text, back, error, kJointCount)) << error << "\n" << text;
  EXPECT_EQ(back.side, 10);
  EXPECT_EQ(back.table, session.table);
  EXPECT_EQ(back.model, session.model);
  EXPECT_EQ(back.spread, 1.0 / 3.0);  // every bit back
  ASSERT_EQ(back.lines.size(), 7u) << text;
  EXPECT_EQ(back.lines[0].hash, 0xfedcba9876543210ULL);
  EXPECT_EQ(back.lines[1].input.key, Key::kFaster);
  const Input& g = back.lines[2].input;
  EXPECT_EQ(g.grab.figure, 45);
  EXPECT_EQ(g.grab.body, kLeftHand);
  EXPECT_EQ(g.grab.x, 0.1 + 0.2);  // every bit back
  EXPECT_EQ(g.grab.y, -1.0 / 3.0);
  EXPECT_EQ(g.x, 1e-300);
  EXPECT_EQ(g.y, -123456.789);
  EXPECT_EQ(back.lines[3].input.y, 7.0 / 3.0);
  EXPECT_EQ(back.lines[6].step, 7);
  EXPECT_EQ(sessionText(back), text);
  EXPECT_NE(text.find("\nstate 7 000000000000002a\n"), std::string::npos) << text;
}

// The state's digest, written here from its definition: 64-bit FNV-1a over every figure's 13
// angles then 13 momenta, each double's bits as eight bytes, least significant first, formed
// by shifts (so the same on a big-endian machine), on a grid of four with awkward values.
TEST(SessionFile, TheStateDigestIsFnv1aOverLittleEndianBytes) {
  FigureGrid grid(2, kJointCount);
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) {
      grid.angles[f][k] = (f * 13 + k) * 0.37 - 4.0;
      grid.momenta[f][k] = k == 3 ? -0.0 : k == 5 ? 1e-310 : -(f + 1.0) / (k + 1.0);
    }
  }
  uint64_t hash = 0xcbf29ce484222325ULL;
  const auto add = [&hash](double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int byte = 0; byte < 8; ++byte) {
      hash ^= (bits >> (8 * byte)) & 0xff;
      hash *= 0x100000001b3ULL;
    }
  };
  for (int64_t f = 0; f < grid.count; ++f) {
    for (int k = 0; k < kJointCount; ++k) add(grid.angles[f][k]);
    for (int k = 0; k < kJointCount; ++k) add(grid.momenta[f][k]);
  }
  EXPECT_EQ(hexHash(stateHash(grid)), hexHash(hash));

  // A NaN of any sign or payload, as SIMD lanes and machines leave them: the one quiet NaN.
  const uint64_t payloads[] = {0x7ff8000000000000ULL, 0xfff8000000000000ULL, 0x7ff0000000000001ULL,
                               0xfff4000000000abcULL};
  std::vector<uint64_t> digests;
  for (const uint64_t bits : payloads) {
    double nan = 0.0;
    std::memcpy(&nan, &bits, sizeof nan);
    grid.angles[1][2] = nan;
    digests.push_back(stateHash(grid));
  }
  for (const uint64_t digest : digests) EXPECT_EQ(hexHash(digest), hexHash(digests[0]));
}

// A driver recording from start-up, on a clock that the test moves by hand.
class TimeControls : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeNow = 1000;
    driver = std::make_unique<Driver>(SteppingOptions{.side = kGridSide, .lanes = 1, .threads = 1},
                                      out, fakeClock);
    driver->record();
    driver->start();
    sim = &driver->simulation();
    initialHash = stateHash(sim->grid);
  }

  bool input(Input::Kind kind, Key key = Key::kLeft) {
    Input in;
    in.kind = kind;
    in.key = key;
    return driver->input(in);
  }
  void run(int steps) {
    for (int i = 0; i < steps; ++i) {
      fakeNow += 10;
      driver->step();
    }
  }
  // The ratio of the last report line.
  double lastRatio() {
    const std::string text = out.str();
    const size_t at = text.rfind("SCR=");
    return at == std::string::npos ? -1.0 : std::stod(text.substr(at + 4));
  }
  // The clock in microseconds; fakeNow in milliseconds.
  static int64_t fakeClock() { return fakeNow * 1000; }

  static inline int64_t fakeNow = 0;
  std::ostringstream out;
  std::unique_ptr<Driver> driver;
  Simulation* sim = nullptr;
  uint64_t initialHash = 0;
};

// A step while paused moves the figures by one step and the count by one, reports when due,
// but its time does not count; nor does the time paused.
TEST_F(TimeControls, StepsWhilePausedAndThePauseDoNotCountInTheReport) {
  run(6);
  EXPECT_DOUBLE_EQ(lastRatio(), 6 * 0.0105 / 60.0 * 1000.0);
  ASSERT_TRUE(input(Input::Kind::kPause));
  EXPECT_FALSE(input(Input::Kind::kPause));  // already paused: nothing, not recorded
  fakeNow += 5000;
  const uint64_t before = stateHash(sim->grid);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(input(Input::Kind::kStep));
  EXPECT_EQ(sim->idleCount, 9);
  EXPECT_NE(stateHash(sim->grid), before);
  EXPECT_DOUBLE_EQ(sim->simulatedTime, 6 * 0.0105);
  EXPECT_DOUBLE_EQ(lastRatio(), 6 * 0.0105 / 60.0 * 1000.0);  // step 9 reported, unchanged
  fakeNow += 2000;
  ASSERT_TRUE(input(Input::Kind::kResume));
  run(3);
  // 9 steps' time over 90 ms of running.
  EXPECT_NEAR(lastRatio(), 9 * 0.0105 / 90.0 * 1000.0, 1e-12);
}

// Reset: every figure as at start-up, the forcing and the steps per redraw as then, nothing
// held, SCR's clock from now; the count runs on.
TEST_F(TimeControls, ResetReturnsToTheStartButTheCountRunsOn) {
  ASSERT_TRUE(input(Input::Kind::kKey, Key::kDown));
  ASSERT_TRUE(input(Input::Kind::kKey, Key::kFaster));
  Input grab;
  grab.kind = Input::Kind::kGrab;
  grab.grab = {5, kRightHand, 0.5, 0.0};
  ASSERT_TRUE(driver->input(grab));
  run(20);
  ASSERT_TRUE(input(Input::Kind::kReset));
  EXPECT_EQ(stateHash(sim->grid), initialHash);
  EXPECT_EQ(sim->flags.verticalMode, 0);
  EXPECT_EQ(sim->stepsPerRedraw, 3);
  EXPECT_FALSE(sim->holding);
  EXPECT_EQ(sim->idleCount, 20);
  EXPECT_EQ(sim->simulatedTime, 0.0);
  EXPECT_EQ(sim->startTime, static_cast<double>(fakeNow));
  Input move;
  move.kind = Input::Kind::kMove;
  EXPECT_FALSE(driver->input(move));  // nothing held any more
}

// What a session records replays to the same bits; a state that differs is said, with its line.
TEST_F(TimeControls, ARecordedSessionReplaysToTheSameStates) {
  run(5);
  ASSERT_TRUE(input(Input::Kind::kKey, Key::kRight));
  Input grab;
  grab.kind = Input::Kind::kGrab;
  grab.grab = {45, kTorso, 1.5, 0.2};
  grab.x = figureColumnX(4) + 3.0;
  grab.y = figureRowY(5) + 1.0;
  ASSERT_TRUE(driver->input(grab));
  run(7);
  Input move = grab;
  move.kind = Input::Kind::kMove;
  move.x -= 6.0;
  ASSERT_TRUE(driver->input(move));
  run(4);
  ASSERT_TRUE(input(Input::Kind::kPause));
  ASSERT_TRUE(input(Input::Kind::kStep));
  ASSERT_TRUE(input(Input::Kind::kResume));
  run(3);
  ASSERT_TRUE(input(Input::Kind::kRelease));
  ASSERT_TRUE(input(Input::Kind::kReset));
  run(2);
  const uint64_t end = stateHash(sim->grid);
  const std::string text = driver->endRecording();

  Session read;
  std::string error;
  ASSERT_TRUE(readSession(text, read, error, kJointCount)) << error << "\n" << text;
  const auto replay = [&](const Session& session) {
    SetUp();
    driver->replay(std::make_unique<std::istringstream>(sessionText(session)), false);
    for (;;) {
      if (!driver->inputsDue(error)) return false;
      if (!driver->replaying()) return true;
      if (!sim->paused) driver->step();  // paused, the single steps go on
    }
  };
  ASSERT_TRUE(replay(read)) << error;
  EXPECT_EQ(stateHash(sim->grid), end);
  EXPECT_EQ(sim->idleCount, 5 + 7 + 4 + 1 + 3 + 2);

  // The same session with the pull moved a little: the first state after it differs.
  std::string changed = text;
  const size_t at = changed.find(" move ");
  ASSERT_NE(at, std::string::npos);
  changed.insert(changed.find(' ', at + 6), "1");
  ASSERT_TRUE(readSession(changed, read, error, kJointCount)) << error;
  EXPECT_FALSE(replay(read));
  EXPECT_NE(error.find(": state 16 is "), std::string::npos) << error;
  EXPECT_NE(error.find(" in the session but "), std::string::npos) << error;
}

}  // namespace
