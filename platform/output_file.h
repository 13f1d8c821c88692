// Writing a file that the user named (the runner's dump, the window's saved frame and session)
// so that it is either complete or untouched, and no file of the user's, or of anyone else's, is
// lost or reached through a trick: what the shell's > would refuse is refused, and so is a link
// that the kernel's protection of sticky folders would not follow, all before the run.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

// Where an output goes, as planOutput decides it from the name the user gave.
struct OutputPlan {
  enum class Kind {
    kStream,   // one of the program's own descriptors (-, /dev/stdout, /dev/fd/N ...): written
               // through it, at its place, as the shell's redirection left it
    kReplace,  // an existing regular file: a new one beside it, renamed over it when complete
    kCreate,   // a new regular file (also the target of a dangling link): the same way
    kDirect,   // a character device (/dev/null, a terminal): opened once, before the run
    kPipe,     // a named pipe: opened when written, so that its reader waits for the whole
    kInPlace,  // a regular file that is a mount point of its own (a bind mount): renaming over
               // it cannot work, so it is truncated and written in place, as the shell does
  };
  Kind kind = Kind::kCreate;
  int descriptor = -1;      // kStream
  std::string target;       // the file itself: every symbolic link followed, the links kept
  struct stat existing {};  // kReplace: its mode and owner, which the new file keeps
};

// Decides where path goes, and whether it can: refused with the reason in error are a folder, a
// socket or a block device, a file or folder this process may not write (as the shell would
// refuse it, a sticky folder's file of another owner included), an append-only or immutable
// file (or, for a file to be replaced, folder), a missing folder, a descriptor that is not open
// for writing or a standard stream that was closed when the program started, a chain of links
// that does not end, and a symbolic link in a sticky folder that anyone may write whose owner
// is neither this process's user nor the folder's (the kernel's rule for following links there,
// whatever the system's setting says).
bool planOutput(const std::string& path, OutputPlan& plan, std::string& error);

// An output checked before a run and written after it.
class PreparedOutput {
 public:
  PreparedOutput() = default;
  ~PreparedOutput();
  PreparedOutput(const PreparedOutput&) = delete;
  PreparedOutput& operator=(const PreparedOutput&) = delete;

  // Before the run: planOutput, and for a new or replaced file a file made and removed in its
  // folder; a device is opened here, once, and written through that descriptor. False with the
  // reason in error.
  bool prepare(const std::string& path, std::string& error);

  // Writes the output through write(file), which returns false on a failed write. A regular
  // file (or a new one) is written to an unnamed file in its folder (a named one beside it where
  // the file system has none), given the old file's mode, owner (where this process may),
  // access ACL and user.* extended attributes, and named only when complete: a new file by a
  // link to its name, an old one by a rename over it. The folder is opened once and the name
  // checked again there, so a link planted during the run is refused too. An interrupted or
  // failed write leaves an existing file as it was and no temporary file (a signal that would
  // end the process waits until the file is named or removed; SIGKILL can leave a temporary
  // file only in the instant between the link and the rename). False with the reason in error.
  bool write(const std::function<bool(std::FILE*)>& write, std::string& error);

  const OutputPlan& plan() const { return plan_; }

 private:
  std::string path_;
  OutputPlan plan_;
  int device_ = -1;  // kDirect, opened by prepare
};

// prepare and write at once.
bool writeOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                     std::string& error);

// Makes a failed write fail with a reason instead of ending the process: a reader that went
// away (SIGPIPE) and a file past the size limit (SIGXFSZ). Both programs call it first thing.
void keepRunningOnFailedWrites();
