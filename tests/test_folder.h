// The one folder that a test process writes into: made on first use under the system's
// temporary folder, and removed with everything in it when the process ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline const std::filesystem::path& testFolder() {
  static const struct Folder {
    std::filesystem::path path;
    pid_t owner = getpid();  // a forked child that exits leaves the folder to its parent
    Folder() {
      std::string pattern = (std::filesystem::temp_directory_path() / "figures-test.XXXXXX");
      if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      if (getpid() == owner && !path.empty()) std::filesystem::remove_all(path, ignored);
    }
  } folder;
  return folder.path;
}
