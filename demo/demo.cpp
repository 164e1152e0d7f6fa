// demo.cpp: the demo sequence (the parts land one by one; until then the
// sequence shows the cleared frame and returns).
#include "demo/demo.h"

void pyx_runDemo() {}
