// fill_persp.cpp: the perspective-correct texture fills (replace,
// additive through the line buffer, masked).
#include "raster/persp.h"
#include "display/post_effects.h"
#include "raster/raster.h"

namespace {

// Replace writes texels to the row, Add sums them into it channel by channel with saturation, Mask
// draws through spanMask with the second texture.
enum class PerspOp { Replace, Add, Mask };

template <PerspOp Op>
struct PerspWalk {
    using Edge = raster::PerspEdge;
    const Pixel15* tex;
    const Pixel15* mask;
    raster::PerspGradients g{};

    PerspWalk(const Pixel15* t, const Pixel15* m) : tex(t), mask(m) {}

    // With the 32-pixel loops the rows of the triangle are gathered, each
    // with its run's gradients, and drawn together (perspBatchAvx512).
    bool batching = false;
    raster::PerspRowBatch batch;

    void flush()
    {
        // The batch draws its gathered rows into the frame, E.xres wide, adding instead of
        // replacing for Add.
        if (batch.rows > 0)
            raster::perspBatchAvx512(batch, tex, E.xres, Op == PerspOp::Add);
    }

    void setup(Edge& e, const Vertex& p, const Vertex& q) { raster::perspSetup(e, p, q); }
    void beginRun(const Edge& l, const Edge& r) { g = raster::perspGradients(l, r); }
    void step(Edge& e) { raster::perspStep(e); }

    void span(int, Pixel15* row, const Edge& l, const Edge& r)
    {
        // When batching, span only records the row, its edges and the run's gradients; drawing
        // waits for a full batch of kPerspBatch rows or for the flush at the end of run. Mask
        // never batches.
        if (Op != PerspOp::Mask && batching) {
            batch.add(row, l, r, g);
            if (batch.rows == raster::kPerspBatch)
                flush();
            return;
        }
        // Outside batching, each span's start comes from perspSpanStart and its drawn length from
        // perspSpanInRow; an empty length draws nothing.
        const raster::PerspSpanStart st = raster::perspSpanStart(l, r, g);
        int n = raster::perspSpanInRow(st);
        if (n <= 0)
            return;
        Pixel15* d = row + st.xs;
        const Pixel15* t = tex;
        if constexpr (Op == PerspOp::Replace) {
            if (raster::wideSpans) {
                raster::perspSpanWide(d, n, st, g, t);
                return;
            }
            raster::perspPieces(st, n, g, [d, t](int i, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                                                 std::uint32_t dv, int len) {
                raster::spanReplace(d + i, len, t, u, du, v, dv);
            });
        } else if constexpr (Op == PerspOp::Mask) {
            const Pixel15* m = mask;
            raster::perspPieces(st, n, g, [d, t, m](int i, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                                                    std::uint32_t dv, int len) {
                raster::spanMask(d + i, len, t, m, u, du, v, dv);
            });
        } else {
            // Add draws the texels into the shared line buffer first and then sums them into the
            // row, so its span is capped at LINE_BUFFER.
            if (n > raster::LINE_BUFFER)
                n = raster::LINE_BUFFER;
            Pixel15* lb = raster::lineBuffer;
            if (raster::wideSpans)
                raster::perspSpanWide(lb, n, st, g, t);
            else
                raster::perspPieces(st, n, g, [lb, t](int i, std::uint32_t u, std::uint32_t du, std::uint32_t v,
                                                      std::uint32_t dv, int len) {
                    raster::spanReplace(lb + i, len, t, u, du, v, dv);
                });
            addSaturate(d, lb, n);
        }
    }
};

template <PerspOp Op>
void run(const Pixel15* tex, const Pixel15* mask, const Vertex* v0, const Vertex* v1, const Vertex* v2)
{
    PerspWalk<Op> w(tex, mask);
    // Batching needs both wide-span flags and is never used by Mask, whose span has no batched
    // form.
    w.batching = Op != PerspOp::Mask && raster::wideSpans && raster::widestSpans;
    raster::walkTriangle(w, v0, v1, v2);
    // Draws the last, partly filled batch; rows still in it would otherwise stay undrawn.
    w.flush();
}

// A missing texture gives null, which makes the public fills draw nothing.
const Pixel15* texels(const RawTexture* t) { return t ? t->texels : nullptr; }

}  // namespace

void pyx_fillPersp(Vertex* v0, Vertex* v1, Vertex* v2)
{
    if (const Pixel15* tex = texels(E.currentTexture))
        run<PerspOp::Replace>(tex, nullptr, v0, v1, v2);
}

void pyx_fillPerspAdd(Vertex* v0, Vertex* v1, Vertex* v2)
{
    if (const Pixel15* tex = texels(E.currentTexture))
        run<PerspOp::Add>(tex, nullptr, v0, v1, v2);
}

// Mask needs both the current and the second texture; with either missing nothing is drawn.
void pyx_fillPerspMask(Vertex* v0, Vertex* v1, Vertex* v2)
{
    const Pixel15* tex = texels(E.currentTexture);
    const Pixel15* mask = texels(E.secondTexture);
    if (tex && mask)
        run<PerspOp::Mask>(tex, mask, v0, v1, v2);
}
