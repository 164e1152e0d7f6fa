// heads.cpp: the displacement-head part's scene.
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

void writeHeadsScene(Output& out) {
    using namespace legacy;
    // Heads: a chrome head with two eyes, turning.
    Builder b;
    b.sc.frames = 1344;
    addMaterials(b);
    b.sphere("head", "chrome", 80, {});
    b.spin("head", {0, 0, 0}, {0, 0, 1}, 0.8f);
    b.sphere("eyel", "tiles", 14, {-28, -70, 20});
    b.spin("eyel", {0, 0, 0}, {0, 0, 1}, 0.8f);
    b.sphere("eyer", "tiles", 14, {28, -70, 20});
    b.spin("eyer", {0, 0, 0}, {0, 0, 1}, 0.8f);
    b.camera([](float t) { return Vec3{100 * std::sin(t * 3), -300, 40 * std::sin(t * 4)}; }, [](float) { return Vec3{0, 0, 0}; }, 50);
    finish(out, {"scenes\\cquche\\", "scenes\\cquche\\cquche.3ds", "scenes\\cquche\\cquche.tex", "", 1344}, b, materials());
}

}  // namespace forge
