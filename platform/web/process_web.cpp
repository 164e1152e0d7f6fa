// process_web.cpp: the browser build starts no other programs: no program is
// ever found (a recording there writes a folder of pictures, never a video).
#include "platform/process.h"

std::string plat_findProgram(const char*) { return {}; }

PlatChild plat_spawn(const std::string&, const std::vector<std::string>&, bool, bool) { return {}; }

bool plat_writeAll(int, const void*, std::size_t) { return false; }

void plat_readChildOutput(PlatChild&) {}

int plat_waitChild(PlatChild& child)
{
    child = PlatChild{};
    return -1;
}
