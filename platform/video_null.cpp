// video_null.cpp: the null display of headless runs: it always opens, shows
// nothing and has no keys.
#include "platform/display.h"

namespace {
bool openNull(int, int, int, bool) { return true; }
void presentNull(const std::uint16_t*, int, int) {}
void closeNull() {}
void pumpNull(volatile std::uint8_t*) {}
}

const PlatDisplay plat_nullDisplay = {openNull, presentNull, closeNull, pumpNull};
