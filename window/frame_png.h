// A drawn frame as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encodes width by height RGB pixels, rows from the bottom as OpenGL reads them, as a PNG with
// rows from the top; empty if libpng fails.
std::vector<unsigned char> encodePng(int width, int height, const std::vector<uint8_t>& rgb);

// Reads the current context's back buffer (the frame just drawn, before the swap) as RGB rows
// from the bottom.
std::vector<uint8_t> readBackBuffer(int width, int height);
