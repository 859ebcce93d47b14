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

void UiRenderer::setState(const Batch& b) {
  if (glBlend_ == b.solid) {
    glBlend_ = !b.solid;
    if (glBlend_)
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
  }
  // The white texel multiplies by one: a plain colour needs no texture read.
  const unsigned program = b.tex == white_ ? plainProgram_ : program_;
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
