// eye.cpp: the eye part's scene.
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

void writeEyeScene(Output& out) {
    using namespace legacy;
    // Eye: an eyeball looking around.
    Builder b;
    b.sc.frames = 1440;
    addMaterials(b);
    b.sphere("ball", "chrome", 100, {}, 24, 16);
    b.spin("ball", {0, 0, 0}, {0.3f, 0, 1}, 0.5f);
    b.torus("iris", "tiles", 34, 10, {0, -96, 0}, 24, 8);
    b.spin("iris", {0, 0, 0}, {0.3f, 0, 1}, 0.5f);
    b.camera([](float t) { return Vec3{40 * std::sin(t * 5), -360, 30 * std::cos(t * 3)}; }, [](float) { return Vec3{0, 0, 0}; }, 45);
    finish(out, {"scenes\\oeil\\", "SCENES\\OEIL\\OEILOPT2.3DS", "SCENES\\OEIL\\OEILOPT2.TEX", "", 1440}, b, materials());
}

}  // namespace forge
