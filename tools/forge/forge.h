// forge.h: the forge's command line and the writing of the whole data set.
#pragma once
#include <string>

namespace forge {

// pyx-forge DIR | --check DIR | --wav MODULE.xm OUT.wav
int forgeMain(int argc, char** argv);

struct Output;
// Writes the four modules.
bool writeModules(Output& out);

}  // namespace forge
