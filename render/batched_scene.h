// The batched back end: the fourteen pictures in one atlas texture, every sprite of a frame
// written to one vertex array that is refilled each frame without allocating, and drawn with one
// call per run of sprites that share a texture (one call when every picture is in the atlas),
// each of at most 16,384 quads (the reach of 16-bit indices; 1,170 figures).
// The same picture as the immediate drawing of render/scene.h, with other calls.
#pragma once

#include "render/atlas.h"
#include "render/scene_walk.h"
#include "render/sprite_batch.h"

// Builds the atlas from the loaded pictures (their pixel buffers and their textures' wrap
// modes) and the buffers for a side by side grid; a context must be current, the pictures
// loaded and their textures' parameters set. Called again after a lost context is restored, it
// builds them anew.
void prepareBatchedScene(int side);

// The GL objects of prepareBatchedScene are gone with a lost context: forget their names.
void forgetBatchedScene();

// Draws the figures of a side by side grid (no larger than prepared for) from their joint
// angles, as drawScene does: one vertex array, drawn in as few calls as the runs of a texture
// and the 16-bit indices allow. Does not swap buffers.
void drawSceneBatched(const double* angles, int side, HeadWobble& wobble,
                      const Highlight& highlight = {});
