// process_web.cpp: the browser build starts no other programs: no program is
// ever found (a recording there writes a folder of pictures, never a video).
#include "platform/process.h"

#include <emscripten.h>

std::string plat_programDir() { return {}; }

std::string plat_findProgram(const char*) { return {}; }

PlatChild plat_spawn(const std::string&, const std::vector<std::string>&, bool, bool) { return {}; }

bool plat_writeAll(int, const void*, std::size_t) { return false; }

void plat_readChildOutput(PlatChild&) {}

int plat_waitChild(PlatChild& child)
{
    child = PlatChild{};
    return -1;
}

// The page makes a new instance of the program with these arguments once
// this one has exited (the variable is of no use there: the page keeps its
// own state).
EM_JS(void, web_restart, (const char* argsJson), {
    Module.pyxPage && Module.pyxPage.restart(JSON.parse(UTF8ToString(argsJson)));
});

std::string plat_restartProgram(const std::string&, const std::vector<std::string>& args, const char*,
                                const std::string&)
{
    std::string json = "[";
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (i > 1)
            json += ',';
        json += '"';
        for (const char c : args[i]) {
            if (c == '"' || c == '\\')
                json += '\\';
            json += c;
        }
        json += '"';
    }
    json += ']';
    web_restart(json.c_str());
    emscripten_force_exit(0);
    return "the page did not start the show again";
}
