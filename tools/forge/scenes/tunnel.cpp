// tunnel.cpp: the scene drawn over the tunnel.
#include "tools/forge/scenes/common.h"

#include <cmath>

namespace forge {

void writeTunnelScene(Output& out) {
    using namespace legacy;
    // Tunnel overlay: additive rings that drift with the camera.
    const std::vector<script::Material> glowMaterials = {mat("stone", 3, "stone"), mat("chrome", 7, "chrome"), mat("tiles", 6, "tiles")};
    Builder b;
    b.sc.frames = 1345;
    addMaterials(b);
    for (int i = 0; i < 3; ++i) {
        const std::string n = "halo" + std::to_string(i);
        b.torus(n, "chrome", 40.0f + 15.0f * float(i), 4, {}, 24, 6);
        b.spin(n, {0, 0, 0}, {float(i), 1, 0.5f}, 1.5f + float(i));
    }
    b.camera([](float t) { return Vec3{50 * std::sin(t * 8), -260, 20 * std::sin(t * 6)}; }, [](float) { return Vec3{0, 0, 0}; }, 55);
    finish(out, {"scenes\\env\\", "scenes\\env\\light4b.3ds", "scenes\\env\\light4b.tex", "", 1345}, b, glowMaterials);
}

}  // namespace forge
