// terminal.h: the text screen before the window opens: a key-driven menu.
#pragma once
#include <string>
#include <vector>

bool plat_stdinIsTerminal();
// True when fd is a terminal (a console on Windows) that a line rewritten in
// place with "\r" makes sense on.
bool plat_isTerminal(int fd);
// The terminal's width in columns, 0 when fd is none or does not say.
int plat_terminalColumns(int fd);

// Prints the title and the items numbered from 1 and waits for one key on
// the terminal: a number picks its item, Enter the first one. Returns the
// index of the item, or -1 when the user pressed Escape (or input ended).
int plat_terminalMenu(const char* title, const std::vector<std::string>& items);
