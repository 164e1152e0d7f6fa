// render_list.h: the per-frame render list of faces and light halos, keyed by
// depth, and its stable radix sort.
#pragma once
#include <cstdint>

void pyx_buildRenderList();
void pyx_sortRenderList();

// The depth key of a face from the camera depths of its three vertices:
// running truncated sum, divided by 3, biased by 65535.
std::uint32_t pyx_faceKey(float z0, float z1, float z2);
