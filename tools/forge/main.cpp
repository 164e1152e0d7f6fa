// main.cpp: pyx-forge, the generator of the show's data set.
#include "tools/forge/forge.h"

int main(int argc, char** argv) { return forge::forgeMain(argc, argv); }
