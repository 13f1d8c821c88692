#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/figure_grid.h"
#include "app/model_file.h"
#include "app/session_file.h"
#include "app/simulation.h"
#include "app/trace.h"
#include "numerics/sine_table.h"
#include "runner/runner_options.h"
#include "stepping/batch.h"
#include "tests/core/address_space.h"
#include "tests/test_folder.h"

namespace {

bool parse(std::vector<std::string> args, RunnerOptions& options, std::string& error) {
  args.insert(args.begin(), "figures-headless");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return parseRunnerOptions(static_cast<int>(args.size()), argv.data(), options, error);
}

TEST(RunnerOptions, ParsesStepsKeysDumpAndQuiet) {
  RunnerOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--key", "5:left", "--steps", "10", "--key", "5:slower", "--key=10:down",
                     "--dump", "-", "--quiet"},
                    o, error))
      << error;
  EXPECT_EQ(o.steps, 10);
  ASSERT_EQ(o.keys.size(), 3u);
  EXPECT_EQ(o.keys[0].step, 5);
  EXPECT_EQ(o.keys[0].key, Key::kLeft);
  EXPECT_EQ(o.keys[1].key, Key::kSlower);
  EXPECT_EQ(o.keys[2].step, 10);
  EXPECT_EQ(o.keys[2].key, Key::kDown);
  EXPECT_EQ(o.dumpPath, "-");
  EXPECT_TRUE(o.quiet);

  ASSERT_TRUE(parse({}, o, error));
  EXPECT_EQ(o.steps, 3000);
  EXPECT_TRUE(o.keys.empty());
  EXPECT_FALSE(o.quiet);
}

TEST(RunnerOptions, KeysArePressedInStepOrderThoseOfAStepAsGiven) {
  RunnerOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--key", "50:left", "--key", "10:right", "--key", "10:down", "--key", "30:up",
                     "--key", "10:left"},
                    o, error))
      << error;
  const KeyPress expected[] = {
      {10, Key::kRight}, {10, Key::kDown}, {10, Key::kLeft}, {30, Key::kUp}, {50, Key::kLeft}};
  ASSERT_EQ(o.keys.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(o.keys[i].step, expected[i].step) << i;
    EXPECT_EQ(o.keys[i].key, expected[i].key) << i;
  }
}

TEST(RunnerOptions, ParsesLanesThreadsAndGrid) {
  RunnerOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--lanes", "2", "--threads", "3", "--grid", "1000"}, o, error)) << error;
  EXPECT_EQ(o.stepping.lanes, 2);
  EXPECT_EQ(o.stepping.threads, 3);
  EXPECT_EQ(o.stepping.side, 1000);
  ASSERT_TRUE(parse({}, o, error));
  EXPECT_EQ(o.stepping.lanes, 0);  // the widest the processor runs
  EXPECT_EQ(o.stepping.side, 10);
  EXPECT_EQ(o.stepping.kernel, Kernel::kSpecialised);
  ASSERT_TRUE(parse({"--kernel", "generic"}, o, error)) << error;
  EXPECT_EQ(o.stepping.kernel, Kernel::kGeneric);
}

TEST(RunnerOptions, BadArgumentsAreNamedWithWhatIsWrong) {
  struct Case {
    std::vector<std::string> args;
    std::string named, reason;
  };
  const Case cases[] = {
      {{"--bogus"}, "'--bogus'", "unknown option"},
      {{"-x"}, "'-x'", "unknown option"},
      {{"-xy"}, "'-xy'", "unknown option"},
      {{"--steps", "5", "-q"}, "'-q'", "unknown option"},
      {{"--quiet=1"}, "--quiet", "takes no value, not '1'"},
      {{"--help=yes"}, "--help", "takes no value, not 'yes'"},
      {{"--grid", "5", "--threads", "x"}, "--threads", "whole number, not 'x'"},
      {{"--steps"}, "--steps", "missing value"},
      {{"--steps", "ten"}, "'ten'", "whole number"},
      {{"--steps", "-5"}, "-5", "out of range"},
      {{"--steps", "12abc"}, "'12abc'", "whole number"},
      {{"--steps", "99999999999999999999"}, "99999999999999999999", "out of range"},
      {{"--key", "3:sideways"}, "'sideways'", "unknown key"},
      {{"--key", "left"}, "'left'", "STEP:KEY"},
      {{"--key", "x:left"}, "'x'", "not a whole number"},
      {{"--key", "-1:left"}, "-1", "outside 1..3000"},
      {{"--steps", "10", "--key", "11:up"}, "11", "outside 1..10"},
      {{"--key", "0:up"}, "0", "outside 1..3000"},
      {{"--dump"}, "--dump", "missing value"},
      {{"--dump", ""}, "--dump", "file name"},
      {{"extra"}, "'extra'", "unexpected argument"},
      {{"--lanes", "3"}, "--lanes '3'", "not a lane width"},
      {{"--lanes", "16"}, "--lanes '16'", "out of range"},
      {{"--threads", "0"}, "--threads '0'", "out of range"},
      {{"--grid", "0"}, "--grid '0'", "out of range"},
      {{"--grid", "1001"}, "--grid '1001'", "out of range"},
      {{"--grid", "ten"}, "'ten'", "whole number"},
      {{"--kernel", "fast"}, "--kernel 'fast'", "unknown kernel"},
      {{"--kernel"}, "--kernel", "missing value"},
      {{"--replay", "s.txt", "--steps", "5"}, "--steps", "cannot go with --replay"},
      {{"--key", "3:left", "--replay", "s.txt"}, "--key", "cannot go with --replay"},
      {{"--replay", "s.txt", "--grid", "5"}, "--grid", "cannot go with --replay"},
      {{"--replay", ""}, "--replay", "session file"},
  };
  for (const Case& c : cases) {
    RunnerOptions o;
    std::string error;
    SCOPED_TRACE(testing::PrintToString(c.args));
    EXPECT_FALSE(parse(c.args, o, error));
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

struct Outcome {
  int status;
  std::string out, err;
};

// text as one word of the shell, whatever it holds (a space, a quote).
std::string shellWord(const std::string& text) {
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// The runner, as a word of the shell.
const std::string kHeadless = shellWord(FIGURES_HEADLESS);

// Runs the runner with args, after prefix (shell words, such as a limit) where one is given.
Outcome runHeadless(const std::string& args, const std::string& prefix = "") {
  // One file per test process: ctest runs the tests of this file in parallel.
  const std::string errPath = testFolder() / "headless_stderr.txt";
  const std::string command = prefix + kHeadless + " " + args + " 2>" + shellWord(errPath);
  Outcome run{};
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  run.status = WEXITSTATUS(pclose(pipe));
  std::ifstream err(errPath);
  run.err.assign(std::istreambuf_iterator<char>(err), {});
  return run;
}

TEST(HeadlessRunner, BadArgumentsExitWithStatusTwoAndRunNothing) {
  const std::string dump = testFolder() / "never_written.txt";
  std::remove(dump.c_str());
  const char* cases[] = {"--unknown",   "--steps",      "--steps -1",
                         "--steps abc", "--key 1:jump", "--steps 5 --key 6:left"};
  for (const char* args : cases) {
    const Outcome run = runHeadless(std::string(args) + " --dump " + dump);
    SCOPED_TRACE(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("figures-headless: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("usage: figures-headless"), std::string::npos);
    EXPECT_FALSE(std::ifstream(dump).good());
  }
}

// --- replaying sessions ---------------------------------------------------------------------

// A session of this build's sine table, with the given lines.
std::string writeSession(const std::string& name, const std::string& lines) {
  buildSineTable(kSineTableSize);
  const std::string path = testFolder() / name;
  std::ofstream(path) << "figures-session 1 side 10 table " << sineTableName() << "\n" << lines;
  return path;
}

const std::string kPulls =
    "20 key left\n35 grab 45 9 0.5 0.1 -2 1\n40 move 5 -3\n60 move 12 4\n61 pause\n"
    "61 step\n62 step\n63 resume\n80 release\n90 grab 3 0 2 0 -20 -20\n100 reset\n"
    "101 key down\n120 key faster\n";

// The summary's last line is the state reached; a session that records it replays to it; one
// that records another says where, with both, and fails.
TEST(Replay, EndsWithTheStateAndChecksEveryStateOnTheWay) {
  const Outcome first =
      runHeadless("--replay " + writeSession("pulls.txt", kPulls + "160 key up\n"));
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string state = first.out.substr(first.out.rfind("state "));
  EXPECT_EQ(state.rfind("state 160 ", 0), 0u) << first.out;
  EXPECT_EQ(std::count(state.begin(), state.end(), '\n'), 1) << state;
  EXPECT_NE(first.out.find("idle calls 160, figures 100"), std::string::npos) << first.out;

  const Outcome checked = runHeadless("--replay " + writeSession("checked.txt", kPulls + state));
  EXPECT_EQ(checked.status, 0) << checked.err;
  EXPECT_EQ(checked.out.substr(checked.out.rfind("state ")), state);

  std::string wrong = state;
  wrong[wrong.size() - 2] = wrong[wrong.size() - 2] == '0' ? '1' : '0';
  const Outcome differs = runHeadless("--replay " + writeSession("wrong.txt", kPulls + wrong));
  EXPECT_EQ(differs.status, 1);
  EXPECT_NE(differs.err.find("line 15: state 160 is " + wrong.substr(10, 16) +
                             " in the session but " + state.substr(10, 16) + " here"),
            std::string::npos)
      << differs.err;
  EXPECT_EQ(std::count(differs.err.begin(), differs.err.end(), '\n'), 1) << differs.err;
}

// A session recorded once and kept (keys, a pull, pause, single steps, a speed, reset) replays
// to every state it recorded, at every width: what it checks is what stored sessions and other
// machines' files depend on, the state's digest as well as the trajectory. It is of the C
// library's sine table of the machines this project is built on; another table skips it.
TEST(Replay, AStoredSessionReplaysToItsRecordedStates) {
  // The table's entries hashed here (FNV-1a over each double's bytes, least significant first),
  // apart from the program's own digest, which the replay checks.
  buildSineTable(kSineTableSize);
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (int32_t i = 0; i < sineTable.count; ++i) {
    uint64_t bits = 0;
    std::memcpy(&bits, &sineTable.entries[i], sizeof bits);
    for (int byte = 0; byte < 8; ++byte) {
      hash ^= (bits >> (8 * byte)) & 0xff;
      hash *= 0x100000001b3ULL;
    }
  }
  if (std::string(sineTableKind()) != "library" || hash != 0x0da0433b7de901c7ULL) {
    GTEST_SKIP() << "this build's sine table is not the one the session was recorded with";
  }
  for (int lanes : {1, 2, 4, 8}) {
    if (!lanesSupported(lanes)) continue;
    const Outcome run = runHeadless("--replay " + shellWord(FIGURES_STORED_SESSION) + " --lanes " +
                                    std::to_string(lanes));
    ASSERT_EQ(run.status, 0) << lanes << " lanes: " << run.err;
    EXPECT_NE(run.out.find("\nstate 200 fe5d68680f65b57b\n"), std::string::npos) << run.out;
  }
}

// A held figure's pull gives the same dump at every width, kernel and thread count.
TEST(Replay, AHeldFigureDumpsTheSameBytesEverywhere) {
  const std::string session = writeSession("dumps.txt", kPulls);
  const Outcome reference = runHeadless("--replay " + session +
                                        " --quiet --dump - --lanes 1 --threads 1 --kernel generic");
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_EQ(std::count(reference.out.begin(), reference.out.end(), '\n'), 100);
  for (int lanes : {1, 2, 4, 8}) {
    if (!lanesSupported(lanes)) continue;
    for (const char* kernel : {"generic", "specialised"}) {
      for (int threads : {1, 3}) {
        const std::string args = " --lanes " + std::to_string(lanes) + " --kernel " + kernel +
                                 " --threads " + std::to_string(threads);
        const Outcome run = runHeadless("--replay " + session + " --quiet --dump -" + args);
        EXPECT_EQ(run.status, 0) << args;
        EXPECT_TRUE(run.out == reference.out) << args;
      }
    }
  }
}

// A session that cannot be replayed runs nothing, and says so at once: a bad line, another sine
// table (its name quoted, escapes and all), no file, a folder, a device, a file too large, and
// sessions that ask for more steps or work than a replay takes.
TEST(Replay, ASessionThatCannotBeReplayedRunsNothing) {
  const std::string dump = testFolder() / "never_written.txt";
  std::remove(dump.c_str());
  const std::string otherTable = testFolder() / "other_table.txt";
  std::ofstream(otherTable) << "figures-session 1 side 10 table exact 0123456789abcdef\n";
  const std::string escapes = testFolder() / "escapes.txt";
  std::ofstream(escapes) << "figures-session 1 side 10 table \x1b[31m 0123456789abcdef\n";
  const std::string huge = testFolder() / "huge.txt";
  std::filesystem::resize_file(writeSession("huge.txt", ""), (int64_t{64} << 20) + 1);
  const struct {
    std::string session, said;
  } cases[] = {
      {writeSession("bad.txt", "5 key left\n7 move 1 2\n"),
       "figures-headless: session '" + testFolder().string() +
           "/bad.txt', line 3: move with no figure held"},
      {otherTable, "was recorded with the sine table 'exact 0123456789abcdef', this build has '"},
      {testFolder() / "missing.txt", "cannot read the session"},
      {escapes, "sine table '\\x1b[31m 0123456789abcdef', this build has '"},
      {testFolder(), "' is a folder, not a session file"},
      {"/dev/zero", "session '/dev/zero' is not a regular file"},
      {huge, "/huge.txt' is 67108865 bytes, more than a session may have (64 MiB)"},
      {writeSession("far.txt", "5 key left\n9223372036854775807 key right\n"),
       "/far.txt', line 3: step 9223372036854775807 is beyond the most a replay takes"},
      {writeSession("long.txt", "999999999 key right\n"),
       "/long.txt', line 2: 999999999 steps and 0 resets, single steps and states of 100 figures "
       "are more work than a replay takes (1e10 figure-steps)"},
  };
  for (const auto& c : cases) {
    const Outcome run = runHeadless("--replay " + shellWord(c.session) + " --dump " + dump);
    EXPECT_EQ(run.status, 2) << c.session;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_FALSE(std::ifstream(dump).good());
  }
}

TEST(HeadlessRunner, UnwritableDumpFailsBeforeRunning) {
  const Outcome run = runHeadless("--steps 3 --dump /nonexistent-folder/state.txt");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("/nonexistent-folder/state.txt"), std::string::npos);
}

// Parses a dump: 100 lines of 26 numbers.
std::vector<std::vector<double>> readDump(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<double> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ' ')) row.push_back(std::strtod(field.c_str(), nullptr));
    rows.push_back(row);
  }
  return rows;
}

TEST(HeadlessRunner, ReportsAndDumpsTheSameStateAsTheSimulation) {
  const std::string dump = testFolder() / "state.txt";
  const Outcome run =
      runHeadless("--steps 30 --key 4:left --key 4:down --key 20:up --dump " + dump);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Ten report lines, then the summary.
  std::istringstream lines(run.out);
  std::string line;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line.rfind("SCR=", 0), 0u) << line;
  }
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line.rfind("idle calls 30, figures 100, lanes ", 0), 0u) << line;
  EXPECT_NE(line.find(", simulated 0.3150 s"), std::string::npos) << line;

  std::ifstream file(dump);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  const auto rows = readDump(text);
  ASSERT_EQ(rows.size(), 100u);

  // The same run in this process, through the same code.
  auto* sim = new Simulation;
  initialiseFigures(*sim);
  std::ostream silent(nullptr);
  for (int call = 1; call <= 30; ++call) {
    if (call == 4) {
      applyKey(sim->flags, Key::kLeft);
      applyKey(sim->flags, Key::kDown);
    }
    if (call == 20) applyKey(sim->flags, Key::kUp);
    idleStep(*sim, silent, clockMicros);
  }
  for (int f = 0; f < kFigureCount; ++f) {
    ASSERT_EQ(rows[f].size(), 26u) << f;
    for (int k = 0; k < kJointCount; ++k) {
      EXPECT_EQ(rows[f][k], sim->grid.angles[f][k]);
      EXPECT_EQ(rows[f][13 + k], sim->grid.momenta[f][k]);
    }
  }
  delete sim;
}

TEST(HeadlessRunner, QuietDumpToStandardOutputIsTheStateAlone) {
  const Outcome run = runHeadless("--steps 3 --quiet --dump -");
  ASSERT_EQ(run.status, 0);
  const auto rows = readDump(run.out);
  ASSERT_EQ(rows.size(), 100u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 26u);
}

// Keys given out of step order are pressed in step order, not dropped.
TEST(HeadlessRunner, KeysGivenOutOfOrderArePressedAtTheirSteps) {
  const std::string run = "--steps 80 --quiet --dump -";
  const Outcome inOrder = runHeadless(run + " --key 10:right --key 50:left");
  const Outcome outOfOrder = runHeadless(run + " --key 50:left --key 10:right");
  const Outcome lateOnly = runHeadless(run + " --key 50:left");
  ASSERT_EQ(inOrder.status, 0) << inOrder.err;
  ASSERT_EQ(outOfOrder.status, 0) << outOfOrder.err;
  EXPECT_TRUE(outOfOrder.out == inOrder.out);
  EXPECT_FALSE(outOfOrder.out == lateOnly.out);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// The dump is the same text whatever the lane width, thread count and kernel, and a bigger
// grid holds the 10 by 10 grid's figures at their own places.
TEST(HeadlessRunner, DumpsAreTheSameBytesOnEveryWidthThreadCountKernelAndGrid) {
  const std::string run =
      "--steps 300 --quiet --dump - --key 40:left --key 150:down --key 220:right";
  const Outcome reference = runHeadless(run + " --lanes 1 --threads 1 --kernel generic");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const auto expected = lines(reference.out);
  ASSERT_EQ(expected.size(), 100u);
  for (int lanes : {1, 2, 4, 8}) {
    if (!lanesSupported(lanes)) continue;
    for (int threads : {1, 2}) {
      for (const char* kernel : {"generic", "specialised"}) {
        const std::string options = " --lanes " + std::to_string(lanes) + " --threads " +
                                    std::to_string(threads) + " --kernel " + kernel;
        SCOPED_TRACE(options);
        const Outcome same = runHeadless(run + options);
        ASSERT_EQ(same.status, 0) << same.err;
        EXPECT_TRUE(same.out == reference.out);
        const Outcome bigger = runHeadless(run + options + " --grid 13");
        ASSERT_EQ(bigger.status, 0) << bigger.err;
        const auto big = lines(bigger.out);
        ASSERT_EQ(big.size(), 169u);
        for (int i = 0; i < 10; ++i) {
          for (int j = 0; j < 10; ++j) EXPECT_EQ(big[13 * i + j], expected[10 * i + j]) << i << j;
        }
      }
    }
  }
}

// Any thread count gives the same dump, including more threads than processors and than
// batches (which the runner caps), with one lane (100 batches) and the widest lanes.
TEST(HeadlessRunner, DumpsAreTheSameBytesOnAnyThreadCount) {
  const std::string run = "--steps 200 --quiet --dump - --key 30:right --key 120:down";
  for (int lanes : {1, widestLanes()}) {
    const std::string width = " --lanes " + std::to_string(lanes);
    const Outcome reference = runHeadless(run + width + " --threads 1");
    ASSERT_EQ(reference.status, 0) << reference.err;
    for (int threads : {2, 3, 8, 64}) {
      SCOPED_TRACE(testing::Message() << lanes << " lanes, " << threads << " threads");
      const Outcome same = runHeadless(run + width + " --threads " + std::to_string(threads));
      ASSERT_EQ(same.status, 0) << same.err;
      EXPECT_TRUE(same.out == reference.out);
    }
  }
}

// The runner in a child confined to one processor; what it printed and how often it was
// switched out.
struct PinnedRun {
  std::string out;
  long switches = 0;
  int status = -1;
};

PinnedRun runPinned(const std::vector<std::string>& args) {
  const std::string outPath = testFolder() / "pinned_out.txt";
  PinnedRun run;
  const pid_t child = fork();
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(120);
    if (!freopen(outPath.c_str(), "w", stdout)) _exit(121);
    std::vector<char*> argv{const_cast<char*>(FIGURES_HEADLESS)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(FIGURES_HEADLESS, argv.data());
    _exit(122);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.switches = usage.ru_nvcsw + usage.ru_nivcsw;
  std::ifstream in(outPath);
  run.out.assign(std::istreambuf_iterator<char>(in), {});
  std::remove(outPath.c_str());
  return run;
}

// On one processor the runner steps on one thread by default, and threads beyond the
// processors wait asleep instead of taking turns with the one that steps: far fewer switches
// than idle calls.
TEST(HeadlessRunner, OnOneProcessorExtraThreadsStayOutOfTheWay) {
  const PinnedRun byDefault = runPinned({"--steps", "30"});
  ASSERT_EQ(byDefault.status, 0);
  EXPECT_NE(byDefault.out.find(", threads 1, "), std::string::npos) << byDefault.out;

  const PinnedRun crowded =
      runPinned({"--steps", "3000", "--lanes", "1", "--threads", "64", "--quiet"});
  ASSERT_EQ(crowded.status, 0);
  EXPECT_LT(crowded.switches, 3000);
}

// A thread that cannot be started (here: no address space left for its stack) costs the run
// nothing but that thread: one line says so, and the dump is that of one thread.
TEST(HeadlessRunner, ThreadsThatCannotStartLeaveTheRunOnFewer) {
  if (const char* why = whyAddressSpaceLimitsFail()) GTEST_SKIP() << why;
  const std::string run = "--steps 20 --quiet --lanes 1 --grid 20 --dump -";
  const Outcome reference = runHeadless(run + " --threads 1");
  ASSERT_EQ(reference.status, 0) << reference.err;
  const Outcome limited = runHeadless(run + " --threads 300", "ulimit -v 600000 && exec ");
  ASSERT_EQ(limited.status, 0) << limited.err;
  EXPECT_TRUE(limited.out == reference.out);
  EXPECT_EQ(limited.err.rfind("figures-headless: could start only ", 0), 0u) << limited.err;
  EXPECT_NE(limited.err.find(" of 300 stepping threads ("), std::string::npos) << limited.err;
  EXPECT_EQ(std::count(limited.err.begin(), limited.err.end(), '\n'), 1) << limited.err;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Runs a shell command line; returns its exit status.
int shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class HeadlessOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testFolder() / "headless_outputs";
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    dump_ = folder_ + "/state.txt";
    err_ = folder_ + "/err.txt";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Nothing but the dump itself is left in the folder: no temporary file.
  void expectOnlyTheDump() {
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "state.txt" || name == "err.txt" || name == "out.txt") << name;
    }
  }
  std::string folder_, dump_, err_;
  const std::string binary_ = kHeadless;
};

TEST_F(HeadlessOutputs, AnInterruptedRunLeavesTheOldDumpByteForByte) {
  std::ofstream(dump_) << "the previous dump\n";
  const int status = shell(binary_ + " --steps 100000000 --quiet --dump " + dump_ +
                           " & sleep 0.5; kill -TERM $!; wait $!");
  EXPECT_EQ(status, 128 + SIGTERM);
  EXPECT_EQ(readFile(dump_), "the previous dump\n");
  expectOnlyTheDump();
}

// The runner started with args (words), its dump's write waiting at the tests' gate (a FIFO in
// the folder) with its content written and not yet named; then the test acts, and opens the
// gate. Returns the runner's process id; the gate is open once write(gate) is called.
struct GatedRun {
  pid_t pid = -1;
  int gate = -1;
};
GatedRun startGated(const std::string& folder, const std::vector<std::string>& args,
                    const std::vector<std::string>& prefix = {}) {
  const std::string gate = folder + "/gate";
  unlink(gate.c_str());
  EXPECT_EQ(mkfifo(gate.c_str(), 0666), 0);
  GatedRun run;
  run.pid = fork();
  if (run.pid == 0) {
    setenv("FIGURES_WRITE_GATE", gate.c_str(), 1);
    std::vector<std::string> words = prefix;
    words.push_back(FIGURES_HEADLESS);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // Opening for writing waits until the runner opens it for reading: it is then at the gate.
  run.gate = open(gate.c_str(), O_WRONLY);
  EXPECT_GE(run.gate, 0);
  unlink(gate.c_str());
  return run;
}
int finishGated(GatedRun& run) {
  if (run.gate >= 0) {
    [[maybe_unused]] const ssize_t sent = write(run.gate, "x", 1);
    close(run.gate);
  }
  int status = 0;
  waitpid(run.pid, &status, 0);
  return status;
}

// A signal that comes while the dump is being written, its content written and not yet named:
// SIGTERM waits until the new dump is complete and named; SIGKILL leaves the old dump, and the
// unnamed file it was writing leaves nothing behind.
TEST_F(HeadlessOutputs, ASignalDuringTheWriteLeavesNoTemporaryFile) {
  if (!FIGURES_TEST_SEAMS) GTEST_SKIP() << "built without the tests' seams (FIGURES_TEST_SEAMS)";
  std::signal(SIGPIPE, SIG_IGN);  // the gate of a killed runner has no reader
  for (const int signal : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    std::ofstream(dump_) << "the previous dump\n";
    GatedRun run = startGated(folder_, {"--steps", "3", "--quiet", "--dump", dump_});
    kill(run.pid, signal);
    const int status = finishGated(run);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "wait status " << status;
    if (signal == SIGTERM) {
      EXPECT_EQ(lines(readFile(dump_)).size(), 100u);
    } else {
      EXPECT_EQ(readFile(dump_), "the previous dump\n");
    }
    expectOnlyTheDump();
  }
}

// A named pipe is checked without being opened, so that a reader waiting on it receives the
// whole dump instead of an early end.
TEST_F(HeadlessOutputs, AReaderOnANamedPipeReceivesTheWholeDump) {
  const std::string pipe = folder_ + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const int status = shell("cat " + pipe + " >" + dump_ + " & timeout 20 " + binary_ +
                           " --steps 30 --quiet --dump " + pipe + "; s=$?; wait; exit $s");
  EXPECT_EQ(status, 0);
  const auto rows = readDump(readFile(dump_));
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows.back().size(), 26u);
}

TEST_F(HeadlessOutputs, AClosedStandardOutputNeverReceivesTheReport) {
  const int status = shell(binary_ + " --steps 30 --dump " + dump_ + " >&- 2>" + err_);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(lines(readFile(dump_)).size(), 100u);
  EXPECT_EQ(readDump(readFile(dump_)).front().size(), 26u);
  EXPECT_EQ(readFile(err_), "figures-headless: the report was lost: standard output is closed\n");
}

TEST_F(HeadlessOutputs, AReaderThatGoesAwayDoesNotCostTheDump) {
  // head takes two lines and leaves while the report (far more than a pipe holds) goes on; the
  // run completes, writes its dump and says that the report was lost.
  std::ofstream(dump_) << "the previous dump\n";
  shell(binary_ + " --steps 60000 --grid 1 --dump " + dump_ + " 2>" + err_ +
        " | head -n 2 >/dev/null");
  const auto rows = readDump(readFile(dump_));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].size(), 26u);
  EXPECT_EQ(readFile(err_), "figures-headless: the report was lost: standard output failed\n");
  expectOnlyTheDump();
}

TEST_F(HeadlessOutputs, AFullReportStreamFailsTheRunButKeepsTheDump) {
  const int status = shell(binary_ + " --steps 30 --dump " + dump_ + " >/dev/full 2>" + err_);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(lines(readFile(dump_)).size(), 100u);
  EXPECT_NE(readFile(err_).find("the report was lost"), std::string::npos);
}

TEST_F(HeadlessOutputs, HelpGoesToStandardOutput) {
  const Outcome run = runHeadless("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: figures-headless", 0), 0u);
  EXPECT_EQ(run.err, "");
}

TEST_F(HeadlessOutputs, SummariesWithoutAMeasurableTimeSaySoInsteadOfNaN) {
  const Outcome none = runHeadless("--steps 0");
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.out.find("idle calls 0, figures 100"), std::string::npos) << none.out;
  EXPECT_NE(none.out.find("nothing simulated"), std::string::npos) << none.out;
  for (const Outcome& run : {none, runHeadless("--steps 1"), runHeadless("--steps 2 --grid 1")}) {
    EXPECT_EQ(run.out.find("nan"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("ratio inf"), std::string::npos) << run.out;
  }
}

TEST_F(HeadlessOutputs, AnUnwritableDumpSaysWhyAndRunsNothing) {
  struct Case {
    std::string path, reason;
  };
  std::filesystem::create_directory(folder_ + "/sub");
  const Case cases[] = {{folder_ + "/sub", "is a folder"},
                        {folder_ + "/missing/state.txt", "No such file or directory"},
                        {"/proc/state.txt", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Outcome run = runHeadless("--steps 3 --dump " + c.path);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("figures-headless: cannot write the dump file '" + c.path + "': ", 0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  }
}

// --- another user's links, and what the shell would refuse -----------------------------------

// As root, in a sticky folder that anyone may write (as /tmp is), nobody's link is not
// followed: to one of root's files (which it would replace) or dangling (a file where its owner
// chose); root's own link, and a link of the folder's owner, are. Refused before the run.
TEST(DumpLinks, AnotherUsersLinkInAStickyFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make the links as another user (nobody)";
  const std::filesystem::path folder = testFolder() / "links";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "sticky");
  std::filesystem::permissions(testFolder(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  chmod((folder / "sticky").c_str(), 01777);
  std::ofstream(folder / "root.txt") << "root's own\n";
  const std::string as = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
  const std::string in = "cd " + shellWord(folder / "sticky") + " && ";
  ASSERT_EQ(shell(in + as + "ln -s ../root.txt evil.txt"), 0);
  ASSERT_EQ(shell(in + as + "ln -s ../made-by-nobody.txt dangling.txt"), 0);
  ASSERT_EQ(shell(in + "ln -s ../mine.txt mine.txt"), 0);
  for (const char* name : {"evil.txt", "dangling.txt"}) {
    SCOPED_TRACE(name);
    const Outcome run = runHeadless("--steps 3 --dump " + shellWord(folder / "sticky" / name));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("is a symbolic link of another user in a sticky folder that anyone may "
                           "write: not followed"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(readFile(folder / "root.txt"), "root's own\n");
  EXPECT_FALSE(std::filesystem::exists(folder / "made-by-nobody.txt"));
  const Outcome mine =
      runHeadless("--steps 3 --quiet --dump " + shellWord(folder / "sticky/mine.txt"));
  EXPECT_EQ(mine.status, 0) << mine.err;
  EXPECT_EQ(lines(readFile(folder / "mine.txt")).size(), 100u);
  // The folder's owner's link is followed too.
  ASSERT_EQ(chown((folder / "sticky").c_str(), 65534, 65534), 0);
  const Outcome owners =
      runHeadless("--steps 3 --quiet --dump " + shellWord(folder / "sticky/evil.txt"));
  EXPECT_EQ(owners.status, 0) << owners.err;
  EXPECT_EQ(lines(readFile(folder / "root.txt")).size(), 100u);
  std::filesystem::remove_all(folder);
}

// A link that another user plants where the dump goes while the run is on is refused where the
// dump is written, in the folder opened once: the file it points at stays as it was.
TEST(DumpLinks, ALinkPlantedDuringTheRunIsRefusedToo) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make the link as another user (nobody)";
  if (!FIGURES_TEST_SEAMS) GTEST_SKIP() << "built without the tests' seams (FIGURES_TEST_SEAMS)";
  const std::filesystem::path folder = testFolder() / "planted";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(testFolder(), std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  chmod(folder.c_str(), 01777);
  std::ofstream(folder / "root.txt") << "root's own\n";
  const std::string err = folder / "err.txt";
  GatedRun run = startGated(folder, {"--steps", "3", "--quiet", "--dump", folder / "dump.txt"},
                            {"sh", "-c", "exec \"$0\" \"$@\" 2>" + err});
  ASSERT_EQ(
      shell("cd " + shellWord(folder) +
            " && setpriv --reuid=nobody --regid=nogroup --clear-groups ln -s root.txt dump.txt"),
      0);
  const int status = finishGated(run);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "wait status " << status;
  EXPECT_NE(readFile(err).find("dump.txt' is a symbolic link of another user"), std::string::npos)
      << readFile(err);
  EXPECT_EQ(readFile(folder / "root.txt"), "root's own\n");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "dump.txt"));
  std::filesystem::remove_all(folder);
}

// A replaced file keeps its access ACL (whose mask kept the group from writing) and its user.*
// extended attributes; a new file in a folder with a default ACL gets what the shell's > gives.
TEST(DumpFiles, AReplacedFileKeepsItsAclAndAttributes) {
  const std::filesystem::path folder = testFolder() / "acl";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string in = "cd " + shellWord(folder) + " && ";
  if (shell(in + "touch probe && setfacl -m u:nobody:rw probe 2>/dev/null && "
                 "setfattr -n user.probe -v 1 probe 2>/dev/null") != 0) {
    GTEST_SKIP() << "the file system of " << folder << " keeps no ACL or user attributes";
  }
  ASSERT_EQ(shell(in + "echo old >keep.txt && chmod 664 keep.txt && setfacl -m u:nobody:rw,m::r "
                       "keep.txt && setfattr -n user.origin -v figures keep.txt && "
                       "getfacl -p keep.txt >before.acl"),
            0);
  const Outcome run = runHeadless("--steps 3 --quiet --dump " + shellWord(folder / "keep.txt"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines(readFile(folder / "keep.txt")).size(), 100u);
  EXPECT_EQ(shell(in + "getfacl -p keep.txt | cmp -s - before.acl"), 0)
      << "before:\n"
      << readFile(folder / "before.acl");
  EXPECT_EQ(shell(in + "[ \"$(stat -c %A keep.txt | cut -c 6)\" = - ]"), 0) << "group may write";
  EXPECT_EQ(shell(in + "[ \"$(getfattr --only-values -n user.origin keep.txt)\" = figures ]"), 0);

  ASSERT_EQ(shell(in + "mkdir shared && setfacl -d -m u:nobody:rw,g::r,o::- shared && "
                       "echo x >shared/by-shell.txt"),
            0);
  const Outcome created =
      runHeadless("--steps 3 --quiet --dump " + shellWord(folder / "shared/dump.txt"));
  ASSERT_EQ(created.status, 0) << created.err;
  EXPECT_EQ(
      shell(in + "cd shared && [ \"$(getfacl -cp by-shell.txt)\" = \"$(getfacl -cp dump.txt)\" ] "
                 "&& [ \"$(stat -c %a by-shell.txt)\" = \"$(stat -c %a dump.txt)\" ]"),
      0);
  std::filesystem::remove_all(folder);
}

// What the write would find only at the end is found before the run: a terminal that is not
// there (no controlling terminal, in a new session).
TEST(DumpFiles, ATerminalThatIsNotThereFailsBeforeTheRun) {
  const Outcome run = runHeadless("--steps 20000 --dump /dev/tty", "setsid ");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "figures-headless: cannot write the dump file '/dev/tty': No such device or address\n");
}

// An append-only or immutable file is refused before the run, and left as it was.
TEST(DumpFiles, AnAppendOnlyOrImmutableFileFailsBeforeTheRun) {
  const std::filesystem::path folder = testFolder() / "locked";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string in = "cd " + shellWord(folder) + " && ";
  for (const auto& [flag, said] :
       {std::pair{"+a", "is append-only"}, std::pair{"+i", "is immutable"}}) {
    SCOPED_TRACE(flag);
    std::filesystem::remove(folder / "locked.txt");
    if (shell(in + "echo old >locked.txt && chattr " + flag + " locked.txt 2>/dev/null") != 0) {
      GTEST_SKIP() << "chattr " << flag << " is not possible here (it needs root and a file "
                   << "system with those flags)";
    }
    const Outcome run = runHeadless("--steps 20000 --dump " + shellWord(folder / "locked.txt"));
    shell(in + "chattr -a -i locked.txt");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
    EXPECT_EQ(readFile(folder / "locked.txt"), "old\n");
  }
  std::filesystem::remove_all(folder);
}

// A file that is a mount point of its own (a bind mount) cannot be renamed over: it is written
// in place, as the shell would.
TEST(DumpFiles, AMountPointIsWrittenInPlace) {
  const std::filesystem::path folder = testFolder() / "mounted";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string in = "cd " + shellWord(folder) + " && ";
  if (shell(in + "echo old >mounted.txt && touch source.txt && mount --bind source.txt "
                 "mounted.txt 2>/dev/null") != 0) {
    GTEST_SKIP() << "a bind mount is not possible here (it needs root, or the capability)";
  }
  const Outcome run = runHeadless("--steps 3 --quiet --dump " + shellWord(folder / "mounted.txt"));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines(readFile(folder / "mounted.txt")).size(), 100u);
  EXPECT_EQ(lines(readFile(folder / "source.txt")).size(), 100u);  // the same file
  shell(in + "umount mounted.txt");
  std::filesystem::remove_all(folder);
}

// A standard stream that was closed when the program started is not where the dump goes; and
// names of the program's own streams that the shell takes are taken.
TEST(DumpFiles, StandardStreamsAsTheShellHasThem) {
  const Outcome closed = runHeadless("--steps 20000 --dump /dev/stdout >&-");
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.err,
            "figures-headless: cannot write the dump file '/dev/stdout': standard "
            "output was closed when the program started\n");
  for (const char* name : {"/proc/thread-self/fd/1", "/dev/fd/./1", "//dev/stdout"}) {
    const Outcome run = runHeadless(std::string("--steps 3 --quiet --dump ") + name);
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(lines(run.out).size(), 100u) << name;
  }
  // A name with a newline is said in one line.
  const Outcome newline = runHeadless("--steps 3 --dump \"$(printf '/nonexistent\\nfolder/x')\"");
  EXPECT_EQ(newline.status, 1);
  EXPECT_EQ(std::count(newline.err.begin(), newline.err.end(), '\n'), 1) << newline.err;
  EXPECT_NE(newline.err.find("'/nonexistent\\nfolder/x'"), std::string::npos) << newline.err;
}

// Where the dump goes keeps every file the user has: a table of places, each set up in a folder
// of its own and run there through the shell, as the user would (as an ordinary user where the
// case is about permissions: setpriv to nobody, which needs root).
struct DumpCase {
  const char* what;
  const char* setup;    // shell commands in the case's folder, before the run
  const char* run;      // the runner's arguments and redirections; H is the runner
  bool asNobody;        // run the setup and the run as nobody (the cases with nobody need root)
  int status;           // the run's exit status
  const char* said;     // what its standard error says (in err.txt), or "" for nothing
  const char* outcome;  // a shell test, in the folder, of what is left
};

const DumpCase kDumpCases[] = {
    {"through standard output, appended after what the file held", "echo earlier >log.txt",
     "H --steps 5 --grid 1 --dump /dev/stdout >>log.txt", false, 0, "",
     "[ \"$(head -n 1 log.txt)\" = earlier ] && grep -q '^idle calls 5' log.txt && "
     "[ \"$(tail -n 1 log.txt | wc -w)\" = 26 ]"},
    {"through standard error, appended", "echo earlier >log.txt",
     "H --steps 5 --grid 1 --quiet --dump /dev/stderr 2>>log.txt", false, 0, "",
     "[ \"$(head -n 1 log.txt)\" = earlier ] && [ \"$(tail -n 1 log.txt | wc -w)\" = 26 ]"},
    {"through another descriptor", "echo earlier >log.txt",
     "H --steps 5 --grid 1 --quiet --dump /dev/fd/3 3>>log.txt", false, 0, "",
     "[ \"$(head -n 1 log.txt)\" = earlier ] && [ \"$(wc -l <log.txt)\" = 2 ]"},
    {"a descriptor open for reading only", "echo earlier >log.txt",
     "H --steps 5 --grid 1 --quiet --dump /dev/fd/3 3<log.txt", false, 1,
     "cannot write the dump file '/dev/fd/3': it is open for reading only",
     "[ \"$(cat log.txt)\" = earlier ]"},
    {"a replaced file keeps its mode", "echo old >keep.txt && chmod 640 keep.txt",
     "H --steps 3 --grid 1 --quiet --dump keep.txt", true, 0, "",
     "[ \"$(stat -c %a keep.txt)\" = 640 ] && [ \"$(wc -w <keep.txt)\" = 26 ]"},
    {"a replaced file keeps its owner, where the user may give it",
     "echo old >keep.txt && chown nobody:nogroup keep.txt",
     "H --steps 3 --grid 1 --quiet --dump keep.txt", false, 0, "",
     "[ \"$(stat -c %U:%G keep.txt)\" = nobody:nogroup ] && [ \"$(wc -w <keep.txt)\" = 26 ]"},
    {"a dangling link: its target made, the link kept", "ln -s target.txt link.txt",
     "H --steps 3 --grid 1 --quiet --dump link.txt", false, 0, "",
     "[ -L link.txt ] && [ \"$(wc -w <target.txt)\" = 26 ]"},
    {"a socket is refused before the run",
     "python3 -c \"import socket; socket.socket(socket.AF_UNIX).bind('sock')\"",
     "H --steps 3 --grid 1 --dump sock", false, 1, "cannot write the dump file 'sock': is a socket",
     "[ -S sock ] && [ ! -s out.txt ]"},
    {"a name of 250 characters", "",
     "H --steps 3 --grid 1 --quiet --dump $(printf 'n%.0s' $(seq 250))", false, 0, "",
     "[ \"$(cat n* | wc -w)\" = 26 ] && [ \"$(ls -A | wc -l)\" = 4 ]"},
    {"past the file-size limit: a reason, the old file kept", "echo old >dump.txt",
     "ulimit -f 8 && H --steps 3 --quiet --dump dump.txt", false, 1,
     "cannot write the dump file 'dump.txt': File too large",
     "[ \"$(cat dump.txt)\" = old ] && [ \"$(ls -A | wc -l)\" = 4 ]"},
    {"standard output full: a reason", "", "H --steps 3 --grid 1 --quiet --dump - >/dev/full",
     false, 1, "cannot write the dump to standard output: No space left on device", "true"},
    {"a file that the user may not write is refused, as the shell would",
     "echo keep >keep.txt && chmod 444 keep.txt", "H --steps 3 --grid 1 --dump keep.txt", true, 1,
     "cannot write the dump file 'keep.txt': Permission denied",
     "[ \"$(cat keep.txt)\" = keep ] && [ ! -s out.txt ]"},
    {"another's file in a sticky folder is refused before the run", "",
     "H --steps 3 --grid 1 --dump /tmp/figures-other.txt", true, 1,
     "cannot write the dump file '/tmp/figures-other.txt': its folder is sticky",
     "[ \"$(cat /tmp/figures-other.txt)\" = other ] && [ ! -s out.txt ]"},
};

TEST(DumpFiles, KeepEveryFileOfTheUsers) {
  const bool root = geteuid() == 0;
  for (const DumpCase& c : kDumpCases) {
    SCOPED_TRACE(c.what);
    const bool needsRoot = c.asNobody || std::string(c.setup).find("chown") != std::string::npos;
    if (needsRoot && !root) {
      std::cout << "skipped, needs root (to run as nobody, to give files away): " << c.what << '\n';
      continue;
    }
    const std::filesystem::path folder = testFolder() / "dump_case";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string as;
    if (c.asNobody) {
      std::filesystem::permissions(folder, std::filesystem::perms::all);
      std::filesystem::permissions(testFolder(), std::filesystem::perms::others_exec,
                                   std::filesystem::perm_options::add);
      as = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
      // Root's file, writable by all, in the sticky /tmp: nobody may write it, not replace it.
      std::ofstream("/tmp/figures-other.txt") << "other\n";
      std::filesystem::permissions("/tmp/figures-other.txt", std::filesystem::perms(0666));
    }
    std::string run = c.run;
    run.replace(run.find('H'), 1, kHeadless);
    const std::string script = "cd " + shellWord(folder) + " && " + as + "sh -c " +
                               shellWord(std::string(c.setup) + (*c.setup ? " && " : "") + "(" +
                                         run + ") >>out.txt 2>err.txt; echo $? >status.txt");
    shell(script);
    EXPECT_EQ(readFile(folder / "status.txt"), std::to_string(c.status) + "\n");
    const std::string err = readFile(folder / "err.txt");
    if (*c.said == '\0') {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err.rfind(std::string("figures-headless: ") + c.said, 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_EQ(shell("cd " + shellWord(folder) + " && " + c.outcome), 0) << c.outcome;
    std::filesystem::remove("/tmp/figures-other.txt");
  }
  std::filesystem::remove_all(testFolder() / "dump_case");
}

// A long run with the forcing switched every few thousand calls stays finite and bounded.
TEST(Soak, LongRunWithSwitchingKeysStaysFiniteAndBounded) {
  std::string args = "--steps 20000 --quiet --dump -";
  const char* keys[] = {"left", "down", "right", "up", "left", "faster", "down", "right"};
  for (int i = 0; i < 8; ++i) args += " --key " + std::to_string(1 + 2500 * i) + ":" + keys[i];
  const Outcome run = runHeadless(args);
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = readDump(run.out);
  ASSERT_EQ(rows.size(), 100u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 26u);
    for (int k = 0; k < 13; ++k) {
      EXPECT_TRUE(std::isfinite(row[k]));
      EXPECT_LT(std::fabs(row[k]), 100.0);  // angles: a few turns at most
    }
    for (int k = 13; k < 26; ++k) {
      EXPECT_TRUE(std::isfinite(row[k]));
      EXPECT_LT(std::fabs(row[k]), 1000.0);
    }
  }
}

// --- models from files -------------------------------------------------------------------

std::string bundledModel(const std::string& name) {
  return std::string(FIGURES_MODELS) + "/" + name + ".urdf";
}

// Every bundled model steps: its dump has a line per figure of two columns per joint, every
// number finite, and the same bytes at every width and thread count, the figures started apart.
TEST(Models, EveryBundledModelStepsTheSameBytesEverywhere) {
  const struct {
    const char* name;
    size_t joints;
  } models[] = {
      {"pendulum", 1}, {"double_pendulum", 2}, {"chain20", 20}, {"tree", 0}, {"humanoid", 13}};
  for (const auto& m : models) {
    SCOPED_TRACE(m.name);
    const std::string args =
        "--model " + shellWord(bundledModel(m.name)) +
        " --grid 3 --spread 0.01 --steps 400 --key 100:left --key 250:right --quiet --dump -";
    const Outcome reference = runHeadless(args + " --lanes 1 --threads 1");
    ASSERT_EQ(reference.status, 0) << reference.err;
    const std::vector<std::vector<double>> rows = readDump(reference.out);
    ASSERT_EQ(rows.size(), 9u);
    if (m.joints > 0) {
      EXPECT_EQ(rows[0].size(), 2 * m.joints);
    }
    EXPECT_EQ(rows[0].size() % 2, 0u);
    for (const auto& row : rows) {
      for (const double x : row) EXPECT_TRUE(std::isfinite(x));
    }
    for (int lanes : {2, 4, 8}) {
      if (!lanesSupported(lanes)) continue;
      for (int threads : {1, 2}) {
        const Outcome run = runHeadless(args + " --lanes " + std::to_string(lanes) + " --threads " +
                                        std::to_string(threads));
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out == reference.out) << lanes << " lanes, " << threads << " threads";
      }
    }
  }
}

// --spread R: figure f starts R f radians further at its first joint, and nothing else differs.
TEST(Models, SpreadStartsEachFigureFurtherByItsNumber) {
  const std::string model = " --model " + shellWord(bundledModel("double_pendulum"));
  const Outcome still = runHeadless(model + " --grid 2 --steps 0 --quiet --dump -");
  const Outcome spread = runHeadless(model + " --grid 2 --steps 0 --spread 0.001 --quiet --dump -");
  ASSERT_EQ(still.status, 0) << still.err;
  ASSERT_EQ(spread.status, 0) << spread.err;
  const auto a = readDump(still.out), b = readDump(spread.out);
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  for (size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(b[f][0], a[f][0] + 0.001 * static_cast<double>(f)) << f;
    EXPECT_EQ(b[f][1], a[f][1]) << f;
  }
  const Outcome bad = runHeadless(model + " --spread 2 --steps 1");
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind("figures-headless: --spread '2' is not a number from -1 to 1\n", 0), 0u)
      << bad.err;
}

// The FNV-1a hash of a bundled model's file, as a session names it: 16 hex digits.
std::string modelHash(const std::string& name) {
  std::ifstream file(bundledModel(name), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), {});
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// Up and Down push a joint that says so (<figures:limb>), also one that hangs from the World and
// that Left and Right push too: the pendulum's hinge, marked, swings otherwise under Down than
// unmarked, and Up (which leaves a grid of one alone) leaves it as unmarked.
TEST(Models, UpAndDownPushAJointThatSaysSo) {
  std::ifstream in(bundledModel("pendulum"), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t end = text.find("</joint>");
  ASSERT_NE(end, std::string::npos);
  text.insert(end, "<figures:limb sign=\"1\"/>");
  const std::string marked = testFolder() / "marked.urdf";
  std::ofstream(marked) << text;
  const auto run = [](const std::string& file, const std::string& key) {
    const Outcome out =
        runHeadless("--model " + shellWord(file) + " --grid 1 --steps 60 --key 10:" + key +
                    " --key 20:left --quiet --dump -");
    EXPECT_EQ(out.status, 0) << out.err;
    return out.out;
  };
  EXPECT_NE(run(marked, "down"), run(bundledModel("pendulum"), "down"));
  EXPECT_EQ(run(marked, "up"), run(bundledModel("pendulum"), "up"));
}

// A session that holds the lower link of a double pendulum replays: the held figure pulled, every
// other figure as in the same session without the hold. A grab names a body of the session's
// model: one beyond the double pendulum's two is refused in one line, and a session of another
// model is refused as such before its lines are read by this model's bodies.
TEST(Models, AHeldBodyOfAModelReplaysAndAGrabNamesTheModelsBodies) {
  buildSineTable(kSineTableSize);
  const std::string model = " --model " + shellWord(bundledModel("double_pendulum"));
  const std::string head = "figures-session 1 side 2 table " + sineTableName() +
                           " model double_pendulum " + modelHash("double_pendulum") + "\n";
  const std::string held = testFolder() / "held.session", free = testFolder() / "free.session";
  std::ofstream(held) << head << "10 grab 1 1 2 0 -2 8\n40 move 0 10\n90 release\n100 key left\n";
  std::ofstream(free) << head << "100 key left\n";
  const Outcome pulled = runHeadless(model + " --replay " + held + " --quiet --dump -");
  const Outcome left = runHeadless(model + " --replay " + free + " --quiet --dump -");
  ASSERT_EQ(pulled.status, 0) << pulled.err;
  ASSERT_EQ(left.status, 0) << left.err;
  const auto a = readDump(pulled.out), b = readDump(left.out);
  ASSERT_EQ(a.size(), 4u);
  ASSERT_EQ(b.size(), 4u);
  for (size_t f = 0; f < 4; ++f) {
    if (f == 1) {
      EXPECT_NE(a[f], b[f]) << "the held figure moved as if free";
    } else {
      EXPECT_EQ(a[f], b[f]) << "figure " << f;
    }
  }

  const std::string beyond = testFolder() / "beyond.session";
  std::ofstream(beyond) << head << "10 grab 1 2 2 0 -2 8\n";
  const Outcome refused = runHeadless(model + " --replay " + beyond);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("line 2: body '2' does not exist (0 to 1)"), std::string::npos)
      << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;

  const std::string chain = testFolder() / "chain.session";
  std::ofstream(chain) << "figures-session 1 side 2 table " << sineTableName() << " model chain20 "
                       << modelHash("chain20") << "\n10 grab 1 15 2 0 -2 8\n";
  const Outcome other = runHeadless(model + " --replay " + chain);
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("was recorded with the model 'chain20 "), std::string::npos)
      << other.err;
}

// A file that is not a model the program can step is one line naming it, status 2, nothing run;
// a session recorded with one model is refused with another, or with the built-in figure.
TEST(Models, ABadModelOrAnotherModelsSessionRunsNothing) {
  const std::string prismatic = testFolder() / "prismatic.urdf";
  std::ofstream(prismatic) << "<robot name='r'><link name='a'/><link name='b'><inertial><mass "
                              "value='1'/><inertia ixx='1' ixy='0' ixz='0' iyy='1' iyz='0' "
                              "izz='1'/></inertial></link><joint name='j' type='prismatic'>"
                              "<parent link='a'/><child link='b'/><axis xyz='0 0 1'/>"
                              "<limit lower='0' upper='1' effort='1' velocity='1'/></joint>"
                              "</robot>\n";
  for (const std::string& file : {prismatic, std::string("/nonexistent/model.urdf")}) {
    const Outcome run = runHeadless("--model " + shellWord(file) + " --steps 5");
    EXPECT_EQ(run.status, 2) << file;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("figures-headless: " + file, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  // A session of the pendulum, replayed with the pendulum, with the double pendulum and alone.
  buildSineTable(kSineTableSize);
  const std::string hex = modelHash("pendulum");
  const std::string session = testFolder() / "pendulum.session";
  std::ofstream(session) << "figures-session 1 side 2 table " << sineTableName()
                         << " model pendulum " << hex << "\n5 key left\n40 key up\n";
  const Outcome same =
      runHeadless("--model " + shellWord(bundledModel("pendulum")) + " --replay " + session);
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_NE(same.out.find("\nstate 40 "), std::string::npos) << same.out;
  const Outcome other =
      runHeadless("--model " + shellWord(bundledModel("double_pendulum")) + " --replay " + session);
  EXPECT_EQ(other.status, 2);
  EXPECT_NE(other.err.find("was recorded with the model 'pendulum " + hex +
                           "', this run has the model 'double_pendulum "),
            std::string::npos)
      << other.err;
  const Outcome alone = runHeadless("--replay " + session);
  EXPECT_EQ(alone.status, 2);
  EXPECT_NE(alone.err.find("this run has the built-in figure"), std::string::npos) << alone.err;
}

// The humanoid read back from its file is the built-in figure on every figure of the grid, its
// torso's damping the grid place's (figures:grid_damping), with its own derived kernel or the
// data path alike; and --spread acts on the built-in figure as on a file's model.
TEST(Models, TheHumanoidReadBackFollowsTheBuiltInFigureBitForBit) {
  const std::string keys =
      " --steps 1000 --key 100:left --key 300:down --key 500:right --key 700:up --quiet --dump -";
  for (const char* more : {"", " --spread 0.01", " --kernel generic"}) {
    SCOPED_TRACE(more);
    const Outcome builtIn = runHeadless("--grid 10" + keys + more);
    const Outcome file =
        runHeadless("--model " + shellWord(bundledModel("humanoid")) + " --grid 10" + keys + more);
    ASSERT_EQ(builtIn.status, 0) << builtIn.err;
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(std::count(builtIn.out.begin(), builtIn.out.end(), '\n'), 100);
    EXPECT_EQ(builtIn.out, file.out);
  }
  const Outcome spread = runHeadless("--grid 10 --spread 0.01" + keys);
  EXPECT_NE(spread.out, runHeadless("--grid 10" + keys).out);
}

}  // namespace

// --- a figure that blows up ----------------------------------------------------------------

// A rod on a spring far too stiff for one substep of the step: every figure whose angle is not
// 0 blows up within a few steps; the first, spread 0 and at rest with its centre on its pivot,
// stays still.
constexpr const char* kBlowingUp =
    "<robot name='stiff' xmlns:figures='https://figures.example/urdf'>"
    "<figures:stepping substeps='1'/><link name='world'/>"
    "<joint name='j' type='continuous'><parent link='world'/><child link='rod'/>"
    "<axis xyz='0 0 1'/><figures:spring stiffness='1e6'/></joint>"
    "<link name='rod'><inertial><mass value='1'/>"
    "<inertia ixx='0.01' ixy='0' ixz='0' iyy='0.01' iyz='0' izz='0.01'/></inertial></link>"
    "</robot>";

TEST(HeadlessRunner, AFigureThatBlowsUpStopsIsSaidOnceAndEndsTheRunWithStatusThree) {
  const std::string model = testFolder() / "stiff.urdf";
  std::ofstream(model) << kBlowingUp;
  std::string firstErr, firstDump;
  for (const char* lanes : {"--lanes 1 --threads 1", "--lanes 2 --threads 2", ""}) {
    SCOPED_TRACE(lanes);
    const std::string dump = testFolder() / "stiff_dump.txt";
    const Outcome run = runHeadless("--model " + model + " --grid 3 --spread 0.5 --steps 200 " +
                                    lanes + " --quiet --dump " + dump);
    EXPECT_EQ(run.status, 3) << run.err;
    // One line for the step at which they stopped, then the run's own.
    EXPECT_EQ(run.err.rfind("figures: figure 1 (column 0, row 1) and 7 other figure(s) stopped "
                            "at step ",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("more substeps"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\nfigures-headless: 8 figure(s) stopped"), std::string::npos)
        << run.err;
    // Every figure dumped finite, the first still at rest.
    std::ifstream in(dump);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    if (firstErr.empty()) {
      firstErr = run.err;
      firstDump = text;
    }
    EXPECT_EQ(run.err, firstErr);
    EXPECT_EQ(text, firstDump);
  }
}

// --trace: a CSV row for the start and for every step; the undamped double pendulum's total
// energy stays put while figures started a micro-radian apart part.
TEST(HeadlessRunner, TheTraceHasARowAStepWithTheEnergiesAndTheNeighboursDistance) {
  const std::string trace = testFolder() / "trace.csv";
  const Outcome run = runHeadless("--model " + bundledModel("double_pendulum") +
                                  " --grid 2 --spread 1e-6 --steps 400 --quiet --trace " + trace);
  ASSERT_EQ(run.status, 0) << run.err;
  std::ifstream in(trace);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(line + "\n", kTraceHeader);
  std::vector<std::array<double, 6>> rows;
  while (std::getline(in, line)) {
    std::array<double, 6> r{};
    ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf", &r[0], &r[1], &r[2], &r[3],
                          &r[4], &r[5]),
              6)
        << line;
    rows.push_back(r);
  }
  ASSERT_EQ(rows.size(), 401u);
  for (size_t s = 0; s < rows.size(); ++s) {
    EXPECT_EQ(rows[s][0], static_cast<double>(s));
    EXPECT_DOUBLE_EQ(rows[s][1], 0.021 * static_cast<double>(s));
    EXPECT_DOUBLE_EQ(rows[s][4], rows[s][2] + rows[s][3]);
    EXPECT_NEAR(rows[s][4], rows[0][4], 1e-9);
  }
  EXPECT_NEAR(rows[0][5], 1e-6, 1e-12);
  EXPECT_GT(rows.back()[5], 3.0 * rows[0][5]);  // neighbours parting: chaos at work
}

// --- settings as inputs --------------------------------------------------------------------

// A session with every kind of setting (gravity, damping, the keys' torque, a joint set while
// paused, and a reset that puts them back) is recorded by the driver and replayed by the runner
// to the same state, every state line on the way checked; a reader refuses a setting out of range
// and a joint set while running.
TEST(Settings, EveryKindIsRecordedAndReplaysToTheSameState) {
  const std::string model = bundledModel("double_pendulum");
  SteppingOptions options{.side = 3, .lanes = 1, .threads = 1};
  std::string error;
  ASSERT_TRUE(loadModelFile(model, options.fileModel, error)) << error;
  std::ostringstream out;
  Driver driver(options, out, [] { return int64_t{0}; });
  driver.record();
  driver.start();
  const auto input = [&](Input::Kind kind, double value, int64_t figure = 0, int32_t body = 0) {
    Input in;
    in.kind = kind;
    in.value = value;
    in.grab.figure = figure;
    in.grab.body = body;
    return driver.input(in);
  };
  const auto steps = [&](int n) {
    for (int i = 0; i < n; ++i) driver.step();
  };
  steps(10);
  ASSERT_TRUE(input(Input::Kind::kGravity, 0.5));
  steps(10);
  ASSERT_TRUE(input(Input::Kind::kDamping, 2.5));
  ASSERT_TRUE(input(Input::Kind::kKeyTorque, 3.0));
  ASSERT_TRUE(driver.pressKey(Key::kLeft));
  steps(10);
  EXPECT_FALSE(input(Input::Kind::kJoint, 0.7, 4, 1));  // only while paused
  ASSERT_TRUE(driver.pressKey(Key::kPause));
  ASSERT_TRUE(input(Input::Kind::kJoint, 0.7, 4, 1));
  EXPECT_EQ(driver.simulation().grid.angles[4][1], 0.7);
  EXPECT_EQ(driver.simulation().grid.momenta[4][1], 0.0);
  ASSERT_TRUE(driver.pressKey(Key::kPause));
  steps(10);
  ASSERT_TRUE(driver.pressKey(Key::kReset));
  EXPECT_EQ(driver.simulation().model, driver.simulation().baseModel);
  steps(5);
  ASSERT_TRUE(input(Input::Kind::kGravity, 2.0));
  steps(10);
  const std::string text = driver.endRecording();
  for (const char* line : {" gravity 0.5\n", " damping 2.5\n", " keys 3\n",
                           " joint 4 1 0.69999999999999996\n", " reset\n", " gravity 2\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  const std::string session = testFolder() / "settings.session";
  std::ofstream(session) << text;
  const Outcome run = runHeadless("--model " + model + " --replay " + session);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find(driver.stateLine()), std::string::npos) << run.out;
  // Out of range, and a joint while running: refused by the reader, named.
  for (const auto& [line, said] : {std::pair{"3 gravity 11\n", "is not a scale from 0 to 10"},
                                   std::pair{"3 joint 0 0 0.5\n", "only while paused"}}) {
    const std::string header = text.substr(0, text.find('\n') + 1);
    const std::string bad = testFolder() / "bad_setting.session";
    std::ofstream(bad) << header << line;
    const Outcome refused = runHeadless("--model " + model + " --replay " + bad);
    EXPECT_EQ(refused.status, 2) << line;
    EXPECT_NE(refused.err.find(said), std::string::npos) << refused.err;
  }
}

// The settings act on the physics: without gravity a figure at rest stays exactly where it is;
// with it, it falls.
// Damping 0 leaves no joint of the built-in figure damped, the torso's grid place's damping
// too: it steps as the figure's file with every damping 0 and no grid damping, bit for bit.
TEST(Settings, NoDampingUndampsEveryJointOfTheFigure) {
  std::string text = readFile(bundledModel("humanoid"));
  text = std::regex_replace(text, std::regex(R"(<dynamics damping="[0-9.]+"/>)"),
                            R"(<dynamics damping="0"/>)");
  text = std::regex_replace(text, std::regex(R"(<figures:grid_damping/>)"), "");
  const std::string path = testFolder() / "undamped_humanoid.urdf";
  std::ofstream(path) << text;
  const auto run = [](SteppingOptions options, bool undamp) {
    std::ostringstream out;
    Driver driver(options, out, [] { return int64_t{0}; });
    driver.start();
    if (undamp) {
      Input in;
      in.kind = Input::Kind::kDamping;
      in.value = 0.0;
      EXPECT_TRUE(driver.input(in));
    }
    for (int i = 0; i < 200; ++i) driver.step();
    return std::vector<double>(driver.simulation().grid.momenta[0],
                               driver.simulation().grid.momenta[0] + 16 * 13);
  };
  SteppingOptions figure{.side = 4, .lanes = 1, .threads = 1};
  SteppingOptions file = figure;
  std::string error;
  ASSERT_TRUE(loadModelFile(path, file.fileModel, error)) << error;
  const std::vector<double> undamped = run(figure, true);
  EXPECT_EQ(undamped, run(file, false));
  EXPECT_NE(undamped, run(figure, false));
}

TEST(Settings, WithoutGravityAFigureAtRestStaysPut) {
  SteppingOptions options{.side = 1, .lanes = 1, .threads = 1};
  std::string error;
  ASSERT_TRUE(loadModelFile(bundledModel("pendulum"), options.fileModel, error)) << error;
  for (const double gravity : {0.0, 1.0}) {
    std::ostringstream out;
    Driver driver(options, out, [] { return int64_t{0}; });
    driver.start();
    Simulation& sim = driver.simulation();
    sim.grid.momenta[0][0] = 0.0;
    Input in;
    in.kind = Input::Kind::kGravity;
    in.value = gravity;
    driver.input(in);
    const double before = sim.grid.angles[0][0];
    for (int i = 0; i < 50; ++i) driver.step();
    if (gravity == 0.0) {
      EXPECT_EQ(sim.grid.angles[0][0], before);
    } else {
      EXPECT_NE(sim.grid.angles[0][0], before);
    }
  }
}
