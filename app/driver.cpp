/*
 * Drives one Simulation for every front end. Each input, whether typed, scripted with --key or
 * replayed from a session, goes through apply, which records it when recording, hands it to the
 * simulation and re-anchors the Pacer as needed. A replay is read one line ahead through a
 * SessionReader that borrows the stream in replayText_, and each state line is checked against the
 * live state hash. The calls go: the constructor, then script, replay or record, then start, then
 * inputsDue before each step.
 */
#include "app/driver.h"

#include <sstream>

#include "app/model_file.h"
#include "dynamics/time_step.h"

Driver::Driver(const SteppingOptions& options, std::ostream& report, Clock clock)
    : sim_(options), report_(report), clock_(clock) {
  initialiseFigures(sim_);
}

void Driver::replay(std::unique_ptr<std::istream> text, bool pauseAtReplayEnd) {
  replayText_ = std::move(text);
  // The reader refers to *replayText_, so the stream is stored first and must outlive the reader.
  reader_ = std::make_unique<SessionReader>(*replayText_, sim_.grid.bodies);
  Session head;
  std::string error;
  reader_->readHeader(head, error);  // a bad one shows at the first line
  hasPending_ = false;
  replayAtEnd_ = false;
  replaying_ = true;
  pauseAtReplayEnd_ = pauseAtReplayEnd;
}

bool Driver::peekLine(std::string& error) {
  // Reads at most one line ahead: once a line is pending or the end has been seen, further calls
  // return true without reading. Only a bad line gives false.
  if (hasPending_ || replayAtEnd_) return true;
  switch (reader_->next(pending_, error)) {
    case SessionReader::Read::kLine:
      hasPending_ = true;
      return true;
    case SessionReader::Read::kEnd:
      replayAtEnd_ = true;
      return true;
    case SessionReader::Read::kBad:
      break;
  }
  return false;
}

void Driver::record() {
  session_.side = sim_.grid.side;
  session_.table = sineTableName();
  session_.model = modelIdentity(sim_.options.fileModel.get());
  session_.spread = sim_.options.spread;
  session_.lines.clear();
  recording_ = true;
  if (recorded_ != nullptr) recorded_(sessionHead(session_));
  recordStateNow();
}

void Driver::start() {
  sim_.startTime = millisOf(clock_);
  pacer_.anchor(clock_(), sim_.idleCount);
}

void Driver::recordStateNow() {
  if (!recording_) return;
  recordState(session_, sim_.idleCount, stateHash(sim_.grid));
  recordedLast();
}

void Driver::recordedLast() {
  if (recorded_ != nullptr) recorded_(sessionLineText(session_.lines.back()));
}

void Driver::recordInputNow(const Input& in) {
  if (!recording_) return;
  recordInput(session_, sim_.idleCount, in);
  recordedLast();
}

bool Driver::apply(const Input& in) {
  using Kind = Input::Kind;
  if (in.kind == Kind::kSpeed) {
    // A speed equal to the current one is not an input, so nothing is recorded and acted_ is not
    // called.
    if (in.speed == pacer_.speed()) return false;
    recordInputNow(in);
    pacer_.setSpeed(in.speed, clock_(), sim_.idleCount);
  } else {
    if (!inputActs(sim_, in)) return false;
    // The input before the steps it comes before; the state after a pause, a step or a reset.
    recordInputNow(in);
    applyInput(sim_, in, report_, clock_);
    if (in.kind == Kind::kPause || in.kind == Kind::kStep || in.kind == Kind::kReset) {
      recordStateNow();
    }
    // The clock starts again from now.
    if (in.kind == Kind::kResume || in.kind == Kind::kReset) {
      pacer_.anchor(clock_(), sim_.idleCount);
    }
  }
  if (acted_ != nullptr) acted_();
  return true;
}

bool Driver::input(const Input& in) {
  // During a replay, live inputs are refused outright, so only replayed lines change the
  // simulation.
  return !replaying_ && apply(in);
}

bool Driver::setSpeed(double speed) {
  Input in;
  in.kind = Input::Kind::kSpeed;
  in.speed = speed;
  return input(in);
}

Input Driver::inputOfKey(Key key) const {
  Input input;
  input.key = key;
  switch (key) {
    case Key::kPause:
      input.kind = sim_.paused ? Input::Kind::kResume : Input::Kind::kPause;
      break;
    case Key::kStep:
      input.kind = Input::Kind::kStep;
      break;
    case Key::kReset:
      input.kind = Input::Kind::kReset;
      break;
    default:
      input.kind = Input::Kind::kKey;
      break;
  }
  return input;
}

bool Driver::inputsDue(std::string& error) {
  if (!replaying_) {
    // A step is 1-based for the idle call it comes before. With idleCount 4, a press at step 5 is
    // due now, and so is any earlier step not yet done.
    while (nextPress_ < presses_.size() && presses_[nextPress_].step <= sim_.idleCount + 1) {
      const Key key = presses_[nextPress_++].key;
      apply(inputOfKey(key));
      if (key == Key::kStep) break;  // the lines after it are due after the step
    }
    return true;
  }
  for (;;) {
    if (!peekLine(error)) return false;
    // Only lines of the current idleCount are due; a later line stays pending for a later call.
    if (replayAtEnd_ || pending_.step != sim_.idleCount) break;
    hasPending_ = false;
    const SessionLine& line = pending_;
    if (!line.isState) {
      apply(line.input);
      if (line.input.kind != Input::Kind::kStep) continue;
      // The lines after a single step are due after it; the session may end with it.
      if (!peekLine(error)) return false;
      break;
    }
    const uint64_t hash = stateHash(sim_.grid);
    if (hash != line.hash) {
      error = "line " + std::to_string(line.lineNumber) + ": state " + std::to_string(line.step) +
              " is " + hexHash(line.hash) + " in the session but " + hexHash(hash) + " here";
      return false;
    }
  }
  if (replayAtEnd_) {
    replaying_ = false;
    // The reader is released before the stream it reads from.
    reader_.reset();
    replayText_.reset();
    if (pauseAtReplayEnd_) {
      Input pause;
      pause.kind = Input::Kind::kPause;
      apply(pause);
    }
  }
  return true;
}

bool Driver::moreScripted() const {
  return replaying_ ||
         (nextPress_ < presses_.size() && presses_[nextPress_].step <= sim_.idleCount + 1);
}

void Driver::hide() {
  hiddenAt_ = clock_();
}

void Driver::show() {
  // hiddenAt_ is in microseconds and millisOf gives milliseconds. Hidden at 2,000,000 us and shown
  // at 5,000 ms adds 3,000 ms to both the SCR start and the pause time, so neither counts the
  // hidden span.
  const double hidden = millisOf(clock_) - static_cast<double>(hiddenAt_ / 1000);
  sim_.startTime = sim_.startTime + hidden;
  sim_.pausedAt = sim_.pausedAt + hidden;
  pacer_.anchor(clock_(), sim_.idleCount);
}

std::string Driver::sessionSoFar() const {
  // Works on a copy so the recording itself gains no state line; endRecording adds that line for
  // real.
  Session copy = session_;
  recordState(copy, sim_.idleCount, stateHash(sim_.grid));
  return sessionText(copy);
}

std::string Driver::endRecording() {
  recordStateNow();
  recording_ = false;
  return sessionText(session_);
}

std::string Driver::stateLine() const {
  return "state " + std::to_string(sim_.idleCount) + " " + hexHash(stateHash(sim_.grid));
}

void Driver::sample(int64_t frames) {
  const int64_t now = clock_();
  // At most one sample is taken per half second and twelve are kept, which gives about six seconds
  // of history.
  if (!samples_.empty() && now - samples_.back().time < 500'000) return;
  samples_.push_back({now, sim_.idleCount, frames});
  while (samples_.size() > 12) samples_.pop_front();
}

bool Driver::writeStats(std::FILE* out, int64_t frames) {
  sample(frames);
  const Sample& last = samples_.back();
  const Sample* first = &samples_.front();
  for (const Sample& s : samples_) {
    // Picks the newest sample at least five seconds before the last. With samples every 0.5 s from
    // 0 to 5.5 s, that is the one at 0.5 s, an exact five-second window; with less history, the
    // oldest sample is used.
    if (last.time - s.time >= 5'000'000) first = &s;
  }
  const double seconds = static_cast<double>(last.time - first->time) / 1e6;
  // A single sample gives zero seconds, so every rate prints as 0 rather than dividing by zero.
  const double fps =
      seconds > 0.0 ? static_cast<double>(last.frames - first->frames) / seconds : 0.0;
  const double steps = static_cast<double>(last.steps - first->steps);
  const double scr = seconds > 0.0 ? steps * kTimeStep / seconds : 0.0;
  const double physics = seconds > 0.0 ? steps * kPhysicsPerStep / seconds : 0.0;
  std::fprintf(out,
               "frames_per_second %.2f scr_last_seconds %.4f physics_rate_last_seconds %.4f "
               "seconds %.2f frames %lld steps %lld\n",
               fps, scr, physics, seconds, static_cast<long long>(frames),
               static_cast<long long>(sim_.idleCount));
  return true;
}
