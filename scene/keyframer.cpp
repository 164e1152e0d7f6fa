// keyframer.cpp: samples the key tracks of the scene into per-frame tables
// with Hermite splines (Kochanek-Bartels tangents, tension / continuity /
// bias 0, adjusted for unequal key spacing).
#include "scene/keyframer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/fatal.h"
#include "scene/scene.h"

namespace {

// One entry of the working list of a track.
struct SplineKey {
    float frame;
    float value[3];
    float inTangent[3];
    float outTangent[3];
};

// Reused for every track; grows to the longest track.
std::vector<SplineKey> work;

[[noreturn]] void screen(const char* body, const char* last)
{
    std::string text = ".PYX. - 3D Studio Reader Error Handler -\n";
    text += body;
    text += last;
    pyx_fatalScreen(text);
}

[[noreturn]] void tableError(const char* what, int index, const char* name)
{
    char buf[300];
    if (name)
        std::snprintf(buf, sizeof buf, "  Failed to allocated %s position\n  Object:%d name:%s\n  ! %d frames wanted !\n",
                      what, index, name, S->nbrframe);
    else
        std::snprintf(buf, sizeof buf, "  Failed to allocated %s position\n  Camera:%d\n", what, index);
    screen(buf, "Engine stopped\n");
}

// The per-step tables of one scene together may take this many bytes. A
// real animation needs a few megabytes; a damaged length field can ask for
// hundreds of millions of steps, which a system that over-commits memory
// would grant and then spend minutes filling. Past the budget a table is
// refused like a failed allocation.
constexpr std::size_t kTableBudget = std::size_t(1) << 30;

float* allocTable(std::size_t floats, std::size_t& budget)
{
    const std::size_t bytes = (floats ? floats : 1) * sizeof(float);
    if (bytes > budget)
        return nullptr;
    budget -= bytes;
    return static_cast<float*>(std::malloc(bytes));
}

// Appends a key to the working list unless it would break the time order:
// a key at or before the previous kept frame (several keys on one frame,
// keys out of order) or past the animation's end is passed over.
bool pushKey(int& count, float frame, float a, float b, float c, float end)
{
    if (frame > end)
        return false;
    if (count > 0 && frame <= work[count - 1].frame)
        return false;
    SplineKey& k = work[count++];
    k = SplineKey{};
    k.frame = frame;
    k.value[0] = a;
    k.value[1] = b;
    k.value[2] = c;
    return true;
}

// Tangents and sampling of the working list into T (stride floats per
// entry, the first `stride` components written). Returns the samples written.
int sampleWork(int count, float* T, int stride, int tableSize)
{
    if (count < 2)
        return 0;
    SplineKey* w = work.data();
    if (count == 2) {
        for (int c = 0; c < 3; ++c)
            w[0].outTangent[c] = w[1].inTangent[c] = w[1].value[c] - w[0].value[c];
    } else {
        for (int i = 1; i <= count - 2; ++i) {
            float span = w[i + 1].frame - w[i - 1].frame;
            float fin = (w[i].frame - w[i - 1].frame) / span;
            float fout = (w[i + 1].frame - w[i].frame) / span;
            for (int c = 0; c < 3; ++c) {
                float d = w[i + 1].value[c] - w[i - 1].value[c];
                w[i].inTangent[c] = fin * d;
                w[i].outTangent[c] = fout * d;
            }
        }
        float f0 = (w[1].frame - w[0].frame) / (2.0f * (w[2].frame - w[0].frame));
        int L = count - 1;
        float fL = (w[L].frame - w[L - 1].frame) / (2.0f * (w[L].frame - w[L - 2].frame));
        for (int c = 0; c < 3; ++c) {
            w[0].outTangent[c] = 1.5f * (w[1].value[c] - w[0].value[c]) - f0 * (w[2].value[c] - w[0].value[c]);
            w[L].inTangent[c] = 1.5f * (w[L].value[c] - w[L - 1].value[c]) - fL * (w[L].value[c] - w[L - 2].value[c]);
        }
    }
    int k = 0;
    for (int i = 0; i + 1 < count && k < tableSize; ++i) {
        const SplineKey& a = w[i];
        const SplineKey& b = w[i + 1];
        float span = b.frame - a.frame;
        for (float s = 0.0f; s < span && k < tableSize; s += 1.0f) {
            float t = s / span;
            float t2 = t * t, t3 = t2 * t;
            float h1 = 2.0f * t3 - 3.0f * t2 + 1.0f;
            float h2 = -2.0f * t3 + 3.0f * t2;
            float h3 = t3 - 2.0f * t2 + t;
            float h4 = t3 - t2;
            float* out = T + std::size_t(k) * std::size_t(stride);
            for (int c = 0; c < stride; ++c)
                out[c] = h1 * a.value[c] + h2 * b.value[c] + h3 * a.outTangent[c] + h4 * b.inTangent[c];
            ++k;
        }
    }
    return k;
}

// Closes the working list with the end entry (the last value at the last step).
void pushEnd(int& count, float end)
{
    if (count == 0)
        return;
    SplineKey& k = work[count];
    k = work[count - 1];
    k.frame = end;
    ++count;
}

}  // namespace

void pyx_precalcTracks(int frameRate)
{
    const int m = frameRate < 1 ? 1 : frameRate;
    long long frames = static_cast<long long>(S->nbrframe) * m;
    if (frames < 1)
        frames = 1;  // a scene without a keyframer section still has one step
    if (frames > INT_MAX / 16)
        frames = INT_MAX / 16;  // past the tables' budget: fails below
    S->nbrframe = static_cast<int>(frames);
    const int nf = S->nbrframe;

    for (int i = 0; i < S->nbrobj; ++i) {
        const Object& o = S->object[i];
        if (o.nbr_track_key > PYX_MAX_KEYS || o.nbr_rot_key > PYX_MAX_KEYS) {
            char buf[300];
            std::snprintf(buf, sizeof buf,
                          "  Too much Key for the current track\n"
                          "  Object:%d name:%s  nbr_track_key:%d nbr_rot_key:%d\n"
                          "  Maximum limite --> %d\n",
                          i, o.name, o.nbr_track_key, o.nbr_rot_key, PYX_MAX_KEYS);
            screen(buf, "Program Aborted\n");
        }
    }

    const std::size_t bytes3 = std::size_t(nf) * 3 * sizeof(float);
    const std::size_t bytes1 = std::size_t(nf) * sizeof(float);
    std::size_t budget = kTableBudget;
    for (int i = 0; i < S->nbrobj; ++i) {
        Object& o = S->object[i];
        o.framePos = allocTable(std::size_t(nf) * 3, budget);
        if (!o.framePos)
            tableError("track", i, o.name);
        S->memTrack += static_cast<unsigned>(bytes3);
        o.frameRot = allocTable(std::size_t(nf) * 3, budget);
        if (!o.frameRot)
            tableError("rotation", i, o.name);
        S->memMesh += static_cast<unsigned>(bytes3);
    }
    for (int i = 0; i < S->nbrcamera; ++i) {
        Camera& c = S->camera[i];
        c.frameRoll = allocTable(nf, budget);
        if (!c.frameRoll)
            tableError("roll", i, nullptr);
        c.frameFov = allocTable(nf, budget);
        if (!c.frameFov)
            tableError("fov", i, nullptr);
        S->memMesh += static_cast<unsigned>(2 * bytes1);
    }

    for (int i = 0; i < S->nbrobj; ++i) {
        Object& o = S->object[i];
        for (int f = 0; f < nf * 3; ++f)
            o.framePos[f] = o.frameRot[f] = 0.0f;
    }
    for (int i = 0; i < S->nbrcamera; ++i)
        for (int f = 0; f < nf; ++f) {
            S->camera[i].frameRoll[f] = 0.0f;
            S->camera[i].frameFov[f] = 45.0f;
        }

    // The working list holds the longest track plus its end entry.
    std::size_t longest = 1;
    for (int i = 0; i < S->nbrobj; ++i)
        longest = std::max<std::size_t>(longest, std::max(S->object[i].nbr_track_key, S->object[i].nbr_rot_key));
    for (int i = 0; i < S->nbrcamera; ++i)
        longest = std::max<std::size_t>(longest, std::max(S->camera[i].nbr_roll_key, S->camera[i].nbr_fov_key));
    work.resize(longest + 1);
    const float end = static_cast<float>(nf);
    const float mf = static_cast<float>(m);

    for (int i = 0; i < S->nbrobj; ++i) {
        Object& o = S->object[i];
        int count = 0;
        for (int k = 0; k < o.nbr_track_key; ++k) {
            const TrackKey& key = o.trackKey[k];
            pushKey(count, static_cast<float>(key.frame) * mf, key.x, key.y, key.z, end);
        }
        pushEnd(count, end);
        int written = sampleWork(count, o.framePos, 3, nf);
        if (o.nbr_track_key > 0) {
            const TrackKey& first = o.trackKey[0];
            for (int k = 0; k < written; ++k) {
                o.framePos[3 * k] -= first.x;
                o.framePos[3 * k + 1] -= first.y;
                o.framePos[3 * k + 2] -= first.z;
            }
        }
    }
    for (int i = 0; i < S->nbrobj; ++i) {
        Object& o = S->object[i];
        int count = 0;
        for (int k = 0; k < o.nbr_rot_key; ++k) {
            const RotKey& key = o.rotKey[k];
            pushKey(count, static_cast<float>(key.frame) * mf, key.angle * key.x, key.angle * key.y,
                    key.angle * key.z, end);
        }
        pushEnd(count, end);
        sampleWork(count, o.frameRot, 3, nf);
    }
    for (int i = 0; i < S->nbrcamera; ++i) {
        Camera& c = S->camera[i];
        int count = 0;
        for (int k = 0; k < c.nbr_roll_key; ++k)
            pushKey(count, static_cast<float>(c.rollKey[k].frame) * mf, c.rollKey[k].value, 0.0f, 0.0f, end);
        pushEnd(count, end);
        sampleWork(count, c.frameRoll, 1, nf);
        count = 0;
        for (int k = 0; k < c.nbr_fov_key; ++k)
            pushKey(count, static_cast<float>(c.fovKey[k].frame) * mf, c.fovKey[k].value, 0.0f, 0.0f, end);
        pushEnd(count, end);
        sampleWork(count, c.frameFov, 1, nf);
    }
    for (int i = 0; i < S->nbrobj; ++i) {
        Object& o = S->object[i];
        if (o.kind != OBJ_MESH || o.nbr_track_key == 0)
            continue;
        const TrackKey& first = o.trackKey[0];
        for (int k = 0; k < nf; ++k) {
            o.framePos[3 * k] += first.x;
            o.framePos[3 * k + 1] += first.y;
            o.framePos[3 * k + 2] += first.z;
        }
    }
}
