// access.cpp: the access part's scene.
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

void writeAccessScene(Output& out) {
    using namespace legacy;
    // Access: a corridor of columns with two lights and halos.
    Builder b;
    b.sc.frames = 3688;
    addMaterials(b);
    for (int i = 0; i < 10; ++i) {
        for (int side = 0; side < 2; ++side) {
            const std::string n = "col" + std::to_string(i) + (side ? "r" : "l");
            b.cylinder(n, i % 2 ? "stone" : "tiles", 14, 200, {side ? 90.0f : -90.0f, float(i) * 160, 0});
            b.spin(n, {0, 0, 0}, {0, 0, 1}, 0.0f, 1000);
        }
    }
    b.sc.addLight("omni01", {0, 400, 80});
    b.sc.addLight("omni02", {0, 1100, 80});
    b.sc.addStillNodes();
    b.camera([](float t) { return Vec3{30 * std::sin(t * 10), -150 + 1500 * t, 20}; },
             [](float t) { return Vec3{0, 150 + 1500 * t, 10}; }, 60);
    script::LensBlock l1{"omni01", true, 60, 0, 1, 1, {0}, 1}, l2{"omni02", true, 60, 0, 1.2f, 0.8f, {0}, 1};
    finish(out, {"scenes\\acces\\", "scenes\\acces\\accesa3.3ds", "scenes\\acces\\accesa2.tex", "scenes\\acces\\accesa3.gpk", 3688}, b,
           materials(), {l1, l2});
}

}  // namespace forge
