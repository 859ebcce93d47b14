/*
 * Turns a built triangle mesh into GL buffers and into chunks with bounds that can be tested or
 * drawn separately. upload packs the corners, merges equal ones into an indexed vertex buffer and
 * then cuts the triangle list into runs. There is one index per corner in the original order, so a
 * chunk's range fits the index buffer as well as the mesh. An object owns its GL names, so
 * uploading, releasing and destroying a filled mesh need its context to be current.
 */
#include "platform/desktop/GpuMesh.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace desktop {

// Appends to out without clearing it, so several meshes can be packed one after another.
void packVertices(const Mesh& mesh, std::vector<GpuVertex>& out) {
  for (const MeshVertex& v : mesh.v)
    out.push_back({{v.p.x, v.p.y, v.p.z}, {v.n.x, v.n.y, v.n.z}, {v.c.r, v.c.g, v.c.b, v.c.a}, v.main ? 1.0f : 0.0f});
}

// Describes the buffer bound to GL_ARRAY_BUFFER and stores it in the bound vertex array; both must
// be bound before the call.
void setVertexLayout() {
  const auto at = [](size_t offset) { return reinterpret_cast<void*>(offset); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, p)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, n)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, c)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, sizeof(GpuVertex), at(offsetof(GpuVertex, main)));
}

GpuMesh::~GpuMesh() { release(); }

GpuMesh::GpuMesh(GpuMesh&& o) noexcept
    : vao_(o.vao_),
      vbo_(o.vbo_),
      ibo_(o.ibo_),
      vertices_(o.vertices_),
      distinct_(o.distinct_),
      hiddenAheadFrom_(o.hiddenAheadFrom_),
      ahead_(o.ahead_),
      chunks_(std::move(o.chunks_)) {
  // Zeroed names keep the source's destructor from deleting the buffers that now belong here.
  o.vao_ = o.vbo_ = o.ibo_ = 0;
  o.vertices_ = o.distinct_ = 0;
}

GpuMesh& GpuMesh::operator=(GpuMesh&& o) noexcept {
  if (this != &o) {
    release();
    vao_ = o.vao_;
    vbo_ = o.vbo_;
    ibo_ = o.ibo_;
    vertices_ = o.vertices_;
    distinct_ = o.distinct_;
    hiddenAheadFrom_ = o.hiddenAheadFrom_;
    ahead_ = o.ahead_;
    chunks_ = std::move(o.chunks_);
    o.vao_ = o.vbo_ = o.ibo_ = 0;
    o.vertices_ = o.distinct_ = 0;
  }
  return *this;
}

// May be called repeatedly: zero names are skipped, and the names are zeroed after deletion.
void GpuMesh::release() {
  if (vbo_) glDeleteBuffers(1, &vbo_);
  if (ibo_) glDeleteBuffers(1, &ibo_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  vao_ = vbo_ = ibo_ = 0;
  vertices_ = distinct_ = hiddenAheadFrom_ = 0;
  chunks_.clear();
}

void GpuMesh::cut(const Mesh& mesh, std::vector<Chunk>& out) {
  out.clear();
  // The built order is kept (coplanar decals rely on being drawn after what they lie on), so a
  // chunk is a run of consecutive triangles; the builders emit part by part, so runs stay small.
  size_t first = 0;
  glm::vec3 lo(0), hi(0);
  // Ends the current chunk before corner end, using lo and hi as they stand, so it must run before
  // they are reset for the next one. The radius is half the box's diagonal.
  auto close = [&](size_t end) {
    if (end == first) return;
    const glm::vec3 c = (lo + hi) * 0.5f;
    out.push_back({static_cast<int>(first), static_cast<int>(end - first), c, glm::length(hi - lo) * 0.5f, (hi - lo) * 0.5f});
  };
  for (size_t i = 0; i + 2 < mesh.v.size(); i += 3) {
    glm::vec3 tlo = glm::min(mesh.v[i].p, glm::min(mesh.v[i + 1].p, mesh.v[i + 2].p));
    glm::vec3 thi = glm::max(mesh.v[i].p, glm::max(mesh.v[i + 1].p, mesh.v[i + 2].p));
    if (i == first) {
      lo = tlo;
      hi = thi;
      continue;
    }
    const glm::vec3 nlo = glm::min(lo, tlo), nhi = glm::max(hi, thi);
    const glm::vec3 span = nhi - nlo;
    const bool tooBig = std::max({span.x, span.y, span.z}) > kChunkSpan;
    // The triangle that would break a limit starts the next chunk: if the one at corner 30 makes
    // the box too wide, the chunk is corners 0 to 29. A cut at hiddenAheadFrom keeps any chunk
    // from straddling that border.
    if (tooBig || static_cast<int>(i - first) >= kChunkTriangles * 3 || i == mesh.hiddenAheadFrom) {
      close(i);
      first = i;
      lo = tlo;
      hi = thi;
    } else {
      lo = nlo;
      hi = nhi;
    }
  }
  close(mesh.v.size() - mesh.v.size() % 3);
}

void GpuMesh::upload(const Mesh& mesh, std::vector<GpuVertex>& scratch) {
  release();
  scratch.clear();
  packVertices(mesh, scratch);
  // Leftover corners that form no full triangle are dropped: 32 corners count as 30.
  vertices_ = static_cast<int>(scratch.size() - scratch.size() % 3);
  hiddenAheadFrom_ = static_cast<int>(std::min(mesh.hiddenAheadFrom, static_cast<size_t>(vertices_)));
  ahead_ = mesh.ahead;
  if (vertices_ == 0) return;
  // Each distinct vertex once, in the order first used (neighbouring corners stay near).
  std::vector<unsigned> indices(static_cast<size_t>(vertices_));
  std::unordered_map<std::string_view, unsigned> seen;
  seen.reserve(indices.size());
  std::vector<GpuVertex> distinct;
  distinct.reserve(indices.size());
  for (size_t i = 0; i < indices.size(); ++i) {
    // The keys point into scratch, which must not be resized during the loop. Corners merge only
    // if all their bytes agree: A B C A C D gives the indices 0 1 2 0 2 3 and four stored
    // vertices.
    const std::string_view bytes(reinterpret_cast<const char*>(&scratch[i]), sizeof(GpuVertex));
    auto [it, fresh] = seen.emplace(bytes, static_cast<unsigned>(distinct.size()));
    if (fresh) distinct.push_back(scratch[i]);
    indices[i] = it->second;
  }
  distinct_ = static_cast<int>(distinct.size());
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(distinct.size() * sizeof(GpuVertex)), distinct.data(), GL_STATIC_DRAW);
  setVertexLayout();
  // The index buffer binding belongs to the vertex array, so it is made while vao_ is still bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned)), indices.data(), GL_STATIC_DRAW);
  glBindVertexArray(0);
  cut(mesh, chunks_);
}

}  // namespace desktop
