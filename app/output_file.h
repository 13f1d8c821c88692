// Writing a file that the user named (the runner's dump, the window's saved frame) so that it is
// either complete or untouched.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Checks before a run that path can be written: it is not a folder, and a file can be created
// in its folder, or, for a device or a named pipe, this process may write to it (checked
// without opening it). On failure returns false with the reason from the system in error.
bool checkOutputWritable(const std::string& path, std::string& error);

// Writes the output through write(file), which returns false on a failed write. A regular file
// (or a new one) is written to a temporary file in the same folder and renamed over path only
// when complete, so an interrupted or failed run leaves an existing file as it was (a signal
// that would end the process waits until the file is renamed or removed); anything
// else (a terminal, a pipe, /dev/null) is written directly. On failure returns false with
// the reason in error and leaves no temporary file behind.
bool writeOutputFile(const std::string& path, const std::function<bool(std::FILE*)>& write,
                     std::string& error);
