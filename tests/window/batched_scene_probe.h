// What the last prepareBatchedScene laid out (render/batched_scene.cpp): the atlas, the texture
// it went to and what each sprite is drawn from. Declared for the tests alone.
#pragma once

#include <cstdint>

#include "render/atlas.h"
#include "render/sprite_batch.h"

const Atlas& batchedAtlas();
uint32_t batchedAtlasTexture();
const SpriteSource (&batchedSources())[kSpriteCount];
