/*
 * Supports window tests by running a virtual X server, starting programs with piped output and
 * reading back window pixels. A shared spawn helper forks and execs, learning of a failed chdir or
 * exec through a close-on-exec pipe before it returns. ChildProcess gathers standard output into
 * complete lines and standard error into one buffer through drain, which its waiting methods call
 * in short poll slices; running caches the wait status once reaped. VirtualDisplay starts Xvfb,
 * reads the display number it reports, exports DISPLAY and waits until a client can connect. Shell
 * helpers bound each command by a timeout, and the window helpers parse xwininfo text and binary
 * PPM dumps.
 */
#include "tests/window/x_session.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// The process environment, copied into every child with the requested overrides.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at zero so poll never receives a negative, that is infinite, timeout; a deadline 250 ms
// ahead gives 250, one 5 ms past gives 0.
int millisLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Forks and executes argv with standard input from /dev/null and the given output
// descriptors; the child gets SIGTERM when the test process dies. keepFd stays open in the
// child. Returns the pid, or -1 with error set.
pid_t spawn(const std::vector<std::string>& argv, const std::string& cwd,
            const std::vector<std::string>& extraEnvironment, int outFd, int errFd, int keepFd,
            std::string& error) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) envStrings.emplace_back(*e);
  for (const std::string& extra : extraEnvironment) {
    // The key keeps its '=', so "DISPLAY=:1" replaces "DISPLAY=..." but not "DISPLAYX=...". An
    // entry without '=' makes find return npos, npos + 1 wraps to 0, the key is empty and every
    // inherited entry matches and is erased.
    const std::string key = extra.substr(0, extra.find('=') + 1);
    std::erase_if(envStrings, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
    envStrings.push_back(extra);
  }
  std::vector<char*> env;
  // These pointers stay valid because envStrings is not touched again before execve.
  for (std::string& s : envStrings) env.push_back(s.data());
  env.push_back(nullptr);

  // The child reports a failed chdir or exec through this pipe; exec closes it on success.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  // Taken before fork so the child can tell whether its parent already died before the death
  // signal was armed.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // PR_SET_PDEATHSIG only covers a parent death from now on; a changed parent pid means that
    // death already happened.
    if (getppid() != parent) _exit(127);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(outFd >= 0 ? outFd : devNull, 1);
    dup2(errFd >= 0 ? errFd : devNull, 2);
    // Clearing FD_CLOEXEC lets this one descriptor survive execve.
    if (keepFd >= 0) fcntl(keepFd, F_SETFD, 0);
    int failure = 0;
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) {
      failure = errno;
    } else {
      execve(args[0], args.data(), env.data());
      failure = errno;
    }
    // Sends errno to the parent; after a successful exec the close-on-exec write end is gone and
    // the parent's read sees end of file instead.
    [[maybe_unused]] const ssize_t n = write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  close(report[1]);
  int failure = 0;
  // Blocks until the child either execs (zero bytes) or reports errno (a full int); a failed child
  // is reaped here so it leaves no zombie.
  const ssize_t n = read(report[0], &failure, sizeof failure);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof failure)) {
    waitpid(pid, nullptr, 0);
    error = "cannot start " + argv[0] + " in '" + cwd + "': " + std::strerror(failure);
    return -1;
  }
  return pid;
}

}  // namespace

// Wraps text in single quotes and turns each quote into '\'' (close, escaped quote, reopen); it's
// becomes 'it'\''s'.
std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

bool ChildProcess::start(const std::vector<std::string>& argv, const std::string& cwd,
                         const std::vector<std::string>& extraEnvironment, std::string& error) {
  // A process object that ran before starts afresh.
  lines_.clear();
  pending_.clear();
  error_.clear();
  status_.reset();
  int out[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return false;
  }
  // The parent closes its write ends right after, so the read ends report end of file once the
  // child and its descendants exit.
  pid_ = spawn(argv, cwd, extraEnvironment, out[1], err[1], -1, error);
  close(out[1]);
  close(err[1]);
  if (pid_ < 0) {
    close(out[0]);
    close(err[0]);
    return false;
  }
  outFd_ = out[0];
  errFd_ = err[0];
  return true;
}

// Waits up to timeoutMillis and does at most one 4096-byte read per pipe; a read of zero or an
// error closes that pipe and sets it to -1, which poll ignores. Reading "a\nb" yields the line "a"
// and leaves "b" pending.
void ChildProcess::drain(int timeoutMillis) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  if (outFd_ < 0 && errFd_ < 0) {
    // Sleeping keeps the callers' loops paced once both pipes are gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMillis));
    return;
  }
  // A timeout or poll failure reads nothing.
  if (poll(fds, 2, timeoutMillis) <= 0) return;
  char buffer[4096];
  if (fds[0].revents != 0) {
    const ssize_t n = read(outFd_, buffer, sizeof buffer);
    if (n <= 0) {
      close(outFd_);
      outFd_ = -1;
    } else {
      pending_.append(buffer, static_cast<size_t>(n));
      size_t end;
      while ((end = pending_.find('\n')) != std::string::npos) {
        lines_.push_back(pending_.substr(0, end));
        pending_.erase(0, end + 1);
      }
    }
  }
  if (fds[1].revents != 0) {
    const ssize_t n = read(errFd_, buffer, sizeof buffer);
    if (n <= 0) {
      close(errFd_);
      errFd_ = -1;
    } else {
      error_.append(buffer, static_cast<size_t>(n));
    }
  }
}

// True at once when enough lines exist already; false when standard output ends or the deadline
// passes first, checked in slices of at most 100 ms.
bool ChildProcess::waitForLines(size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (lines_.size() < count) {
    if (outFd_ < 0 || Clock::now() >= deadline) return false;
    drain(std::min(millisLeft(deadline), 100));
  }
  return true;
}

void ChildProcess::closeOutput() {
  if (outFd_ >= 0) close(outFd_);
  outFd_ = -1;
}

std::string ChildProcess::errorOutput() {
  // drain(0) only takes what is available now, in at most one read.
  if (errFd_ >= 0) drain(0);
  return error_;
}

bool ChildProcess::running() {
  if (pid_ < 0 || status_) return false;
  int status = 0;
  // WNOHANG returns 0 while the child lives; once the pid is returned its status is stored and
  // later calls do not wait again.
  if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
  return !status_;
}

// Returns the raw wait status, not an exit code, or nullopt while still running at the deadline;
// after an exit it reads both pipes for up to five more seconds.
std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (running() && Clock::now() < deadline) drain(std::min(millisLeft(deadline), 20));
  // Everything it wrote before it ended, up to the end of both pipes.
  const auto drained = Clock::now() + std::chrono::seconds(5);
  while (status_ && (outFd_ >= 0 || errFd_ >= 0) && Clock::now() < drained) drain(20);
  return status_;
}

void ChildProcess::stop() {
  // SIGTERM first with ten seconds' grace, then SIGKILL and a blocking reap; pid_ is kept and
  // running() answers from the cached status.
  if (pid_ > 0 && running()) {
    kill(pid_, SIGTERM);
    if (!waitForExit(std::chrono::seconds(10))) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      status_ = status;
    }
  }
  closeOutput();
  if (errFd_ >= 0) close(errFd_);
  errFd_ = -1;
}

bool VirtualDisplay::start(std::string& error) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) {
    error = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  // What the server says goes to a file of its own, for the diagnosis of a failure.
  char logName[] = "/tmp/figures-xvfb.XXXXXX";
  // mkstemp fills in the XXXXXX in place; if it fails, logFd is -1, spawn sends the server's
  // output to /dev/null and logPath_ is left unset.
  const int logFd = mkstemp(logName);
  if (logFd >= 0) logPath_ = logName;
  // Xvfb picks a free display number and writes it to the descriptor once it accepts clients.
  // Without -noreset it starts itself afresh whenever its last client leaves, and resets the
  // connections that arrive meanwhile (ECONNRESET, EAGAIN): a program started just after the
  // one before it ended would fail to open the display.
  pid_ = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                "1024x768x24", "-nolisten", "tcp", "-noreset"},
               "", {}, logFd, logFd, ready[1], error);
  if (logFd >= 0) close(logFd);
  // The child holds its own copy; closing this one lets the read below see end of file if Xvfb
  // exits without reporting.
  close(ready[1]);
  if (pid_ < 0) {
    close(ready[0]);
    return false;
  }
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // Reads until a newline arrives; the same 30-second deadline also bounds the connection check
  // below.
  while (number.find('\n') == std::string::npos && millisLeft(deadline) > 0) {
    pollfd fd = {ready[0], POLLIN, 0};
    if (poll(&fd, 1, millisLeft(deadline)) <= 0) break;
    char buffer[16];
    const ssize_t n = read(ready[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<size_t>(n));
  }
  close(ready[0]);
  if (number.find('\n') == std::string::npos) {
    error = "Xvfb did not report a display number; " + diagnosis();
    stop();
    return false;
  }
  char name[32];
  // atoi stops at the newline, so "5\n" gives ":5".
  std::snprintf(name, sizeof name, ":%d", std::atoi(number.c_str()));
  name_ = name;
  // Overwrites any existing DISPLAY so children started later and this process's own X calls use
  // the new server.
  setenv("DISPLAY", name_.c_str(), 1);
  // A client can connect before the tests start theirs.
  while (!runCommand("xdpyinfo -display " + name_ + " >/dev/null 2>&1")) {
    if (millisLeft(deadline) == 0) {
      error = "no client can connect to display " + name_ + "; " + diagnosis();
      stop();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool VirtualDisplay::running() {
  int status = 0;
  // WNOHANG returns 0 only while the server lives; if it has exited, this call reaps it and later
  // calls get -1.
  return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

std::string VirtualDisplay::diagnosis() {
  std::string text = "Xvfb (display " + name_ + ") is " +
                     (running() ? std::string("running") : std::string("not running"));
  // Adds the last 2000 bytes of the server log; with no log path tail fails and only the running
  // state is reported.
  if (const auto log = runCommand("tail -c 2000 " + shellQuote(logPath_) + " 2>/dev/null")) {
    if (!log->empty()) text += "; it said: " + *log;
  }
  return text;
}

void VirtualDisplay::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() >= deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }
  // The log file is removed only after the server is gone.
  if (!logPath_.empty()) unlink(logPath_.c_str());
  logPath_.clear();
}

// Opens one Xlib connection and closes it again at once.
bool connectOnce(const std::string& display) {
  Display* client = XOpenDisplay(display.c_str());
  if (client == nullptr) return false;
  XCloseDisplay(client);
  return true;
}

std::optional<std::string> runCommand(const std::string& commandLine) {
  // The whole command is quoted into a single sh -c argument and limited to 30 seconds.
  const std::string bounded = "timeout 30 sh -c " + shellQuote(commandLine);
  std::FILE* pipe = popen(bounded.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // A non-zero status, including a timeout, discards whatever output was read.
  if (pclose(pipe) != 0) return std::nullopt;
  return output;
}

// Accepts only binary P6 with maxval 255; bytes after the raster are ignored.
std::optional<Picture> parsePpm(const std::string& data) {
  size_t pos = 0;
  // Next whitespace-separated header token, skipping comments.
  auto token = [&]() -> std::string {
    while (pos < data.size()) {
      if (data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else if (std::isspace(static_cast<unsigned char>(data[pos]))) {
        ++pos;
      } else {
        break;
      }
    }
    const size_t begin = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(begin, pos - begin);
  };
  if (token() != "P6") return std::nullopt;
  const std::string w = token();
  const std::string h = token();
  const std::string maxval = token();
  // pos at the end means no byte follows maxval, so there is no raster.
  if (w.empty() || h.empty() || maxval != "255" || pos >= data.size()) return std::nullopt;
  Picture picture;
  picture.width = std::atoi(w.c_str());
  picture.height = std::atoi(h.c_str());
  ++pos;  // the single whitespace byte before the raster
  // Three bytes per pixel: a 2 by 3 picture needs 18 bytes.
  const size_t size = 3 * static_cast<size_t>(picture.width) * picture.height;
  // Compares the remaining length instead of pos + size, so an oversized header cannot wrap the
  // sum; pos is already known to be inside data.
  if (picture.width <= 0 || picture.height <= 0 || data.size() - pos < size) return std::nullopt;
  picture.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(pos),
                     data.begin() + static_cast<std::ptrdiff_t>(pos + size));
  return picture;
}

std::optional<std::string> findWindow(const std::string& title, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Makes at least one attempt even with a zero timeout, then retries every 100 ms.
  do {
    if (auto info = runCommand("xwininfo -name " + shellQuote(title) + " 2>/dev/null")) {
      const size_t at = info->find("Window id: ");
      if (at != std::string::npos) {
        const size_t begin = at + std::strlen("Window id: ");
        // Returns the token between "Window id: " and the next space.
        return info->substr(begin, info->find(' ', begin) - begin);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

std::optional<Picture> captureWindow(const std::string& windowId) {
  // xwd dumps the window and xwdtopnm converts it; the pipeline's status, and so success, is that
  // of xwdtopnm.
  const auto ppm = runCommand("xwd -silent -id " + windowId + " | xwdtopnm 2>/dev/null");
  if (!ppm) return std::nullopt;
  return parsePpm(*ppm);
}
