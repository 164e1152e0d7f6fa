// shoot.h: contact sheets and render times of the data set's 3D scenes.
#pragma once
#include <string>

namespace kit {

// Draws every scene of the data set in dir (or only the one named: credits,
// fan, heads, incubator, eye, tunnel, access, final, nouvo) at 24 steps into
// PNGDIR/NAME.png and prints its face count and render times. 0 when all loaded.
int shootScenes(const std::string& dir, const std::string& pngDir, const std::string& only);

}  // namespace kit
