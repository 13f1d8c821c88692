// A file of the system's temporary folder that keeps what would otherwise be lost: made new
// ($TMPDIR, else /tmp, named a prefix and six random characters, readable by its owner alone),
// appended to with write(2), so that what is appended belongs to the system as soon as the call
// returns and survives the process, however it ends (a crash, SIGKILL).
#pragma once

#include <string>

class KeptFile {
 public:
  KeptFile() = default;
  ~KeptFile();  // closes it; the file stays
  KeptFile(const KeptFile&) = delete;
  KeptFile& operator=(const KeptFile&) = delete;

  // Makes the file; false with the reason in error.
  bool open(const std::string& prefix, std::string& error);
  bool isOpen() const { return descriptor_ >= 0; }
  // Appends text whole (retrying short writes); false if it could not.
  bool append(const std::string& text);
  // Removes the file: what it kept is safe elsewhere.
  void remove();
  const std::string& path() const { return path_; }

 private:
  int descriptor_ = -1;
  std::string path_;
};
