/*
 * Makes a private temporary file with mkstemp in $TMPDIR, or in /tmp when TMPDIR is unset or
 * empty. It keeps the file's descriptor and path for appends, which write(2) completes in a loop.
 * remove closes and deletes the file; the destructor only closes it.
 */
#include "platform/kept_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

KeptFile::~KeptFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool KeptFile::open(const std::string& prefix, std::string& error) {
  const char* folder = std::getenv("TMPDIR");
  std::string name = (folder != nullptr && folder[0] != '\0' ? folder : "/tmp");
  name += "/" + prefix + "XXXXXX";
  // mkstemp replaces the X's in place, so it needs a writable, terminated buffer; path_ then gets
  // the final name.
  std::vector<char> path(name.begin(), name.end());
  path.push_back('\0');
  const int descriptor = ::mkstemp(path.data());
  if (descriptor < 0) {
    error = std::strerror(errno);
    return false;
  }
  descriptor_ = descriptor;
  path_ = path.data();
  return true;
}

bool KeptFile::append(const std::string& text) {
  if (descriptor_ < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(descriptor_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

void KeptFile::remove() {
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  // After remove, isOpen is false, append returns false, and a second remove does nothing.
  descriptor_ = -1;
  ::unlink(path_.c_str());
}
