// terminal_win.cpp: the one-key menu on a Windows console, read as key
// events (ReadConsoleInputW), and the console's width.
#include "platform/terminal.h"
#include "platform/menu.h"

#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {
HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool isConsole(HANDLE h)
{
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h && ::GetConsoleMode(h, &mode);
}
}

bool plat_stdinIsTerminal() { return isConsole(::GetStdHandle(STD_INPUT_HANDLE)); }

bool plat_isTerminal(int fd) { return isConsole(handleOf(fd)); }

int plat_terminalColumns(int fd)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(handleOf(fd), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int plat_terminalMenu(const char* title, const std::vector<std::string>& items)
{
    const std::size_t count = plat_printMenu(title, items);
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    int choice = -1;
    for (;;) {
        INPUT_RECORD record;
        DWORD n = 0;
        if (!::ReadConsoleInputW(in, &record, 1, &n) || n == 0)
            break;  // no console to read: nothing was chosen
        if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown)
            continue;
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (key.wVirtualKeyCode == VK_ESCAPE)
            break;
        if (key.wVirtualKeyCode == VK_RETURN) {
            choice = count > 0 ? 0 : -1;
            if (choice >= 0)
                break;
            continue;
        }
        // Cursor and function keys carry no character and are passed over.
        if (const int i = plat_menuItemOfKey(key.uChar.UnicodeChar, count); i >= 0) {
            choice = i;
            break;
        }
    }
    std::printf("\n");
    std::fflush(stdout);
    return choice;
}
