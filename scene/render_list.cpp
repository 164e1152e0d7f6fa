// render_list.cpp: faces and halos that survive the screen and facing tests,
// with their depth keys, and the four-pass byte radix sort.
#include "scene/render_list.h"

#include <algorithm>

#include "engine/state.h"
#include "scene/scene.h"
#include "scene/transform.h"

namespace {

// float -> int toward zero; out-of-range depths saturate instead of trapping.
inline std::int32_t truncDepth(float f)
{
    // Values at or above 2^31 saturate to INT32_MAX; the negated test catches both values at or
    // below -2^31 and NaN, and NaN gives 0.
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (!(f > -2147483648.0f))
        return f != f ? 0 : INT32_MIN;
    return static_cast<std::int32_t>(f);
}

// Added after the cast to unsigned, so depths from -65535 upward become keys from 0 upward and
// sort in depth order as unsigned numbers; depth 10 becomes 65545.
constexpr std::uint32_t BIAS = 0xFFFF;

}  // namespace

std::uint32_t pyx_faceKey(float z0, float z1, float z2)
{
    // The running sum is truncated at every step and then divided by 3 toward zero. For z 10.7,
    // 20.2 and 30.9 this gives 10, then 30, then 60, then 20, so the key is 65555.
    std::int32_t k = truncDepth(z0);
    k = truncDepth(static_cast<float>(k) + z1);
    k = truncDepth(static_cast<float>(k) + z2);
    k /= 3;
    return static_cast<std::uint32_t>(k) + BIAS;
}

void pyx_buildRenderList()
{
    SceneState& s = *S;
    // The list is rebuilt from zero in bsortBuffer1 on each call, with halos of lights in front of
    // the camera first and faces after them.
    s.nbrrender = 0;
    RenderEntry* out = s.bsortBuffer1;

    for (int i = 0; i < s.nbromni; ++i) {
        OmniLight& l = s.omniLight[i];
        if (l.camZ > 0.0f && l.used == 1) {
            out[s.nbrrender].key = static_cast<std::uint32_t>(truncDepth(l.camZ)) + BIAS;
            out[s.nbrrender].tag = &l.tag;
            ++s.nbrrender;
        }
    }

    const float xmin = E.viewXMin, xmax = E.viewXMax, ymin = E.viewYMin, ymax = E.viewYMax;
    const float far = E.fogDistance;
    for (int mi = 0; mi < s.nbrmesh; ++mi) {
        Mesh& mesh = s.mesh[mi];
        if (!pyx_objectVisible(mesh.object))
            continue;
        const Vertex* vs = mesh.vertex;
        for (int fi = 0; fi < mesh.nbrface; ++fi) {
            Face& face = mesh.face[fi];
            const Vertex& P = vs[face.vertexIndex[0]];
            const Vertex& Q = vs[face.vertexIndex[1]];
            const Vertex& R = vs[face.vertexIndex[2]];
            // A face is dropped only when all three vertices lie beyond the same limit, so a face
            // straddling a limit is kept.
            if (P.camZ < 1.0f && Q.camZ < 1.0f && R.camZ < 1.0f)
                continue;
            if (P.camZ > far && Q.camZ > far && R.camZ > far)
                continue;
            if (P.screenX < xmin && Q.screenX < xmin && R.screenX < xmin)
                continue;
            if (P.screenX > xmax && Q.screenX > xmax && R.screenX > xmax)
                continue;
            if (P.screenY < ymin && Q.screenY < ymin && R.screenY < ymin)
                continue;
            if (P.screenY > ymax && Q.screenY > ymax && R.screenY > ymax)
                continue;

            // This is R·(Q×P), whose sign gives the winding seen from the camera origin. It is
            // kept in face.facing.
            const float d = R.camX * (P.camZ * Q.camY - P.camY * Q.camZ) +
                            R.camY * (P.camX * Q.camZ - P.camZ * Q.camX) +
                            R.camZ * (P.camY * Q.camX - P.camX * Q.camY);
            face.facing = d;
            // For render types 12 and 13, a back-facing face has its first and third indices
            // swapped in the mesh itself. The face is still skipped now, but the swap persists
            // into later frames.
            if (d < 0.0f) {
                const int type = s.material[face.material].renderType;
                if (type == 12 || type == 13) {
                    const std::uint32_t first = face.vertexIndex[0];
                    face.vertexIndex[0] = face.vertexIndex[2];
                    face.vertexIndex[2] = first;
                }
            }
            // An edge-on face (d of 0) and a NaN d are skipped too.
            if (!(d > 0.0f))
                continue;
            out[s.nbrrender].key = pyx_faceKey(P.camZ, Q.camZ, R.camZ);
            out[s.nbrrender].tag = &face.tag;
            ++s.nbrrender;
        }
    }
}

void pyx_sortRenderList()
{
    SceneState& s = *S;
    const int n = s.nbrrender;
    if (n <= 0)
        return;
    // The counts of all four bytes in one pass over the list.
    std::uint32_t count[4][256] = {};
    for (int i = 0; i < n; ++i) {
        const std::uint32_t k = s.bsortBuffer1[i].key;
        ++count[0][k & 0xFF];
        ++count[1][(k >> 8) & 0xFF];
        ++count[2][(k >> 16) & 0xFF];
        ++count[3][k >> 24];
    }
    RenderEntry* src = s.bsortBuffer1;
    RenderEntry* dst = s.bsortBuffer2;
    for (int b = 0; b < 4; ++b) {
        const int shift = 8 * b;
        std::uint32_t* c = count[b];
        // A byte all entries share leaves their order as it is: no pass.
        if (c[(src[0].key >> shift) & 0xFF] == static_cast<std::uint32_t>(n))
            continue;
        // An exclusive prefix sum turns the counts into start offsets, and the in-order scatter
        // keeps the sort stable.
        std::uint32_t sum = 0;
        for (int v = 0; v < 256; ++v) {
            const std::uint32_t k = c[v];
            c[v] = sum;
            sum += k;
        }
        for (int i = 0; i < n; ++i)
            dst[c[(src[i].key >> shift) & 0xFF]++] = src[i];
        RenderEntry* t = src;
        src = dst;
        dst = t;
    }
    // After an odd number of passes the sorted list sits in bsortBuffer2, so it is copied back.
    if (src != s.bsortBuffer1)
        std::copy(src, src + n, s.bsortBuffer1);
}
