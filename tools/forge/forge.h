// forge.h: the forge's command line and the writing of the whole data set.
#pragma once
#include <string>

namespace forge {

// pyx-forge DIR | --check DIR | --wav MODULE.xm OUT.wav
int forgeMain(int argc, char** argv);

// Writes the modules into dir; returns false and prints why on failure.
bool writeModules(const std::string& dir);

}  // namespace forge
