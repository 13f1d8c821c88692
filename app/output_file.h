// Writing a file that the user named (the runner's dump, the window's saved frame) so that it is
// either complete or untouched, and no file of the user's is lost: what the shell's > would
// refuse is refused, before the run.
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
    kDirect,   // a named pipe or a character device (/dev/null, a terminal): written directly
  };
  Kind kind = Kind::kCreate;
  int descriptor = -1;      // kStream
  std::string target;       // the file itself: every symbolic link followed, the links kept
  struct stat existing {};  // kReplace: its mode and owner, which the new file keeps
};

// Decides where path goes, and whether it can: refused with the system's reason in error are a
// folder, a socket or a block device, a file or folder this process may not write (as the
// shell would refuse it, a sticky folder's file of another owner included), a missing folder,
// a descriptor that is not open for writing, and a chain of links that does not end. Both the
// check before a run and the write after it decide by this.
bool planOutput(const std::string& path, OutputPlan& plan, std::string& error);

// Checks before a run that path can be written (planOutput, and for a new or replaced file a
// temporary file made and removed beside it). On failure returns false with the reason in error.
bool checkOutputWritable(const std::string& path, std::string& error);

// Writes the output through write(file), which returns false on a failed write, where
// planOutput decides. A regular file (or a new one) is written to a temporary file in the same
// folder, given the old file's mode (and owner, where this process may), and renamed over it
// only when complete, so an interrupted or failed run leaves an existing file as it was (a
// signal that would end the process waits until the file is renamed or removed; a file that
// grows past the size limit fails with a reason rather than ending the process). On failure
// returns false with the reason in error and leaves no temporary file behind.
bool writeOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                     std::string& error);

// Makes a failed write fail with a reason instead of ending the process: a reader that went
// away (SIGPIPE) and a file past the size limit (SIGXFSZ). Both programs call it first thing.
void keepRunningOnFailedWrites();
