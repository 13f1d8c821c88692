// Where the window program finds its fourteen pictures.
#pragma once

#include <string>

// The picture file name as the program reads it: from the working folder when it is there;
// when it is missing there, from the program's own picture folder, the one it was installed
// with (PREFIX/share/figures beside PREFIX/bin) or the one the build wrote beside it; when it
// is missing everywhere, the name itself, which then fails to load as before.
std::string picturePath(const std::string& fileName);

// The same for a program at programPath (the real program passes its own, /proc/self/exe).
std::string picturePath(const std::string& fileName, const std::string& programPath);
