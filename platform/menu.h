// menu.h: the terminal menu's text and keys, the same on every console
// (platform/terminal.cpp reads a terminal, platform/win/ a Windows console).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Prints the title, the items numbered 1 to 9 then a to z (at most 35) and
// the prompt; returns how many items can be chosen.
std::size_t plat_printMenu(const char* title, const std::vector<std::string>& items);
// The item a key picks ('1' the first, 'a' the tenth), -1 for none.
int plat_menuItemOfKey(unsigned c, std::size_t count);
