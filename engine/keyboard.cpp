// keyboard.cpp: keyState, its installation, and scripted key presses.
#include "engine/keyboard.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/video.h"

// One byte per scan code, nonzero while the key is held. The platform's key sink and the scripted
// keys write it.
volatile std::uint8_t keyState[128];

namespace {
bool installed = false;

struct ScriptedKey {
    int code;
    long from;
    long to;  // inclusive; -1 means to the end
};
// Kept for the whole run. Ranges of the same key may overlap or repeat.
std::vector<ScriptedKey> scripted;

void clearKeys()
{
    for (auto& k : keyState)
        k = 0;
}
}

void pyx_installKeyboard()
{
    clearKeys();
    plat_setKeySink(keyState);
    installed = true;
}

void pyx_removeKeyboard()
{
    plat_setKeySink(nullptr);
    installed = false;
}

bool pyx_keyboardInstalled() { return installed; }

void pyx_pumpKeys() { plat_pumpEvents(); }

// Keys reach keyState only while the keyboard is installed and keys are not off. The table is
// emptied either way, so no key stays held across the switch.
void pyx_setKeysOff(bool off)
{
    clearKeys();
    plat_setKeySink(off || !installed ? nullptr : keyState);
}

bool pyx_parseKeyScript(const char* arg)
{
    const char* at = std::strchr(arg, '@');
    if (!at || at == arg)
        return false;
    // Names match exactly and case-sensitively. Anything else must be a number read in base 0, so
    // "0x39" works as well as "57".
    std::string name(arg, static_cast<std::size_t>(at - arg));
    int code = -1;
    static const struct { const char* name; int code; } names[] = {
        {"ESC", KEY_ESC},     {"BACKSPACE", KEY_BACKSPACE}, {"F12", KEY_F12},        {"Q", KEY_Q},
        {"W", KEY_W},         {"SPACE", KEY_SPACE},         {"LEFT", KEY_LEFT},      {"RIGHT", KEY_RIGHT},
        {"PAGEUP", KEY_PAGEUP}, {"PAGEDOWN", KEY_PAGEDOWN}, {"M", KEY_M},          {"J", KEY_J},
        {"L", KEY_L},
    };
    for (const auto& n : names)
        if (name == n.name)
            code = n.code;
    if (code < 0) {
        char* end = nullptr;
        long v = std::strtol(name.c_str(), &end, 0);
        if (*end != '\0' || v < 1 || v > 127)
            return false;
        code = static_cast<int>(v);
    }
    // Example: "SPACE@70-140" gives code 0x39 from 70 to 140, and "ESC@500" holds Escape from 500
    // to the end. Trailing text, a negative start or an end before the start rejects the argument.
    char* end = nullptr;
    long from = std::strtol(at + 1, &end, 10);
    if (end == at + 1 || from < 0)
        return false;
    long to = -1;
    if (*end == '-') {
        const char* p = end + 1;
        to = std::strtol(p, &end, 10);
        if (end == p || to < from)
            return false;
    }
    if (*end != '\0')
        return false;
    scripted.push_back({code, from, to});
    return true;
}

void pyx_applyScriptedKeys(long t)
{
    if (scripted.empty())
        return;
    // A key scripted several times is held when any of its ranges covers t.
    bool held[128] = {};
    // Only scripted codes are written, so a key that was never scripted keeps what the window set.
    // Example: with Q@10-20 and Q@30, Q is released at 25 and held at 35.
    bool used[128] = {};
    for (const auto& k : scripted) {
        used[k.code] = true;
        if (t >= k.from && (k.to < 0 || t <= k.to))
            held[k.code] = true;
    }
    for (int c = 0; c < 128; ++c)
        if (used[c])
            keyState[c] = held[c] ? 1 : 0;
}

long pyx_scriptedKeyHeldFrom(int code)
{
    // Only open-ended ranges count, and the earliest one wins: ESC@500 and ESC@300 give 300.
    long from = -1;
    for (const auto& k : scripted)
        if (k.code == code && k.to < 0 && (from < 0 || k.from < from))
            from = k.from;
    return from;
}

void pyx_clearScriptedKeys() { scripted.clear(); }
bool pyx_hasScriptedKeys() { return !scripted.empty(); }
