// The batched back end: the fourteen pictures in one atlas texture, every sprite of a frame
// written to one vertex array that is refilled each frame without allocating, and drawn with one
// call per run of sprites that share a texture (one call when every picture is in the atlas).
// The same picture as the immediate drawing of render/scene.h, with other calls.
#pragma once

#include "render/atlas.h"
#include "render/scene_walk.h"
#include "render/sprite_batch.h"

// Builds the atlas from the loaded pictures (their pixel buffers and their textures' wrap
// modes) and the buffers; a context must be current, the pictures loaded and their textures'
// parameters set. Called again after a lost context is restored, it builds them anew.
void prepareBatchedScene();

// The GL objects of prepareBatchedScene are gone with a lost context: forget their names.
void forgetBatchedScene();

// Draws the hundred figures from their joint angles, as drawScene does. Does not swap buffers.
void drawSceneBatched(const double* angles, HeadWobble& wobble, const Highlight& highlight = {});
