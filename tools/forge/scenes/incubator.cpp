// incubator.cpp: the incubator part's scene.
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

void writeIncubatorScene(Output& out) {
    using namespace legacy;
    // Incubator: three tubes, each with a turning sphere.
    Builder b;
    b.sc.frames = 2016;
    addMaterials(b);
    for (int i = 0; i < 3; ++i) {
        const float x = float(i - 1) * 110;
        b.cylinder("tube" + std::to_string(i), "stone", 35, 220, {x, 0, 0});
        b.spin("tube" + std::to_string(i), {0, 0, 0}, {0, 0, 1}, 0.0f, 500);
        b.sphere("seed" + std::to_string(i), "chrome", 22, {x, 0, 30.0f * float(i - 1)});
        b.spin("seed" + std::to_string(i), {0, 0, 0}, {0, 0, 1}, 0.0f, 500);
    }
    b.camera([](float t) { return Vec3{-200 + 400 * t, -320, 60 - 80 * t}; }, [](float t) { return Vec3{-80 + 160 * t, 0, 0}; }, 55);
    finish(out, {"scenes\\incub\\", "scenes\\incub\\incub3.3ds", "scenes\\incub\\incub3.tex", "", 2016}, b, materials());
}

}  // namespace forge
