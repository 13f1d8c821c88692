#include "platform/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>

#include "platform/command_line.h"
#include "platform/standard_descriptors.h"

// The file flags (append-only, immutable) and a mount point's mark, where the system has them.
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <linux/fs.h>
#define FIGURES_LINUX_FILES 1
#else
#define FIGURES_LINUX_FILES 0
#endif

// The access ACL and extended attributes that a replaced file keeps, through libacl and libattr
// where the build found them (not in the cross builds).
#if FIGURES_FILE_METADATA
#include <attr/libattr.h>
#include <sys/acl.h>
#endif

namespace {

// The signals that end a process unless they are caught or held off, and that come from
// outside it (not a fault of its own). The file-size signal is ignored instead
// (keepRunningOnFailedWrites): held, it would end the process once let through.
constexpr int kTerminatingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM,   SIGALRM,
                                       SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM, SIGXCPU};

constexpr int kMaxLinks = 40;  // as the kernel's ELOOP

std::string reason(int error) {
  return std::strerror(error);
}

std::string folderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

std::string baseOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The path of an open descriptor, for the calls that take a path.
std::string descriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// The descriptor that a name of the program's own streams names, as the shell would take it
// (".", "//" and the like allowed): -, /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N of this process; -1 for any other.
int streamDescriptor(const std::string& path) {
  if (path == "-") return 1;
  const std::string normal = std::filesystem::path(path).lexically_normal().string();
  std::string name = normal;
  while (name.rfind("//", 0) == 0) name.erase(0, 1);
  if (name == "/dev/stdin") return 0;
  if (name == "/dev/stdout") return 1;
  if (name == "/dev/stderr") return 2;
  for (const std::string& prefix :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
        std::string("/proc/thread-self/fd/"), "/proc/" + std::to_string(getpid()) + "/fd/"}) {
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) continue;
    int fd = -1;
    const char* end = name.data() + name.size();
    const auto [ptr, ec] = std::from_chars(name.data() + prefix.size(), end, fd);
    if (ec == std::errc() && ptr == end && fd >= 0) return fd;
  }
  return -1;
}

// Whether the kernel's protection of sticky folders lets this process follow the link of
// linkInfo in folder: a link in a sticky folder that anyone may write is followed only by its
// owner, or where the folder's owner owns it (fs.protected_symlinks; applied whatever the
// system's setting).
bool mayFollow(const std::string& link, const struct stat& linkInfo, const struct stat& folder,
               std::string& error) {
  const bool guarded = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  if (!guarded || linkInfo.st_uid == geteuid() || linkInfo.st_uid == folder.st_uid) return true;
  error = inQuotes(link) +
          " is a symbolic link of another user in a sticky folder that anyone may write: not "
          "followed (" +
          reason(EACCES) + ")";
  return false;
}

// The components of a path, first to last.
std::deque<std::string> componentsOf(const std::string& path) {
  std::deque<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The file that path names, every symbolic link on the way followed as the kernel would follow
// it (and only where it would: mayFollow) to a path without links; the last component need not
// exist (a new file, the target of a dangling link). False with the reason in error.
bool resolvePath(const std::string& path, std::string& resolved, std::string& error) {
  std::string done;  // the part resolved so far, absolute, without a trailing slash ("" is /)
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) {
      error = reason(errno);
      return false;
    }
    done = std::string(cwd) == "/" ? "" : cwd;
  }
  std::deque<std::string> rest = componentsOf(path);
  const bool wantsFolder = !path.empty() && path.back() == '/';
  int links = 0;
  while (!rest.empty()) {
    const std::string part = rest.front();
    rest.pop_front();
    if (part == ".") continue;
    if (part == "..") {
      done = done.substr(0, done.rfind('/'));
      continue;
    }
    const std::string next = done + "/" + part;
    struct stat info;
    if (lstat(next.c_str(), &info) != 0) {
      if (errno == ENOENT && rest.empty() && !wantsFolder) {
        done = next;  // a new file
        break;
      }
      error = reason(errno);
      return false;
    }
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) {
        error = reason(ELOOP);
        return false;
      }
      struct stat folder;
      if (stat(done.empty() ? "/" : done.c_str(), &folder) != 0) {
        error = reason(errno);
        return false;
      }
      if (!mayFollow(next, info, folder, error)) return false;
      char target[PATH_MAX];
      const ssize_t length = readlink(next.c_str(), target, sizeof target - 1);
      if (length < 0) {
        error = reason(errno);
        return false;
      }
      const std::string to(target, static_cast<size_t>(length));
      if (!to.empty() && to[0] == '/') done.clear();
      std::deque<std::string> more = componentsOf(to);
      rest.insert(rest.begin(), more.begin(), more.end());
      continue;
    }
    if (!rest.empty() && !S_ISDIR(info.st_mode)) {
      error = reason(ENOTDIR);
      return false;
    }
    done = next;
  }
  resolved = done.empty() ? "/" : done;
  return true;
}

// Whether this process may write path (the effective ids, as the shell's open would).
bool mayWrite(const std::string& path, int mode, std::string& error) {
  if (faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0) return true;
  error = reason(errno);
  return false;
}

// The inode flags that keep a file from being replaced: append-only or immutable. "" if none
// (or where the file system keeps no flags).
std::string lockedFlags(const std::string& path) {
#if FIGURES_LINUX_FILES
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  int flags = 0;
  const bool read = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  close(fd);
  if (read && (flags & FS_IMMUTABLE_FL) != 0) return "immutable";
  if (read && (flags & FS_APPEND_FL) != 0) return "append-only";
#else
  (void)path;
#endif
  return "";
}

// Whether path is a mount point of its own (a bind-mounted file).
bool isMountPoint(const std::string& path) {
#if FIGURES_LINUX_FILES && defined(STATX_ATTR_MOUNT_ROOT)
  struct statx info;
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0) {
    return false;
  }
  return (info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
         (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
#else
  (void)path;
  return false;
#endif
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

// The tests' seam, in builds made with it (-DFIGURES_TEST_SEAMS=ON) and only when the
// environment names a FIFO in FIGURES_WRITE_GATE: the write waits there, its content written
// and not yet named, until the test sends a byte, so that what the test does (a signal, a link
// planted) lands inside the write.
void waitAtTheTestsGate() {
#if FIGURES_TEST_SEAMS
  const char* gate = std::getenv("FIGURES_WRITE_GATE");
  if (gate == nullptr) return;
  const int fd = open(gate, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char byte;
  [[maybe_unused]] const ssize_t ignored = read(fd, &byte, 1);
  close(fd);
#endif
}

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

// write into the open descriptor fd through a copy of it (fd stays open), synced if asked.
bool writeInto(int fd, const std::function<bool(std::FILE*)>& write, bool sync,
               std::string& error) {
  const int copy = dup(fd);
  std::FILE* out = copy < 0 ? nullptr : fdopen(copy, "w");
  if (out == nullptr) {
    error = reason(errno);
    if (copy >= 0) close(copy);
    return false;
  }
  return writeAndClose(out, write, sync, error);
}

#if FIGURES_FILE_METADATA
// Copies only the user.* attributes: the others belong to the system (security.*, an ACL,
// which is copied on its own) or to the file system.
int userAttributesOnly(const char* name, struct error_context*) {
  return std::strncmp(name, "user.", 5) == 0 ? 1 : 0;
}
#endif

// Gives the new file fd the old file's (old, an O_PATH descriptor of it; base in the folder dir)
// owner where this process may, its mode, its access ACL and its user.* extended attributes
// (those where this process may read the old file).
void keepWhatTheOldFileHad(int fd, int dir, const std::string& base, int old,
                           const struct stat& existing) {
  if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
  }
  fchmod(fd, existing.st_mode & 07777);
#if FIGURES_FILE_METADATA
  const std::string from = descriptorPath(old);
  if (acl_t acl = acl_get_file(from.c_str(), ACL_TYPE_ACCESS)) {
    acl_set_fd(fd, acl);
    acl_free(acl);
  }
  const int readable =
      openat(dir, base.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (readable >= 0) {
    attr_copy_fd(base.c_str(), readable, base.c_str(), fd, userAttributesOnly, nullptr);
    close(readable);
  }
#else
  (void)dir, (void)base, (void)old;
#endif
}

// A name for a link to the finished file beside base, "." and as much of base as fits, then
// six letters, other ones for each attempt.
std::string temporaryName(const std::string& base, int attempt) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string name = ".";
  name.append(base, 0, NAME_MAX - 8);
  name += '.';
  uint64_t seed = (static_cast<uint64_t>(getpid()) << 16) + static_cast<uint64_t>(attempt);
  for (int i = 0; i < 6; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    name += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
  }
  return name;
}

// A new, empty file in folder, named as temporaryName names, with the mode given (for a new
// output 0666, from which the system takes the umask or the folder's default ACL, as for the
// shell's >); -1 with errno on failure. For file systems without unnamed files. O_EXCL refuses
// a name that is taken, a symbolic link too: the next is tried.
int createNamedTemporary(const std::string& folder, const std::string& base, mode_t mode,
                         std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "/" + temporaryName(base, attempt);
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A regular file, new or replacing the old one, in the folder of plan.target. The folder is
// opened once; the name is checked again there, and everything is done relative to it.
bool replaceFile(const std::string& path, OutputPlan plan,
                 const std::function<bool(std::FILE*)>& write, std::string& error, int depth) {
  const TerminationHeld held;
  const std::string folder = folderOf(plan.target), base = baseOf(plan.target);
  const int dir = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error = reason(errno);
    return false;
  }
  const bool replacing = plan.kind == OutputPlan::Kind::kReplace;

  // An unnamed file where the file system makes them: a new one with the mode the shell's >
  // gives (the umask, or the folder's default ACL, applied by the system); else a named one.
  std::string named;
  int fd = -1;
#ifdef O_TMPFILE
  fd = openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, replacing ? 0600 : 0666);
#endif
  const bool unnamed = fd >= 0 && access("/proc/self/fd", X_OK) == 0;
  if (fd >= 0 && !unnamed) {
    close(fd);
    fd = -1;
  }
  if (fd < 0) {
    fd = createNamedTemporary(folder, base, replacing ? 0600 : 0666, named);
    if (fd < 0) {
      error = reason(errno);
      close(dir);
      return false;
    }
  }
  const auto discard = [&](const std::string& why) {
    error = why;
    if (!named.empty()) unlink(named.c_str());
    if (fd >= 0) close(fd);
    close(dir);
    return false;
  };
  if (replacing) {
    const int old = openat(dir, base.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (old >= 0) {
      keepWhatTheOldFileHad(fd, dir, base, old, plan.existing);
      close(old);
    }
  }
  if (unnamed) {
    // Through a copy of the descriptor: the file is named through it afterwards.
    if (!writeInto(fd, write, true, error)) return discard(error);
  } else {
    // Through the descriptor itself, closed with its stream: it is named by its name. (Where a
    // copy of a descriptor opens the file again, as Emscripten's file system on node does, the
    // O_EXCL that made the file would refuse the copy.)
    std::FILE* out = fdopen(fd, "w");
    if (out == nullptr) return discard(reason(errno));
    fd = -1;
    if (!writeAndClose(out, write, true, error)) return discard(error);
  }
  waitAtTheTestsGate();

  // The name checked again, in the folder opened: a link put there during the run is refused
  // where the kernel would not follow it, and else followed, as one there before the run was.
  struct stat folderInfo, now;
  if (fstat(dir, &folderInfo) != 0) return discard(reason(errno));
  const bool exists = fstatat(dir, base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISLNK(now.st_mode)) {
    if (!mayFollow(plan.target, now, folderInfo, error) || depth > 0) return discard(error);
    discard("");
    OutputPlan again;
    if (!planOutput(path, again, error)) return false;
    if (again.kind != OutputPlan::Kind::kReplace && again.kind != OutputPlan::Kind::kCreate) {
      error = "it changed during the run";
      return false;
    }
    return replaceFile(path, again, write, error, depth + 1);
  }
  if (exists && !S_ISREG(now.st_mode)) return discard("it changed during the run");

  // Named only now that it is complete: a new file by a link to its name, an old one by a link
  // to a temporary name and a rename over it.
  if (unnamed) {
    const std::string self = descriptorPath(fd);
    if (!exists) {
      if (linkat(AT_FDCWD, self.c_str(), dir, base.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        close(fd);
        close(dir);
        return true;
      }
      if (errno != EEXIST) return discard(reason(errno));
    }
    std::string temporary;
    for (int attempt = 0; attempt < 100; ++attempt) {
      temporary = temporaryName(base, attempt);
      if (linkat(AT_FDCWD, self.c_str(), dir, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      if (errno != EEXIST) return discard(reason(errno));
      temporary.clear();
    }
    if (temporary.empty()) return discard(reason(EEXIST));
    if (renameat(dir, temporary.c_str(), dir, base.c_str()) != 0) {
      const int failure = errno;
      unlinkat(dir, temporary.c_str(), 0);
      return discard(reason(failure));
    }
  } else if (std::rename(named.c_str(), plan.target.c_str()) != 0) {
    return discard(reason(errno));
  }
  if (fd >= 0) close(fd);
  close(dir);
  return true;
}

}  // namespace

bool planOutput(const std::string& path, OutputPlan& plan, std::string& error) {
  plan = OutputPlan{};
  const int descriptor = streamDescriptor(path);
  if (descriptor >= 0) {
    static const char* const kNames[] = {"standard input", "standard output", "standard error"};
    if (descriptor <= 2 && (closedStandardDescriptors() & (1 << descriptor)) != 0) {
      error = std::string(kNames[descriptor]) + " was closed when the program started";
      return false;
    }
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
  if (!resolvePath(path, plan.target, error)) return false;
  const std::string folder = folderOf(plan.target);
  struct stat info;
  if (stat(plan.target.c_str(), &info) != 0) {
    if (errno != ENOENT) {
      error = reason(errno);
      return false;
    }
    // A new file: its folder must be there, a folder, and writable.
    plan.kind = OutputPlan::Kind::kCreate;
    if (!mayWrite(folder, W_OK | X_OK, error)) return false;
    const std::string locked = lockedFlags(folder);
    if (!locked.empty()) {
      error = "its folder is " + locked;
      return false;
    }
    return true;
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
  if (S_ISFIFO(info.st_mode)) {
    // Checked without opening it, since a pipe's reader would take the closing for the end of
    // the output.
    plan.kind = OutputPlan::Kind::kPipe;
    return mayWrite(plan.target, W_OK, error);
  }
  if (S_ISCHR(info.st_mode)) {
    plan.kind = OutputPlan::Kind::kDirect;
    return mayWrite(plan.target, W_OK, error);
  }
  if (!S_ISREG(info.st_mode)) {
    error = "is not a regular file";
    return false;
  }
  plan.existing = info;
  // As the shell would: a file that can only be added to, or not at all, is refused, and so is
  // one this process may not write.
  const std::string locked = lockedFlags(plan.target);
  if (!locked.empty()) {
    error = "is " + locked;
    return false;
  }
  if (!mayWrite(plan.target, W_OK, error)) return false;
  if (isMountPoint(plan.target)) {
    plan.kind = OutputPlan::Kind::kInPlace;
    return true;
  }
  plan.kind = OutputPlan::Kind::kReplace;
  // It is replaced by a new file renamed over it: its folder must let this process make that
  // file, and, where it is sticky, the old file or the folder must be this process's own.
  std::string folderError;
  if (!mayWrite(folder, W_OK | X_OK, folderError)) {
    error = "its folder cannot take the new file beside it (" + folderError + ")";
    return false;
  }
  const std::string folderLocked = lockedFlags(folder);
  if (!folderLocked.empty()) {
    error = "its folder is " + folderLocked + ": no file can be renamed over it there";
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

PreparedOutput::~PreparedOutput() {
  if (device_ >= 0) close(device_);
}

bool PreparedOutput::prepare(const std::string& path, std::string& error) {
  path_ = path;
  if (!planOutput(path, plan_, error)) return false;
  switch (plan_.kind) {
    case OutputPlan::Kind::kDirect:
      // A device is opened once, as the write will use it: a terminal that is not there fails
      // now, and a tape is not rewound nor a line hung up by a second opening.
      device_ = open(plan_.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (device_ < 0) {
        error = reason(errno);
        return false;
      }
      return true;
    case OutputPlan::Kind::kReplace:
    case OutputPlan::Kind::kCreate: {
      // A file can be made in its folder, to be named as the output: an unnamed one where the
      // system makes those, which nothing can leave behind; else a named one, removed before a
      // signal that would end the process takes effect.
      const std::string folder = folderOf(plan_.target);
#ifdef O_TMPFILE
      const int unnamed = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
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
      const int fd = createNamedTemporary(folder, baseOf(plan_.target), 0600, name);
      if (fd < 0) {
        error = reason(errno);
        return false;
      }
      close(fd);
      unlink(name.c_str());
      return true;
    }
    default:
      return true;
  }
}

bool PreparedOutput::write(const std::function<bool(std::FILE*)>& write, std::string& error) {
  switch (plan_.kind) {
    case OutputPlan::Kind::kStream: {
      // Through the program's own stream, where it stands: after what it wrote there so far.
      if (plan_.descriptor == 1) return writeAndFlush(stdout, write, false, error);
      if (plan_.descriptor == 2) return writeAndFlush(stderr, write, false, error);
      return writeInto(plan_.descriptor, write, false, error);
    }
    case OutputPlan::Kind::kDirect: {
      std::FILE* out = fdopen(device_, "w");
      if (out == nullptr) {
        error = reason(errno);
        return false;
      }
      device_ = -1;  // closed with out
      return writeAndClose(out, write, false, error);
    }
    case OutputPlan::Kind::kPipe:
    case OutputPlan::Kind::kInPlace: {
      std::FILE* out = std::fopen(plan_.target.c_str(), "w");
      if (out == nullptr) {
        error = reason(errno);
        return false;
      }
      return writeAndClose(out, write, plan_.kind == OutputPlan::Kind::kInPlace, error);
    }
    default:
      return replaceFile(path_, plan_, write, error, 0);
  }
}

bool writeOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                     std::string& error) {
  PreparedOutput output;
  return output.prepare(path, error) && output.write(write, error);
}

void keepRunningOnFailedWrites() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}
