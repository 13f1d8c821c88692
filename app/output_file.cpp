#include "app/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>

namespace {

// The signals that end a process unless they are caught or held off, and that come from
// outside it (not a fault of its own). The file-size signal is ignored instead
// (keepRunningOnFailedWrites): held, it would end the process once let through.
constexpr int kTerminatingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU};

std::string reason(int error) {
  return std::strerror(error);
}

std::string folderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// The descriptor that a name of the program's own streams names: -, /dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N; -1 for any other name.
int streamDescriptor(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  if (path == "/dev/stdin") return 0;
  for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.rfind(prefix, 0) != 0 || path.size() == prefix.size()) continue;
    int fd = -1;
    const char* end = path.data() + path.size();
    const auto [ptr, ec] = std::from_chars(path.data() + prefix.size(), end, fd);
    if (ec == std::errc() && ptr == end && fd >= 0) return fd;
  }
  return -1;
}

// Follows path's symbolic links, each relative to the folder of the link, to the file they end
// at, which need not exist (the target of a dangling link). False with the reason in error for a
// chain that does not end, or a name that cannot be looked at.
bool followLinks(const std::string& path, std::string& target, std::string& error) {
  std::string current = path;
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat info;
    if (lstat(current.c_str(), &info) != 0) {
      if (errno != ENOENT) {
        error = reason(errno);
        return false;
      }
      target = current;
      return true;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = current;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), link, sizeof link - 1);
    if (length < 0) {
      error = reason(errno);
      return false;
    }
    const std::string next(link, static_cast<size_t>(length));
    current = next[0] == '/' ? next : folderOf(current) + "/" + next;
  }
  error = reason(ELOOP);
  return false;
}

// Whether this process may write path (the effective ids, as the shell's open would).
bool mayWrite(const std::string& path, int mode, std::string& error) {
  if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return true;
  error = reason(errno);
  return false;
}

// A new, empty, uniquely named file beside target: "." and as much of its name as fits, then
// ".XXXXXX"; -1 with errno on failure.
int createTemporary(const std::string& target, std::string& name) {
  const std::string base = std::filesystem::path(target).filename().string();
  name = folderOf(target) + "/." + base.substr(0, NAME_MAX - 8) + ".XXXXXX";
  return mkstemp(name.data());
}

// Holds off, for as long as it lives, the signals that would end the process, so that a
// temporary file is either renamed over the output or removed before one of them takes effect.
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

// Runs write on out and flushes it; false with the reason in error if either failed.
bool writeAndFlush(std::FILE* out, const std::function<bool(std::FILE*)>& write, bool sync,
                   std::string& error) {
  errno = 0;
  const bool ok = write(out) && std::fflush(out) == 0 && !std::ferror(out) &&
                  (!sync || fsync(fileno(out)) == 0);
  if (!ok) error = errno != 0 ? reason(errno) : "write failed";
  return ok;
}

// The same, then closes out; a failed close fails too.
bool writeAndClose(std::FILE* out, const std::function<bool(std::FILE*)>& write, bool sync,
                   std::string& error) {
  bool ok = writeAndFlush(out, write, sync, error);
  const int failure = std::fclose(out) != 0 ? errno : 0;
  if (ok && failure != 0) {
    ok = false;
    error = reason(failure);
  }
  return ok;
}

// A regular file, new or replacing the old one, written beside it and renamed over it.
bool replaceFile(const OutputPlan& plan, const std::function<bool(std::FILE*)>& write,
                 std::string& error) {
  const TerminationHeld held;
  std::string name;
  const int fd = createTemporary(plan.target, name);
  if (fd < 0) {
    error = reason(errno);
    return false;
  }
  if (plan.kind == OutputPlan::Kind::kReplace) {
    // The old file's permissions, and its owner and group where this process may give them.
    if (fchown(fd, plan.existing.st_uid, plan.existing.st_gid) != 0) {
      [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), plan.existing.st_gid);
    }
    fchmod(fd, plan.existing.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);  // what a new file gets (mkstemp makes it private)
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  std::FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    error = reason(errno);
    close(fd);
    unlink(name.c_str());
    return false;
  }
  bool ok = writeAndClose(out, write, true, error);
  if (ok && std::rename(name.c_str(), plan.target.c_str()) != 0) {
    error = reason(errno);
    ok = false;
  }
  if (!ok) unlink(name.c_str());
  return ok;
}

}  // namespace

bool planOutput(const std::string& path, OutputPlan& plan, std::string& error) {
  plan = OutputPlan{};
  const int descriptor = streamDescriptor(path);
  if (descriptor >= 0) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags == -1) {
      error = reason(errno);
      return false;
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
      error = "it is open for reading only";
      return false;
    }
    plan.kind = OutputPlan::Kind::kStream;
    plan.descriptor = descriptor;
    return true;
  }
  if (!followLinks(path, plan.target, error)) return false;
  const std::string folder = folderOf(plan.target);
  struct stat info;
  if (stat(plan.target.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      error = reason(errno);
      return false;
    }
    // A new file: its folder must be there, a folder, and writable.
    struct stat folderInfo;
    if (stat(folder.c_str(), &folderInfo) != 0) {
      error = reason(errno);
      return false;
    }
    if (!S_ISDIR(folderInfo.st_mode)) {
      error = reason(ENOTDIR);
      return false;
    }
    plan.kind = OutputPlan::Kind::kCreate;
    return mayWrite(folder, W_OK | X_OK, error);
  }
  if (S_ISDIR(info.st_mode)) {
    error = "is a folder";
    return false;
  }
  if (S_ISSOCK(info.st_mode)) {
    error = "is a socket";
    return false;
  }
  if (S_ISBLK(info.st_mode)) {
    error = "is a block device";
    return false;
  }
  if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    // Such as /dev/null, a terminal or a named pipe: checked without opening it, since a
    // pipe's reader would take the closing for the end of the output.
    plan.kind = OutputPlan::Kind::kDirect;
    return mayWrite(plan.target, W_OK, error);
  }
  if (!S_ISREG(info.st_mode)) {
    error = "is not a regular file";
    return false;
  }
  plan.kind = OutputPlan::Kind::kReplace;
  plan.existing = info;
  // As the shell would: a file this process may not write is refused.
  if (!mayWrite(plan.target, W_OK, error)) return false;
  // It is replaced by a new file renamed over it: its folder must let this process make that
  // file, and, where it is sticky, the old file or the folder must be this process's own.
  std::string folderError;
  if (!mayWrite(folder, W_OK | X_OK, folderError)) {
    error = "its folder cannot take the new file beside it (" + folderError + ")";
    return false;
  }
  struct stat folderInfo;
  const uid_t self = geteuid();
  if (stat(folder.c_str(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) != 0 && self != 0 &&
      self != info.st_uid && self != folderInfo.st_uid) {
    error = "its folder is sticky and neither it nor the file belongs to this user (" +
            reason(EPERM) + ")";
    return false;
  }
  return true;
}

bool checkOutputWritable(const std::string& path, std::string& error) {
  OutputPlan plan;
  if (!planOutput(path, plan, error)) return false;
  if (plan.kind != OutputPlan::Kind::kReplace && plan.kind != OutputPlan::Kind::kCreate) {
    return true;
  }
  // A file can be created beside it, to be renamed over it: an unnamed one where the system
  // makes those, which nothing can leave behind; else a named one, removed before a signal that
  // would end the process takes effect.
#ifdef O_TMPFILE
  const int unnamed = open(folderOf(plan.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    close(unnamed);
    return true;
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error = reason(errno);
    return false;
  }
#endif
  const TerminationHeld held;
  std::string name;
  const int fd = createTemporary(plan.target, name);
  if (fd < 0) {
    error = reason(errno);
    return false;
  }
  close(fd);
  unlink(name.c_str());
  return true;
}

bool writeOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                     std::string& error) {
  OutputPlan plan;
  if (!planOutput(path, plan, error)) return false;
  switch (plan.kind) {
    case OutputPlan::Kind::kStream: {
      // Through the program's own stream, where it stands: after what it wrote there so far.
      if (plan.descriptor == 1) return writeAndFlush(stdout, write, false, error);
      if (plan.descriptor == 2) return writeAndFlush(stderr, write, false, error);
      const int copy = dup(plan.descriptor);
      std::FILE* out = copy < 0 ? nullptr : fdopen(copy, "w");
      if (out == nullptr) {
        error = reason(errno);
        if (copy >= 0) close(copy);
        return false;
      }
      return writeAndClose(out, write, false, error);
    }
    case OutputPlan::Kind::kDirect: {
      std::FILE* out = std::fopen(plan.target.c_str(), "w");
      if (out == nullptr) {
        error = reason(errno);
        return false;
      }
      return writeAndClose(out, write, false, error);
    }
    default:
      return replaceFile(plan, write, error);
  }
}

void keepRunningOnFailedWrites() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}
