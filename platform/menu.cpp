// menu.cpp: the terminal menu's text and keys.
#include "platform/menu.h"

#include <cstdio>

namespace {
// Thirty-five is the nine digit keys plus the 26 letters; items beyond it are neither printed nor
// choosable.
constexpr std::size_t kMostItems = 35;

// Index 0 to 8 becomes '1' to '9', and 9 onwards becomes letters, so index 9 is 'a' and 34 is 'z'.
char label(std::size_t i) { return i < 9 ? static_cast<char>('1' + i) : static_cast<char>('a' + (i - 9)); }
}

std::size_t plat_printMenu(const char* title, const std::vector<std::string>& items)
{
    const std::size_t count = items.size() < kMostItems ? items.size() : kMostItems;
    std::printf("%s\n\n", title);
    for (std::size_t i = 0; i < count; ++i)
        std::printf("  %c. %s\n", label(i), items[i].c_str());
    std::printf("\nChoose with its key, Enter for %c, Escape to quit: ", label(0));
    std::fflush(stdout);
    return count;
}

int plat_menuItemOfKey(unsigned c, std::size_t count)
{
    std::size_t i;
    if (c >= '1' && c <= '9')
        i = c - '1';
    else if (c >= 'a' && c <= 'z')
        i = 9 + (c - 'a');
    else
        return -1;
    // This is the inverse of label, so 'c' gives 9 + 2 = 11, which is kept only when fewer than
    // count; a key for an unprinted item gives -1.
    return i < count ? static_cast<int>(i) : -1;
}
