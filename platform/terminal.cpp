// terminal.cpp: a one-key menu on the terminal, in raw input mode.
#include "platform/terminal.h"
#include "platform/menu.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace {
// True when another byte arrives within a few milliseconds: Escape alone is
// a key, Escape followed by more bytes is a cursor or function key.
bool moreFollows()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return ::poll(&p, 1, 40) > 0;
}
}

bool plat_stdinIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool plat_isTerminal(int fd) { return ::isatty(fd) == 1; }

int plat_terminalColumns(int fd)
{
    winsize ws{};
    return ::ioctl(fd, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
}

int plat_terminalMenu(const char* title, const std::vector<std::string>& items)
{
    const std::size_t count = plat_printMenu(title, items);
    termios saved{};
    const bool raw = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (raw) {
        termios t = saved;
        t.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        t.c_iflag &= static_cast<tcflag_t>(~(ICRNL));
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    int choice = -1;
    for (;;) {
        unsigned char c = 0;
        if (::read(STDIN_FILENO, &c, 1) != 1)
            break;  // end of input: nothing was chosen
        if (c == 0x1B) {
            if (!moreFollows())
                break;
            unsigned char rest[16];
            while (moreFollows() && ::read(STDIN_FILENO, rest, sizeof rest) > 0) {
            }
            continue;
        }
        if (c == '\r' || c == '\n') {
            choice = count > 0 ? 0 : -1;
            if (choice >= 0)
                break;
            continue;
        }
        if (const int i = plat_menuItemOfKey(c, count); i >= 0) {
            choice = i;
            break;
        }
    }
    if (raw)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::printf("\n");
    std::fflush(stdout);
    return choice;
}
