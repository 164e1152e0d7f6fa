// transform.h: the scene's per-frame transform, camera view, projection and
// the whole frame's render step.
#pragma once

struct Matrix3 {
    float m[3][3];  // rows
};

// Transform, camera, projection, render list, sort, draw.
void pyx_renderScene();
void pyx_transformObjects();
void pyx_transformCamera();
void pyx_project();
// Rz(az) Ry(ay) Rx(ax): Euler angles in x, y, z order about static axes.
Matrix3 pyx_eulerToMatrix(float ax, float ay, float az);

// True when the object at index o is drawn at currentFrame (no table loaded,
// or its flag is exactly 1).
bool pyx_objectVisible(int o);
