// script_writer.h: the show's text scripts (initialisation script, scene and
// texture scripts), written in the key order their readers search.
#pragma once
#include <string>
#include <vector>

namespace script {

std::string initScript(const std::string& device, const std::string& textureScript, int midasMode,
                       const std::string& xmName);

struct Material {
    std::string name;
    int renderType = 0;
    std::string file, file2;     // texture names (no directory, no extension)
    int color[3] = {0, 0, 0};    // for render type 1
};

struct LensBlock {
    std::string light;
    bool used = true;
    float radius1 = 40.0f, radius2 = 0.0f, scaleX = 1.0f, scaleY = 1.0f;
    std::vector<int> frames = {0};
    int speed = 1;
};

struct SceneScript {
    std::string sceneName;            // the 3DS file
    std::string sectorTrack = "NONE";
    int frameRate = 1;
    bool fog = false;
    float fogDistance = 512000.0f;
    int fogColor[3] = {0, 0, 0};
    bool compressed = false;          // GPK textures when set, PCX otherwise
    std::string directory;            // ends with a backslash
    std::vector<Material> materials;
    std::vector<std::string> lensTextures;
    std::vector<LensBlock> lights;    // one per omni light, in light order
};

// Throws std::invalid_argument for entries the readers could not use (a textured
// material without a file, a lens frame beyond the halo textures, a word with blanks).
std::string sceneScript(const SceneScript& s);

}  // namespace script
