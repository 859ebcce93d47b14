#pragma once
// Meshes on the GPU. A static mesh is uploaded once, in model space, cut into chunks (runs of
// its triangles in their built order that stay within a small box) so that what lies outside
// the view is not even sent; the renderer places, lights and tints it with per-draw uniforms.
// Its triangles are drawn through indices into its distinct vertices (the corners a face's
// triangles share are shaded once).
// Meshes that change every frame go through a stream of the same vertex layout.
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/Mesh.h"

namespace desktop {

// What the world shader reads per vertex: the mesh's own position, normal and colour, and
// whether the vertex takes the object's main colour.
struct GpuVertex {
  float p[3];
  float n[3];
  float c[4];
  float main;
};

// Appends the mesh's vertices in the GPU layout.
void packVertices(const Mesh& mesh, std::vector<GpuVertex>& out);
// Points the bound vertex array at the bound buffer in the GPU layout.
void setVertexLayout();

class GpuMesh {
 public:
  struct Chunk {
    int first, count;    // vertices
    glm::vec3 centre;    // of the chunk's bounds, model space
    float radius;        // of a sphere round them
    glm::vec3 half;      // the bounds' half size
  };
  GpuMesh() = default;
  ~GpuMesh();
  GpuMesh(const GpuMesh&) = delete;
  GpuMesh& operator=(const GpuMesh&) = delete;
  GpuMesh(GpuMesh&& o) noexcept;
  GpuMesh& operator=(GpuMesh&& o) noexcept;

  // Uploads `mesh` (any earlier contents are dropped); `scratch` is reused for the packing.
  void upload(const Mesh& mesh, std::vector<GpuVertex>& scratch);
  bool empty() const { return vertices_ == 0; }
  // Corners of its triangles (indices), and the distinct vertices they point at.
  int vertices() const { return vertices_; }
  int distinctVertices() const { return distinct_; }
  // Where the index of corner `first` lies in the bound index buffer, for glDrawElements.
  static const void* indexAt(int first) { return reinterpret_cast<const void*>(static_cast<size_t>(first) * sizeof(unsigned)); }
  unsigned vao() const { return vao_; }
  const std::vector<Chunk>& chunks() const { return chunks_; }
  // Chunks from this vertex on hold what a view ahead down the street never sees.
  int hiddenAheadFrom() const { return hiddenAheadFrom_; }
  // Which way along z that view looks (Mesh::ahead).
  float ahead() const { return ahead_; }

  // A chunk spans at most this far along each axis, and holds at most kChunkTriangles.
  static constexpr float kChunkSpan = 64;  // a whole building of a street piece
  static constexpr int kChunkTriangles = 256;
  // Cuts the triangles of `mesh` into chunks (exposed for tests); no chunk spans the start of
  // its part hidden ahead.
  static void cut(const Mesh& mesh, std::vector<Chunk>& out);

 private:
  void release();
  unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
  int vertices_ = 0, distinct_ = 0, hiddenAheadFrom_ = 0;
  float ahead_ = 1;
  std::vector<Chunk> chunks_;
};

}  // namespace desktop
