/*
 * Writes a dump so that a regular file is replaced whole or not at all. The text goes to a hidden
 * temporary beside the target, is flushed and synced, then renamed over it. An existing
 * non-regular target, such as a device or pipe, is written in place instead. Symbolic links are
 * followed first, so the rename replaces the file they point to, and checkDumpWritable tries the
 * same route before a run.
 */
#include "app/dump_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Where the file really is: the target of a symbolic link, so that the link is kept.
std::string resolved(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path real = std::filesystem::canonical(path, failed);
  // canonical fails on a path that does not exist yet, which then stands as given.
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
  // For data/out.txt the name is data/.out.txt.XXXXXX; mkstemp overwrites the six X's in place, so
  // name ends up as the file it made.
  name = folderOf(path) + "/." + std::filesystem::path(path).filename().string() + ".XXXXXX";
  return mkstemp(name.data());
}

}  // namespace

bool checkDumpWritable(const std::string& path, std::string& error) {
  const std::string target = resolved(path);
  struct stat info;
  if (stat(target.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) {
      error = "is a folder";
      return false;
    }
    if (!S_ISREG(info.st_mode)) {
      // A stream such as /dev/null or a pipe: it must open for writing.
      const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        error = reason();
        return false;
      }
      close(fd);
      return true;
    }
  }
  std::string name;
  // A regular or missing file is checked by creating and removing a temporary in its folder, as
  // the write will need to.
  const int fd = createTemporary(target, name);
  if (fd < 0) {
    error = reason();
    return false;
  }
  close(fd);
  unlink(name.c_str());
  return true;
}

bool writeDumpFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                   std::string& error) {
  const std::string target = resolved(path);
  struct stat info;
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) {
    error = "is a folder";
    return false;
  }
  if (exists && !S_ISREG(info.st_mode)) {
    std::FILE* out = std::fopen(target.c_str(), "w");
    if (out == nullptr) {
      error = reason();
      return false;
    }
    errno = 0;
    const bool written = write(out) && std::fflush(out) == 0;
    // errno is saved before fclose can change it, so a failed write reports its own reason and a
    // failed close reports the close's.
    const int writeErrno = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
      errno = written ? errno : writeErrno;
      error = errno != 0 ? reason() : "write failed";
      return false;
    }
    return true;
  }

  std::string name;
  const int fd = createTemporary(target, name);
  if (fd < 0) {
    error = reason();
    return false;
  }
  // The permissions a new file would get (mkstemp makes it private), or the old file's.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, exists ? (info.st_mode & 07777) : (0666 & ~mask));
  std::FILE* out = fdopen(fd, "w");
  if (out == nullptr) {
    error = reason();
    close(fd);
    unlink(name.c_str());
    return false;
  }
  errno = 0;
  bool ok = write(out) && std::fflush(out) == 0 && fsync(fd) == 0;
  int failure = errno;
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && std::rename(name.c_str(), target.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    unlink(name.c_str());
    errno = failure;
    error = failure != 0 ? reason() : "write failed";
  }
  return ok;
}
