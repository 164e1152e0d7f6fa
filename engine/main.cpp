// main.cpp: the program's entry.
#include "engine/startup.h"

int main(int argc, char** argv) { return pyx_main(argc, argv); }
