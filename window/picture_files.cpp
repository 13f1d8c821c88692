/*
 * Finds a picture's file: the name itself when it exists from the working folder, then the name in
 * folders next to the running program's resolved path, and otherwise the bare name.
 */
#include "window/picture_files.h"

#include <filesystem>
#include <system_error>

namespace {

bool isThere(const std::filesystem::path& path) {
  // An error while checking counts as the file being absent.
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

}  // namespace

std::string picturePath(const std::string& fileName, const std::string& programPath) {
  if (isThere(fileName)) return fileName;
  std::error_code failed;
  // canonical follows links, so /proc/self/exe yields the program's real folder; on failure the
  // bare name is returned.
  const std::filesystem::path program = std::filesystem::canonical(programPath, failed);
  if (failed) return fileName;
  const std::filesystem::path folder = program.parent_path();
  // Installed: PREFIX/bin/figures with its pictures in PREFIX/share/figures. Built: the build
  // writes them beside the program.
  for (const std::filesystem::path& candidate :
       {folder / FIGURES_PICTURES_FROM_PROGRAM / fileName, folder / fileName}) {
    if (isThere(candidate)) return candidate.string();
  }
  return fileName;
}

std::string picturePath(const std::string& fileName) {
  return picturePath(fileName, "/proc/self/exe");
}
