// demo.h: the demo sequence run mode.
#pragma once

void pyx_runDemo();
