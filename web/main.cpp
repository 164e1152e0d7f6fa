// main.cpp (browser build): the program's entry. The frame loops yield to the
// browser, so the show ends long after the page called the entry; its status
// is passed on as an exit, which tells the page (and node) that it is over.
#include <cstdlib>

#include "engine/startup.h"

int main(int argc, char** argv) { std::exit(pyx_main(argc, argv)); }
