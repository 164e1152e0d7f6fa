// keyframer.h: turns the key tracks of the scene into per-frame tables.
#pragma once

// Most keys one position or rotation track may hold.
inline constexpr int PYX_MAX_KEYS = 2048;

// Multiplies S->nbrframe by frameRate, allocates framePos / frameRot of every
// object and frameRoll / frameFov of every camera, and fills them by sampling
// the tracks with Hermite splines, one sample per step.
void pyx_precalcTracks(int frameRate);
