// music.h: the four modules of the show.
#pragma once
#include "formats/xm_writer.h"

namespace forge {

xm::Module makeVorn1();   // intro, particle rings, logos, credits, fan scene
xm::Module makeVorn2();   // rippled plane through the mixed picture
xm::Module makeVorn3();   // final
xm::Module makeVorn4();   // intro part 4, new scene, end scroller (loops)

}  // namespace forge
