// nouvo.cpp: the new-scene part's scene.
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

void writeNouvoScene(Output& out) {
    using namespace legacy;
    // New scene: a field of cubes under a slow orbit, fogged.
    Builder b;
    b.sc.frames = 3696;
    addMaterials(b);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::string n = "block" + std::to_string(y * 4 + x);
            b.box(n, (x + y) % 2 ? "tiles" : "chrome", {18, 18, 18 + 10.0f * float((x * 3 + y) % 4)},
                  {float(x - 2) * 80 + 40, float(y - 2) * 80 + 40, 0});
            b.spin(n, {0, 0, 0}, {0, 0, 1}, 0.0f, 1000);
        }
    b.camera([](float t) { const float a = t * 2 * kPi; return Vec3{420 * std::cos(a), 420 * std::sin(a), 220}; },
             [](float) { return Vec3{0, 0, 0}; }, 55);
    std::vector<script::Material> m = materials();
    m[1].renderType = 3;
    finish(out, {"scenes\\nouvo\\", "scenes\\nouvo\\nouvoa2.3ds", "scenes\\nouvo\\nouvoa2.tex", "scenes\\nouvo\\nouvoa2.gpk", 3696}, b, m,
           {}, false);
}

}  // namespace forge
