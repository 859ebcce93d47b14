// How the UI renderer's quads become draws: batches closed as they are filled, then sent to GL
// in one of two orders (see UiRenderer::build), with only the state that changes set again.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/desktop/UiRenderer.h"

namespace desktop {

float UiRenderer::batchDepth(size_t k) {
  const double d = static_cast<double>(kOrderedBatches - std::min(k, kOrderedBatches - 1)) / (1 << 22);
  return static_cast<float>(2 * d - 1);
}

void UiRenderer::flush() {
  if (batch_.size() == batchStart_) return;
  batches_.push_back({boundTex_, batchSolid_, clipOn_, clip_, static_cast<int>(batchStart_),
                      static_cast<int>(batch_.size() - batchStart_)});
  batchStart_ = batch_.size();
}

namespace {

struct Box {
  float x0, y0, x1, y1;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

Box boxOf(const engine::ScreenRect& r) { return {r.x, r.y, r.x + r.w, r.y + r.h}; }

Box meet(const Box& a, const Box& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

}  // namespace

void UiRenderer::cutHoles() {
  // A quad is six vertices, its first its bottom left corner, its third its top right one.
  const auto quadBox = [this](size_t v) { return Box{batch_[v].x, batch_[v].y, batch_[v + 2].x, batch_[v + 2].y}; };
  const float big = static_cast<float>(width_) * static_cast<float>(height_) / 4;
  const Box screen{0, 0, static_cast<float>(width_), static_cast<float>(height_)};
  bool any = false;
  for (const Batch& b : batches_)
    for (int v = b.first; b.solid && !any && v < b.first + b.count; v += 6) {
      const Box q = meet(quadBox(static_cast<size_t>(v)), screen);
      any = !q.empty() && (q.x1 - q.x0) * (q.y1 - q.y0) >= big;
    }
  if (!any) return;
  cut_.clear();
  for (size_t bi = 0; bi < batches_.size(); ++bi) {
    Batch& b = batches_[bi];
    const int first = static_cast<int>(cut_.size());
    for (int v = b.first; v < b.first + b.count; v += 6) {
      const Box s = meet(quadBox(static_cast<size_t>(v)), screen);
      holes_.clear();
      if (b.solid && !s.empty() && (s.x1 - s.x0) * (s.y1 - s.y0) >= big) {
        // Every solid quad after it, as far as its clip lets it paint.
        for (size_t bj = bi; bj < batches_.size(); ++bj) {
          const Batch& o = batches_[bj];
          if (!o.solid) continue;
          for (int w = bj == bi ? v + 6 : o.first; w < o.first + o.count; w += 6) {
            Box h = meet(quadBox(static_cast<size_t>(w)), s);
            if (o.clipOn) h = meet(h, boxOf(o.clip));
            if (!h.empty()) holes_.push_back({h.x0, h.y0, h.x1 - h.x0, h.y1 - h.y0});
          }
        }
      }
      if (holes_.empty()) {
        cut_.insert(cut_.end(), batch_.begin() + v, batch_.begin() + v + 6);
        continue;
      }
      // Bands between the holes' top and bottom edges; in each, what no hole covers.
      const Vertex tmpl = batch_[static_cast<size_t>(v)];
      bandEdges_.assign({s.y0, s.y1});
      for (const engine::ScreenRect& h : holes_) bandEdges_.insert(bandEdges_.end(), {h.y, h.y + h.h});
      std::sort(bandEdges_.begin(), bandEdges_.end());
      bandEdges_.erase(std::unique(bandEdges_.begin(), bandEdges_.end()), bandEdges_.end());
      for (size_t e = 0; e + 1 < bandEdges_.size(); ++e) {
        const float y0 = bandEdges_[e], y1 = bandEdges_[e + 1];
        spans_.clear();
        for (const engine::ScreenRect& h : holes_)
          if (h.y <= y0 && h.y + h.h >= y1) spans_.emplace_back(h.x, h.x + h.w);
        std::sort(spans_.begin(), spans_.end());
        float x = s.x0;
        auto piece = [&](float x1) {
          if (x1 <= x) return;
          Vertex a = tmpl, bb = tmpl, d = tmpl, e2 = tmpl;
          a.x = d.x = x;
          bb.x = e2.x = x1;
          a.y = bb.y = y0;
          d.y = e2.y = y1;
          cut_.insert(cut_.end(), {a, bb, e2, a, e2, d});
        };
        for (const auto& [h0, h1] : spans_) {
          piece(h0);
          x = std::max(x, h1);
        }
        piece(s.x1);
      }
    }
    b.first = first;
    b.count = static_cast<int>(cut_.size()) - first;
  }
  batch_.swap(cut_);
}

void UiRenderer::setState(const Batch& b) {
  if (glBlend_ == b.solid) {
    glBlend_ = !b.solid;
    if (glBlend_)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
  }
  // The white texel multiplies by one: a plain colour needs no texture read. Not in the first
  // frame: the driver would build a second program for it (3 to 4 ms on llvmpipe) before a
  // launch shows anything, for the same pixels.
  const unsigned program = b.tex == white_ && frame_ > 1 ? plainProgram_ : program_;
  if (program != usedProgram_) {
    usedProgram_ = program;
    glUseProgram(program);
  }
  if (b.tex != glTex_) {
    glTex_ = b.tex;
    glBindTexture(GL_TEXTURE_2D, b.tex);
  }
  const bool sameClip = b.clipOn == glClipOn_ && (!b.clipOn || (b.clip.x == glClip_.x && b.clip.y == glClip_.y &&
                                                                 b.clip.w == glClip_.w && b.clip.h == glClip_.h));
  if (!sameClip) {
    if (b.clipOn != glClipOn_) {
      if (b.clipOn)
        glEnable(GL_SCISSOR_TEST);
      else
        glDisable(GL_SCISSOR_TEST);
    }
    glClipOn_ = b.clipOn;
    glClip_ = b.clip;
    if (b.clipOn) {
      const engine::ScreenRect& r = b.clip;
      int x0 = static_cast<int>(std::floor(r.x)), y0 = static_cast<int>(std::floor(r.y));
      int x1 = static_cast<int>(std::ceil(r.x + r.w)), y1 = static_cast<int>(std::ceil(r.y + r.h));
      glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    }
  }
}

void UiRenderer::submit(const Batch& b) {
  setState(b);
  glDrawArrays(GL_TRIANGLES, b.first, b.count);
}

void UiRenderer::beginPass() {
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlend_ = true;
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(plainProgram_);
  glUniform2f(uPlainScreen_, static_cast<float>(width_), static_cast<float>(height_));
  glUseProgram(program_);
  glUniform2f(uScreen_, static_cast<float>(width_), static_cast<float>(height_));
  usedProgram_ = program_;
  glBindVertexArray(vao_);
  glActiveTexture(GL_TEXTURE0);
  glTex_ = 0;
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_SCISSOR_TEST);
  glClipOn_ = false;
}

void UiRenderer::drawOpaque() {
  if (!opaqueFirst_) return;
  beginPass();
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);  // within a batch a later quad still covers an earlier one
  glDepthMask(GL_TRUE);
  // All solid batches share their texture and blending: those in one clip go in one draw, their
  // order kept (each lies at its own depth).
  const Batch* run = nullptr;
  auto drawRun = [&] {
    if (!run) return;
    setState(*run);
    glMultiDrawArrays(GL_TRIANGLES, runFirsts_.data(), runCounts_.data(), static_cast<GLsizei>(runFirsts_.size()));
    runFirsts_.clear();
    runCounts_.clear();
    run = nullptr;
  };
  for (auto b = batches_.rbegin(); b != batches_.rend(); ++b) {
    if (!b->solid) continue;
    if (run && (b->clipOn != run->clipOn || (b->clipOn && (b->clip.x != run->clip.x || b->clip.y != run->clip.y ||
                                                           b->clip.w != run->clip.w || b->clip.h != run->clip.h))))
      drawRun();
    if (!run) run = &*b;
    runFirsts_.push_back(b->first);
    runCounts_.push_back(b->count);
  }
  drawRun();
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void UiRenderer::drawRest() {
  beginPass();
  if (opaqueFirst_) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  for (const Batch& b : batches_)
    if (!(opaqueFirst_ && b.solid)) submit(b);
  glDepthMask(GL_TRUE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

}  // namespace desktop
