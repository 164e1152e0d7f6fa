// frame_loop.h: the shared frame loop lives in display/ (effect parts use it too).
#pragma once
#include "display/frame_loop.h"
