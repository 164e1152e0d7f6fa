// terminal_web.cpp: a browser has no terminal: the sound set-up never asks,
// and the default device is taken; no status line is drawn in place.
#include "platform/terminal.h"

bool plat_stdinIsTerminal() { return false; }

// The browser build's standard error is a console that prints whole lines:
// a line rewritten in place has no meaning there.
bool plat_isTerminal(int) { return false; }

int plat_terminalColumns(int) { return 0; }

int plat_terminalMenu(const char*, const std::vector<std::string>& items) { return items.empty() ? -1 : 0; }
