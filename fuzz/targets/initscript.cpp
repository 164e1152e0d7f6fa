// The initialisation script (text up to the first NUL byte) and the scene
// script it names (the text after it, written under the name "SCENE.TEX"),
// read with and without a sound option given on the command line.
#include "engine/options.h"
#include "engine/state.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::init();
    const fuzz::Halves in = fuzz::splitAtNul(data, size);
    fuzz::write("PYX.INI", in.first);
    fuzz::write("SCENE.TEX", in.second);
    for (int nosound = 0; nosound < 2; ++nosound) {
        pyx_resetEngineState();
        char prog[] = "pyx", opt[] = "-ns";
        char* argv[] = {prog, opt, nullptr};
        pyx_parseCommandLine(1 + nosound, argv);
        fuzz::guarded([] { pyx_readInitScript("PYX.INI"); });
    }
    pyx_resetEngineState();
    return 0;
}
