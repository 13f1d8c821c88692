// What drives the simulation, for the window, the page and the runner alike: the inputs (live,
// scripted or replayed, all through one path), the recording of a session, the pace against the
// wall clock (the one owner of the speed), the report, and the counts that stats and plots read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/input.h"
#include "app/pace.h"
#include "app/session_file.h"
#include "app/simulation.h"
#include "platform/clock.h"

// The counts at one moment, for --stats and what is measured over the last few seconds.
struct Sample {
  int64_t time;  // microseconds
  int64_t steps;
  int64_t frames;
};

class Driver {
 public:
  // A simulation of the given grid, stepped with report as the report's stream and clock as
  // the wall clock. Nothing runs until start.
  Driver(const SteppingOptions& options, std::ostream& report, Clock clock = clockMicros);

  Simulation& simulation() { return sim_; }
  const Simulation& simulation() const { return sim_; }
  const Pacer& pacer() const { return pacer_; }
  double speed() const { return pacer_.speed(); }

  // What the program does after an input acted (asks for a frame, wakes its loop); may be none.
  void onInputActed(void (*acted)()) { acted_ = acted; }
  // Where each piece of the recorded session's text goes as it is recorded (its first line, then
  // each line; a pointer's move that replaces the one before it at the same step comes again),
  // so that a copy of it is kept however the program ends; set before record.
  void onRecorded(void (*recorded)(const std::string& text)) { recorded_ = recorded; }

  // Inputs before the run: keys that a script presses at given steps, a session to replay
  // (which holds the simulation: live inputs do nothing until it ends; at its end the
  // simulation pauses where pauseAtReplayEnd), and a session to record into, from the state now.
  // The session's text is read line by line as the replay goes (checkSessionFile has checked
  // a file's before).
  void script(std::vector<KeyPress> presses) { presses_ = std::move(presses); }
  void replay(std::unique_ptr<std::istream> text, bool pauseAtReplayEnd);
  void record();

  // The run begins: SCR's clock and the pace start from now.
  void start();

  // An input of the user: applied where it acts (app/input.h) and no session replays; recorded
  // if recording. A replayed or scripted input takes the same path. True if it acted.
  bool input(const Input& in);
  // The input that a key makes now (the pause key toggles), as input takes it.
  Input inputOfKey(Key key) const;
  bool pressKey(Key key) { return input(inputOfKey(key)); }
  bool setSpeed(double speed);

  // The scripted keys and the session's lines due before the next step, up to and including
  // the first single step; false with a one-line message in error at a replayed state that
  // differs from the session's.
  bool inputsDue(std::string& error);
  // A scripted key or a session's line waits to be done.
  bool moreScripted() const;
  bool replaying() const { return replaying_; }

  // One idle call's step, with its report; true when a redraw is due.
  bool step() { return idleStep(sim_, report_, clock_); }

  // Paced (a speed other than as fast as it goes): whether the next step is due now, whether a
  // frame is, when the next of either is due, and an idle call's end (app/pace.h).
  bool stepDue(int64_t now) { return pacer_.stepDue(now, sim_.idleCount); }
  bool frameDue(int64_t now, bool stepWaiting) { return pacer_.frameDue(now, stepWaiting); }
  int64_t nextDue() const { return std::min(pacer_.nextDue(sim_.idleCount), pacer_.nextFrame()); }
  void idleEnded() { pacer_.idleEnded(clock_()); }

  // The program was hidden (a page in the background) and is shown again: the time hidden is
  // neither SCR's wall time nor the pace's.
  void hide();
  void show();

  // The session recorded so far, ending with the state now; and, at the end, the session with
  // its end state (recording stops).
  std::string sessionSoFar() const;
  std::string endRecording();
  bool recording() const { return recording_; }

  // "state N D": the steps taken and the hash of every figure's state, as a session records it.
  std::string stateLine() const;

  // The counts now, kept every half second for the last few seconds, with frames as the frames
  // drawn so far; and --stats' line from them: frames a second, SCR and the rate of physics'
  // own time against the wall clock (1 at real time) over the last five seconds, frames and
  // steps in all.
  void sample(int64_t frames);
  bool writeStats(std::FILE* out, int64_t frames);

 private:
  bool apply(const Input& in);
  void recordStateNow();
  void recordedLast();
  void recordInputNow(const Input& in);
  bool peekLine(std::string& error);

  Simulation sim_;
  std::ostream& report_;
  Clock clock_;
  Pacer pacer_;
  void (*acted_)() = nullptr;
  void (*recorded_)(const std::string& text) = nullptr;

  std::vector<KeyPress> presses_;
  size_t nextPress_ = 0;
  std::unique_ptr<std::istream> replayText_;
  std::unique_ptr<SessionReader> reader_;
  SessionLine pending_;  // the next line, read ahead
  bool hasPending_ = false;
  bool replayAtEnd_ = false;
  bool replaying_ = false;
  bool pauseAtReplayEnd_ = false;
  Session session_;  // recorded
  bool recording_ = false;
  int64_t hiddenAt_ = 0;  // microseconds
  std::deque<Sample> samples_;
};
