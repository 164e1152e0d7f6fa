// all.cpp: every picture the show loads, part by part.
#include "tools/forge/pictures/common.h"

namespace forge {

// Runs every part's picture writer in turn with the same Output; the writers for access, credits,
// end scroll and fan save through save15, so their previews follow out.preview.
void writePictures(Output& out) {
    pics::writeIntro(out);
    pics::writeParticles(out);
    pics::writeLogos(out);
    pics::writeCredits(out);
    pics::writeFan(out);
    pics::writeRipple(out);
    pics::writeHeads(out);
    pics::writeIncubator(out);
    pics::writeSerial(out);
    pics::writeSphere(out);
    pics::writeTunnel(out);
    pics::writeAccess(out);
    pics::writeMixed(out);
    pics::writeIntro4(out);
    pics::writeNewScene(out);
    pics::writeEndScroll(out);
}

}  // namespace forge
