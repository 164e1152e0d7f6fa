// terminal_web.cpp: a browser has no terminal: the sound set-up never asks,
// and the default device is taken.
#include "platform/terminal.h"

bool plat_stdinIsTerminal() { return false; }

int plat_terminalMenu(const char*, const std::vector<std::string>& items) { return items.empty() ? -1 : 0; }
