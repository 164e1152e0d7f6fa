// clip.cpp: the face stage (near and far clip in camera space, projection,
// fan) and the clip stage (viewport clip in screen space, fan), one routine
// per attribute set.
#include "raster/raster.h"

namespace {

// Attribute sets: what a vertex created on a clipping plane interpolates
// besides its position.
struct AttrNone {
    static void lerp(Vertex&, const Vertex&, const Vertex&, float) {}
};
struct AttrUV {
    static void lerp(Vertex& o, const Vertex& a, const Vertex& b, float t)
    {
        o.texU = a.texU + (b.texU - a.texU) * t;
        o.texV = a.texV + (b.texV - a.texV) * t;
    }
};
struct AttrEnv {
    static void lerp(Vertex& o, const Vertex& a, const Vertex& b, float t)
    {
        o.envU = a.envU + (b.envU - a.envU) * t;
        o.envV = a.envV + (b.envV - a.envV) * t;
    }
};
struct AttrUVEnv {
    static void lerp(Vertex& o, const Vertex& a, const Vertex& b, float t)
    {
        AttrEnv::lerp(o, a, b, t);
        AttrUV::lerp(o, a, b, t);
    }
};
struct AttrPersp {
    static void lerp(Vertex& o, const Vertex& a, const Vertex& b, float t)
    {
        o.uOverZ = a.uOverZ + (b.uOverZ - a.uOverZ) * t;
        o.vOverZ = a.vOverZ + (b.vOverZ - a.vOverZ) * t;
        o.oneOverZ = a.oneOverZ + (b.oneOverZ - a.oneOverZ) * t;
    }
};
struct AttrPerspEnv {
    static void lerp(Vertex& o, const Vertex& a, const Vertex& b, float t)
    {
        AttrEnv::lerp(o, a, b, t);
        AttrPersp::lerp(o, a, b, t);
    }
};
struct AttrFog {
    static void lerp(Vertex& o, const Vertex& a, const Vertex& b, float t)
    {
        AttrUV::lerp(o, a, b, t);
        o.fog = a.fog + (b.fog - a.fog) * t;
    }
};
struct AttrFogPersp {
    static void lerp(Vertex& o, const Vertex& a, const Vertex& b, float t)
    {
        o.fog = a.fog + (b.fog - a.fog) * t;
        AttrPersp::lerp(o, a, b, t);
    }
};

// One plane: the clipped coordinate c, the plane value, which side is inside
// (c >= plane or c <= plane) and the position coordinates to interpolate.
struct Plane {
    float Vertex::*c;
    float value;
    bool keepAbove;
    float Vertex::*other1;
    float Vertex::*other2;  // or nullptr
};

inline bool inside(const Vertex& v, const Plane& p)
{
    return p.keepAbove ? v.*p.c >= p.value : v.*p.c <= p.value;
}

// Clips the polygon in[0..n) against one plane into out; returns the count.
template <class A>
int clipPlane(const Vertex* in, int n, Vertex* out, const Plane& p)
{
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const Vertex& a = in[i];
        const Vertex& b = in[i + 1 == n ? 0 : i + 1];
        const bool ina = inside(a, p), inb = inside(b, p);
        if (ina)
            out[m++] = a;
        if (ina != inb) {
            Vertex& o = out[m++];
            const float t = (p.value - a.*p.c) / (b.*p.c - a.*p.c);
            o.*p.c = p.value;
            o.*p.other1 = a.*p.other1 + (b.*p.other1 - a.*p.other1) * t;
            if (p.other2)
                o.*p.other2 = a.*p.other2 + (b.*p.other2 - a.*p.other2) * t;
            A::lerp(o, a, b, t);
        }
    }
    return m;
}

// Face stage buffers: the copied triangle and the clipped polygon.
Vertex faceIn[3];
Vertex faceNear[4];
Vertex faceFar[6];
// Clip stage buffers: two polygons, a triangle grows by at most one vertex
// per plane.
Vertex clipA[8];
Vertex clipB[8];

inline void project(Vertex& v)
{
    const float inv = 1.0f / v.camZ;
    v.screenX = v.camX * inv * E.focalLength + E.centerX;
    v.screenY = v.camY * inv * E.focalLength + E.centerY;
}

}  // namespace

// Near clip and projection of a face; returns the polygon and its count
// (0 when the face lies wholly behind the near plane). Used by the wireframe
// too.
template <class A>
static int nearClipFace(const Face* face, Vertex*& poly)
{
    const Vertex* vs = S->mesh[face->mesh].vertex;
    const Vertex& a = vs[face->vertexIndex[0]];
    const Vertex& b = vs[face->vertexIndex[1]];
    const Vertex& c = vs[face->vertexIndex[2]];
    poly = faceNear;
    // Wholly in front of the plane: the clip would copy the three as they are.
    if (a.camZ >= 1.0f && b.camZ >= 1.0f && c.camZ >= 1.0f) {
        faceNear[0] = a;
        faceNear[1] = b;
        faceNear[2] = c;
        return 3;
    }
    faceIn[0] = a;
    faceIn[1] = b;
    faceIn[2] = c;
    if (a.camZ < 1.0f && b.camZ < 1.0f && c.camZ < 1.0f)
        return 0;
    const Plane nearPlane{&Vertex::camZ, 1.0f, true, &Vertex::camX, &Vertex::camY};
    return clipPlane<A>(faceIn, 3, faceNear, nearPlane);
}

template <class A>
static void faceRoutine(Face* face)
{
    Vertex* p;
    const int n = nearClipFace<A>(face, p);
    if (n < 3)
        return;
    for (int i = 0; i < n; ++i)
        project(p[i]);
    E.clipRoutine(&p[0], &p[1], &p[2]);
    if (n == 4)
        E.clipRoutine(&p[0], &p[2], &p[3]);
}

// Near and far clip for the fog types; fog level and projection per vertex.
template <class A>
static int fogClipFace(const Face* face, Vertex*& poly)
{
    Vertex* p;
    const int n = nearClipFace<A>(face, p);
    if (n < 3)
        return 0;
    const Plane farPlane{&Vertex::camZ, E.fogDistance, false, &Vertex::camX, &Vertex::camY};
    const int m = clipPlane<A>(p, n, faceFar, farPlane);
    for (int i = 0; i < m; ++i) {
        faceFar[i].fog = E.fogScale * faceFar[i].camZ;
        project(faceFar[i]);
    }
    poly = faceFar;
    return m;
}

void pyx_faceUV(Face* face) { faceRoutine<AttrUV>(face); }
void pyx_faceEnv(Face* face) { faceRoutine<AttrEnv>(face); }
void pyx_faceUVEnv(Face* face) { faceRoutine<AttrUVEnv>(face); }

void pyx_faceFog(Face* face)
{
    Vertex* p;
    const int n = fogClipFace<AttrUV>(face, p);
    for (int m = 1; m + 1 < n; ++m)
        E.clipRoutine(&p[0], &p[m], &p[m + 1]);
}

// The wireframe's polygons: the same clips carrying the position only.
int pyx_wirePolygon(const Face* face, Vertex*& poly)
{
    const int n = nearClipFace<AttrNone>(face, poly);
    for (int i = 0; i < n; ++i)
        project(poly[i]);
    return n;
}

int pyx_wireFogPolygon(const Face* face, Vertex*& poly) { return fogClipFace<AttrNone>(face, poly); }

namespace {

template <class A, bool Persp>
void clipTriangle(Vertex* v0, Vertex* v1, Vertex* v2)
{
    // Wholly inside the viewport: every pass would copy the three as they
    // are. Without quotients to form, the fill takes them where they are.
    const float xmin = E.viewXMin, xmax = E.viewXMax, ymin = E.viewYMin, ymax = E.viewYMax;
    auto inView = [=](const Vertex& v) {
        return v.screenY >= ymin && v.screenY <= ymax && v.screenX <= xmax && v.screenX >= xmin;
    };
    const bool inside = inView(*v0) && inView(*v1) && inView(*v2);
    if (!Persp && inside) {
        E.fillRoutine(v0, v1, v2);
        return;
    }
    clipA[0] = *v0;
    clipA[1] = *v1;
    clipA[2] = *v2;
    if constexpr (Persp) {
        for (int i = 0; i < 3; ++i) {
            Vertex& v = clipA[i];
            v.oneOverZ = 1.0f / v.camZ;
            v.uOverZ = v.texU * v.oneOverZ;
            v.vOverZ = v.texV * v.oneOverZ;
        }
    }
    if (inside) {
        E.fillRoutine(&clipA[0], &clipA[1], &clipA[2]);
        return;
    }
    const Plane planes[4] = {
        {&Vertex::screenY, E.viewYMin, true, &Vertex::screenX, nullptr},
        {&Vertex::screenY, E.viewYMax, false, &Vertex::screenX, nullptr},
        {&Vertex::screenX, E.viewXMax, false, &Vertex::screenY, nullptr},
        {&Vertex::screenX, E.viewXMin, true, &Vertex::screenY, nullptr},
    };
    Vertex* in = clipA;
    Vertex* out = clipB;
    int n = 3;
    for (const Plane& p : planes) {
        n = clipPlane<A>(in, n, out, p);
        if (n == 0)
            return;
        Vertex* t = in;
        in = out;
        out = t;
    }
    for (int m = 1; m + 1 < n; ++m)
        E.fillRoutine(&in[0], &in[m], &in[m + 1]);
}

}  // namespace

void pyx_clipUV(Vertex* v0, Vertex* v1, Vertex* v2) { clipTriangle<AttrUV, false>(v0, v1, v2); }
void pyx_clipEnv(Vertex* v0, Vertex* v1, Vertex* v2) { clipTriangle<AttrEnv, false>(v0, v1, v2); }
void pyx_clipUVEnv(Vertex* v0, Vertex* v1, Vertex* v2) { clipTriangle<AttrUVEnv, false>(v0, v1, v2); }
void pyx_clipPersp(Vertex* v0, Vertex* v1, Vertex* v2) { clipTriangle<AttrPersp, true>(v0, v1, v2); }
void pyx_clipPerspEnv(Vertex* v0, Vertex* v1, Vertex* v2) { clipTriangle<AttrPerspEnv, true>(v0, v1, v2); }
void pyx_clipFog(Vertex* v0, Vertex* v1, Vertex* v2) { clipTriangle<AttrFog, false>(v0, v1, v2); }
void pyx_clipFogPersp(Vertex* v0, Vertex* v1, Vertex* v2) { clipTriangle<AttrFogPersp, true>(v0, v1, v2); }
