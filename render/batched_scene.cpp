#include "render/batched_scene.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/scene.h"

namespace {

// The quads that one draw call takes: as many as 16-bit indices reach. A larger grid's quads are
// drawn a chunk at a time from the one vertex array, the same indices for every chunk.
constexpr size_t kChunkQuads = 65536 / kVerticesPerQuad;

struct BatchedScene {
  Atlas atlas;
  SpriteSource sources[kSpriteCount];
  GLuint atlasTexture = 0;
  GLuint vertexBuffer = 0;
  GLuint indexBuffer = 0;
  SpriteBatch batch{0};
};

BatchedScene& scene() {
  static BatchedScene* const instance = new BatchedScene;  // lives to the end, like the sprites
  return *instance;
}

Wrap wrapOf(GLenum axis) {
  GLint mode = GL_REPEAT;
  glGetTexParameteriv(GL_TEXTURE_2D, axis, &mode);
  return mode == GL_REPEAT ? Wrap::kRepeat : Wrap::kEdge;
}

GLuint uploadAtlas(const Atlas& atlas) {
  if (atlas.width == 0) return 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // As the pictures' own textures: LINEAR, no mipmaps. The borders hold what lies beyond each
  // picture, so the atlas's own edges are never sampled through a quad.
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(GL_LINEAR));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(GL_LINEAR));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(atlas.width),
               static_cast<GLsizei>(atlas.height), 0, GL_RGBA, GL_UNSIGNED_BYTE, atlas.rgba.data());
  return texture;
}

}  // namespace

void prepareBatchedScene(int side) {
  BatchedScene& s = scene();
  const size_t quads = static_cast<size_t>(side) * static_cast<size_t>(side) * kSpriteCount;
  if (s.batch.capacity() < quads) s.batch = SpriteBatch(quads);
  AtlasPicture pictures[kSpriteCount];
  for (int k = 0; k < kSpriteCount; ++k) {
    const SpriteImage& image = sprites[k].image;
    if (image.texture == 0) continue;
    glBindTexture(GL_TEXTURE_2D, image.texture);
    pictures[k] = {&image, wrapOf(GL_TEXTURE_WRAP_S), wrapOf(GL_TEXTURE_WRAP_T)};
  }
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  s.atlas = buildAtlas(pictures, static_cast<uint32_t>(maxSide > 0 ? maxSide : 1024));
  if (s.atlasTexture != 0) glDeleteTextures(1, &s.atlasTexture);
  s.atlasTexture = uploadAtlas(s.atlas);

  // A picture in the atlas is drawn from its place there; one that did not fit, from its own
  // texture; one that failed to load, not at all.
  for (int k = 0; k < kSpriteCount; ++k) {
    const SpriteImage& image = sprites[k].image;
    const AtlasPlace& place = s.atlas.place[k];
    SpriteSource& source = s.sources[k];
    source = {image.width, image.height, image.texture, 0.0f, 0.0f, 1.0f, 1.0f};
    if (!place.inAtlas) continue;
    const double width = s.atlas.width, height = s.atlas.height;
    source.texture = s.atlasTexture;
    source.s0 = static_cast<float>(place.x / width);
    source.t0 = static_cast<float>(place.y / height);
    source.s1 = static_cast<float>((place.x + image.width) / width);
    source.t1 = static_cast<float>((place.y + image.height) / height);
  }

  // The indices never change: quad q of a chunk is its vertices 4q to 4q + 3.
  const size_t chunk = std::min(quads, kChunkQuads);
  std::vector<uint16_t> indices;
  indices.reserve(chunk * kIndicesPerQuad);
  for (size_t q = 0; q < chunk; ++q) {
    for (const uint16_t i : kQuadIndices) indices.push_back(static_cast<uint16_t>(q * 4 + i));
  }
  if (s.indexBuffer == 0) glGenBuffers(1, &s.indexBuffer);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof indices[0]),
               indices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  if (s.vertexBuffer == 0) glGenBuffers(1, &s.vertexBuffer);
}

void forgetBatchedScene() {
  BatchedScene& s = scene();
  s.atlasTexture = 0;
  s.vertexBuffer = 0;
  s.indexBuffer = 0;
}

void drawSceneBatched(const double* angles, int side, HeadWobble& wobble,
                      const Highlight& highlight) {
  BatchedScene& s = scene();
  beginScene();
  s.batch.begin(s.sources, highlight);
  walkScene(angles, side, wobble, s.batch);
  const std::vector<SpriteVertex>& vertices = s.batch.vertices();
  if (vertices.empty()) return;

  glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof vertices[0]),
               vertices.data(), GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // The vertex arrays at a chunk's first vertex, as offsets into the bound vertex buffer.
  size_t pointedChunk = SIZE_MAX;
  const auto pointAt = [&](size_t chunk) {
    if (chunk == pointedChunk) return;
    pointedChunk = chunk;
    const size_t first = chunk * kChunkQuads * kVerticesPerQuad * sizeof(SpriteVertex);
    glVertexPointer(2, GL_FLOAT, sizeof(SpriteVertex),
                    reinterpret_cast<const void*>(first + offsetof(SpriteVertex, x)));
    glTexCoordPointer(2, GL_FLOAT, sizeof(SpriteVertex),
                      reinterpret_cast<const void*>(first + offsetof(SpriteVertex, s)));
  };
  for (const QuadRun& run : s.batch.runs()) {
    glBindTexture(GL_TEXTURE_2D, run.texture);
    if (run.highlighted) beginHighlight();
    // The run, chunk by chunk.
    for (size_t q = run.firstQuad, end = run.firstQuad + run.quadCount; q < end;) {
      const size_t chunk = q / kChunkQuads, inChunk = q - chunk * kChunkQuads;
      const size_t count = std::min(end - q, kChunkQuads - inChunk);
      pointAt(chunk);
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count * kIndicesPerQuad), GL_UNSIGNED_SHORT,
                     reinterpret_cast<const void*>(inChunk * kIndicesPerQuad * sizeof(uint16_t)));
      q += count;
    }
    if (run.highlighted) endHighlight();
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// What the last prepareBatchedScene laid out, for the tests alone, which declare these in their
// own header (batched_scene_probe.h).
const Atlas& batchedAtlas() {
  return scene().atlas;
}

uint32_t batchedAtlasTexture() {
  return scene().atlasTexture;
}

const SpriteSource (&batchedSources())[kSpriteCount] {
  return scene().sources;
}
