// main.cpp: the program's entry on Windows. The command line arrives in
// UTF-16 and goes on in UTF-8, as everything inside the engine is; the
// console prints UTF-8 too.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

#include "engine/startup.h"
#include "platform/win/wide.h"

namespace {
// The console is the user's: it gets its own code page back at exit. A run
// started again by the previous-part key ends its parent without this, so
// the page the first run found travels in the environment.
constexpr const wchar_t* kCodePageVariable = L"PYX_CONSOLE_CP";
UINT consoleCodePage = 0;
void restoreConsole() { ::SetConsoleOutputCP(consoleCodePage); }
}

int wmain(int argc, wchar_t** wargv)
{
    wchar_t inherited[16];
    if (::GetEnvironmentVariableW(kCodePageVariable, inherited, 16) - 1u < 15u) {
        consoleCodePage = static_cast<UINT>(std::wcstoul(inherited, nullptr, 10));
    } else {
        consoleCodePage = ::GetConsoleOutputCP();
        ::SetEnvironmentVariableW(kCodePageVariable, std::to_wstring(consoleCodePage).c_str());
    }
    if (consoleCodePage != 0 && ::SetConsoleOutputCP(CP_UTF8))
        std::atexit(restoreConsole);
    // No dialog box when a library cannot be loaded or the program faults:
    // the error goes to standard error, as elsewhere.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(plat_utf8(wargv[i]));
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return pyx_main(argc, argv.data());
}
