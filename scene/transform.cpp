// transform.cpp: objects to world space, the camera view and environment
// coordinates, the projection, and the frame's six render steps.
#include "scene/transform.h"

#include <cmath>

#include "engine/fatal.h"
#include "engine/state.h"
#include "engine/stats.h"
#include "engine/trig.h"
#include "raster/raster.h"
#include "scene/render_list.h"
#include "scene/scene.h"

namespace {
constexpr float PI = 3.14159265359f;

inline float dot(const float* r, float x, float y, float z) { return r[0] * x + r[1] * y + r[2] * z; }
}  // namespace

// Without a table, every object is drawn. With a table, o must be a valid object index and
// currentFrame must be below nbrframe.
bool pyx_objectVisible(int o)
{
    if (S->precaLoaded == 0)
        return true;
    return S->precaBuffer[o][E.currentFrame] == 1;
}

// Example: all angles 0 give the identity. With ax = ay = 0, the result is a plain rotation by az
// in the x-y plane.
Matrix3 pyx_eulerToMatrix(float ax, float ay, float az)
{
    const float sx = trig::sin(ax), cx = trig::cos(ax);
    const float sy = trig::sin(ay), cy = trig::cos(ay);
    const float sz = trig::sin(az), cz = trig::cos(az);
    Matrix3 r;
    r.m[0][0] = cy * cz;
    r.m[0][1] = sy * sx * cz - cx * sz;
    r.m[0][2] = sy * cx * cz + sx * sz;
    r.m[1][0] = cy * sz;
    r.m[1][1] = sy * sx * sz + cx * cz;
    r.m[1][2] = sy * cx * sz - sx * cz;
    r.m[2][0] = -sy;
    r.m[2][1] = cy * sx;
    r.m[2][2] = cy * cx;
    return r;
}

void pyx_transformObjects()
{
    const int f = E.currentFrame;
    for (int mi = 0; mi < S->nbrmesh; ++mi) {
        Mesh& mesh = S->mesh[mi];
        // Meshes of objects hidden at this step are skipped, so their vertices keep the values
        // from the last step in which they were transformed.
        if (!pyx_objectVisible(mesh.object))
            continue;
        const Object& o = S->object[mesh.object];
        // frameRot and framePos hold three values per step, so step f starts at index 3f.
        const float* a = &o.frameRot[f * 3];
        const float* p = &o.framePos[f * 3];
        const Matrix3 r = pyx_eulerToMatrix(a[0], a[1], a[2]);
        for (int i = 0; i < mesh.nbrvertex; ++i) {
            Vertex& v = mesh.vertex[i];
            // After this pass, camX..camZ hold world coordinates. pyx_transformCamera turns them
            // into camera coordinates in place, so the two passes must run in this order every
            // step.
            v.camX = dot(r.m[0], v.x, v.y, v.z) + p[0];
            v.camY = dot(r.m[1], v.x, v.y, v.z) + p[1];
            v.camZ = dot(r.m[2], v.x, v.y, v.z) + p[2];
            // Normals are only rotated, and envU..envW hold the world normal until the camera
            // pass.
            v.envU = dot(r.m[0], v.nx, v.ny, v.nz);
            v.envV = dot(r.m[1], v.nx, v.ny, v.nz);
            v.envW = dot(r.m[2], v.nx, v.ny, v.nz);
        }
    }
}

void pyx_transformCamera()
{
    const int f = E.currentFrame;
    const Camera& c = S->camera[E.currentCamera];
    const CameraTarget& t = S->target[E.currentCamera];
    const float* cp = &S->object[c.object].framePos[f * 3];
    const float* tp = &S->object[t.object].framePos[f * 3];
    // The eye and the target are each their stored position plus their object's track position at
    // this step.
    const float ex = c.pos[0] + cp[0], ey = c.pos[1] + cp[1], ez = c.pos[2] + cp[2];
    const float tx = t.pos[0] + tp[0], ty = t.pos[1] + tp[1], tz = t.pos[2] + tp[2];

    const float dx = tx - ex, dy = ty - ey, dz = tz - ez;
    float len = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A camera sitting on its target gives a zero vector. Setting the length to 1 keeps the
    // division finite, and the pitch then becomes asin(0) = 0.
    if (len == 0.0f)
        len = 1.0f;
    // Yaw about the y axis comes from the x and z offsets, and pitch comes from the height over
    // the distance. Roll is converted from degrees to radians.
    const float yaw = trig::atan2(dx, dz);
    const float pitch = trig::asin(dy / len);
    const float roll = c.frameRoll[f] * PI / 180.0f;
    if (pitch == 1.0f)
        pyx_fatalError("asin\n");

    const float a = -yaw;
    const float sa = trig::sin(a), ca = trig::cos(a);
    const float sp = trig::sin(pitch), cpi = trig::cos(pitch);
    const float sr = trig::sin(roll), cr = trig::cos(roll);
    // These are the rows of the view rotation built from -yaw, pitch and roll. T is minus the
    // rotated eye, so the eye maps to the origin.
    const float v[3][3] = {
        {sa * sp * sr + ca * cr, cpi * sr, sa * cr - ca * sp * sr},
        {sa * sp * cr - ca * sr, cpi * cr, -ca * sp * cr - sa * sr},
        {-sa * cpi, sp, ca * cpi},
    };
    const float T[3] = {-dot(v[0], ex, ey, ez), -dot(v[1], ex, ey, ez), -dot(v[2], ex, ey, ez)};

    for (int mi = 0; mi < S->nbrmesh; ++mi) {
        Mesh& mesh = S->mesh[mi];
        if (!pyx_objectVisible(mesh.object))
            continue;
        for (int i = 0; i < mesh.nbrvertex; ++i) {
            Vertex& w = mesh.vertex[i];
            const float wx = w.camX, wy = w.camY, wz = w.camZ;
            const float nx = w.envU, ny = w.envV, nz = w.envW;
            w.camX = dot(v[0], wx, wy, wz) + T[0];
            w.camY = dot(v[1], wx, wy, wz) + T[1];
            w.camZ = dot(v[2], wx, wy, wz) + T[2];
            // The rotated normals are shifted by 128, which centres the environment coordinates on
            // 128.
            w.envU = dot(v[0], nx, ny, nz) + 128.0f;
            w.envV = dot(v[1], nx, ny, nz) + 128.0f;
            w.envW = dot(v[2], nx, ny, nz) + 128.0f;
        }
    }
    // Lights are transformed at every step, whether their object is visible or not.
    for (int i = 0; i < S->nbromni; ++i) {
        OmniLight& l = S->omniLight[i];
        const float* lp = &S->object[l.object].framePos[f * 3];
        const float wx = l.pos[0] + lp[0], wy = l.pos[1] + lp[1], wz = l.pos[2] + lp[2];
        l.camX = dot(v[0], wx, wy, wz) + T[0];
        l.camY = dot(v[1], wx, wy, wz) + T[1];
        l.camZ = dot(v[2], wx, wy, wz) + T[2];
    }
}

void pyx_project()
{
    const int f = E.currentFrame;
    E.fov = S->camera[E.currentCamera].frameFov[f];
    // The focal length comes from the view's geometric-mean size and the field of view. Example: a
    // 160 x 100 view at 90 degrees gives sqrt(16000) ≈ 126.5 / (2 x tan 45°) ≈ 63.2.
    E.focalLength = std::sqrt((E.viewXMax - E.viewXMin) * (E.viewYMax - E.viewYMin)) /
                    (2.0f * trig::tan(E.fov * PI / 180.0f * 0.5f));
    const float fl = E.focalLength, cx = E.centerX, cy = E.centerY;
    for (int mi = 0; mi < S->nbrmesh; ++mi) {
        Mesh& mesh = S->mesh[mi];
        if (!pyx_objectVisible(mesh.object))
            continue;
        for (int i = 0; i < mesh.nbrvertex; ++i) {
            Vertex& v = mesh.vertex[i];
            // A vertex on the camera plane is divided by 1 instead of 0.
            const float z = v.camZ == 0.0f ? 1.0f : v.camZ;
            v.screenX = cx + fl * v.camX / z;
            v.screenY = cy + fl * v.camY / z;
        }
    }
    for (int i = 0; i < S->nbromni; ++i) {
        OmniLight& l = S->omniLight[i];
        l.screenX = cx + fl * l.camX / l.camZ;
        l.screenY = cy + fl * l.camY / l.camZ;
    }
}

void pyx_renderScene()
{
    pyx_transformObjects();
    pyx_transformCamera();
    pyx_project();
    pyx_buildRenderList();
    pyx_sortRenderList();
    pyx_drawRenderList();
    // For the stats, only the faces in the list are counted, not the lights.
    if (pyx_statsOn) {
        int faces = 0;
        for (int i = 0; i < S->nbrrender; ++i)
            faces += S->bsortBuffer1[i].tag->kind == 0;
        pyx_statsSceneDrawn(faces);
    }
}
