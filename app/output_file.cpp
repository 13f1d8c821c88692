#include "app/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The signals that end a process unless they are caught or held off, and that come from
// outside it (not a fault of its own).
constexpr int kTerminatingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM, SIGUSR1,
                                       SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ};

// Where the file really is: the target of a symbolic link, so that the link is kept.
std::string resolved(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path real = std::filesystem::canonical(path, failed);
  return failed ? path : real.string();
}

std::string folderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

std::string reason() {
  return std::strerror(errno);
}

// A new, empty, uniquely named file beside path; -1 with errno on failure.
int createTemporary(const std::string& path, std::string& name) {
  name = folderOf(path) + "/." + std::filesystem::path(path).filename().string() + ".XXXXXX";
  return mkstemp(name.data());
}

// What stands at the dump's path now.
enum class Target { kAbsent, kRegular, kFolder, kStream };

Target classify(const std::string& target, struct stat& info) {
  if (stat(target.c_str(), &info) != 0) return Target::kAbsent;
  if (S_ISDIR(info.st_mode)) return Target::kFolder;
  return S_ISREG(info.st_mode) ? Target::kRegular : Target::kStream;
}

// Holds off, for as long as it lives, the signals that would end the process, so that a
// temporary file is either renamed over the dump or removed before one of them takes effect.
// (The stepping threads never take these signals: they leave them to this thread.)
class TerminationHeld {
 public:
  TerminationHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kTerminatingSignals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
  }
  ~TerminationHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  TerminationHeld(const TerminationHeld&) = delete;
  TerminationHeld& operator=(const TerminationHeld&) = delete;

 private:
  sigset_t saved_;
};

// Runs write on out, then closes it; false with the reason in error if either failed.
bool writeAndClose(std::FILE* out, const std::function<bool(std::FILE*)>& write, bool sync,
                   std::string& error) {
  errno = 0;
  bool ok = write(out) && std::fflush(out) == 0 && (!sync || fsync(fileno(out)) == 0);
  int failure = errno;
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (!ok) error = failure != 0 ? std::strerror(failure) : "write failed";
  return ok;
}

}  // namespace

bool checkOutputWritable(const std::string& path, std::string& error) {
  const std::string target = resolved(path);
  struct stat info;
  switch (classify(target, info)) {
    case Target::kFolder:
      error = "is a folder";
      return false;
    case Target::kStream:
      // Such as /dev/null, a terminal or a named pipe: checked without opening it, since a
      // pipe's reader would take the closing for the end of the dump.
      if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        error = reason();
        return false;
      }
      return true;
    default: {
      // A file can be created beside it, to be renamed over it.
      std::string name;
      const int fd = createTemporary(target, name);
      if (fd < 0) {
        error = reason();
        return false;
      }
      close(fd);
      unlink(name.c_str());
      return true;
    }
  }
}

bool writeOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                     std::string& error) {
  const std::string target = resolved(path);
  struct stat info;
  const Target kind = classify(target, info);
  if (kind == Target::kFolder) {
    error = "is a folder";
    return false;
  }
  if (kind == Target::kStream) {
    std::FILE* out = std::fopen(target.c_str(), "w");
    if (out == nullptr) {
      error = reason();
      return false;
    }
    return writeAndClose(out, write, false, error);
  }

  const TerminationHeld held;
  std::string name;
  const int fd = createTemporary(target, name);
  if (fd < 0) {
    error = reason();
    return false;
  }
  // The old file's permissions, or those a new file would get (mkstemp makes it private).
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, kind == Target::kRegular ? (info.st_mode & 07777) : (0666 & ~mask));
  std::FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    error = reason();
    close(fd);
    unlink(name.c_str());
    return false;
  }
  bool ok = writeAndClose(out, write, true, error);
  if (ok && std::rename(name.c_str(), target.c_str()) != 0) {
    error = reason();
    ok = false;
  }
  if (!ok) unlink(name.c_str());
  return ok;
}
